#pragma once

#include "db/DbError.h"

#include <QString>
#include <exception>
#include <stdexcept>

// What a person reads when something fails, on every path out of the module
// (error dialog, batch, C face, exceptions of the exports): always in the
// module's language. Driver and server texts stay in the technical detail.
namespace korva::module {

// Where the text is read: in a window (the error dialog) or by the caller of
// a batch run or an export (a program, an operator).
enum class ErrorPath { Window, Batch };

// Raised by every entry point when the module is not usable: its load failed
// (the cause is in the text) or LibInit has not run. Its text is the user's.
class ModuleError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A database failure whose text is the user's already (the module's own
// frame around a translated cause): never translated again.
class UserDbError : public db::DbError
{
public:
    using db::DbError::DbError;
};

struct UserText
{
    QString text; // what the user reads
    QString detail; // the raw message (technical detail)
};

// The module's active language (1 Portuguese, 2 Spanish, 3 English).
int moduleLanguage();

// The user's text for a failure. The database's message routine is asked
// for texts that are not the runtime's own (unless the connection is gone);
// what it only frames (its answer repeats the raw text) adds nothing.
UserText userError(const std::exception &error, ErrorPath path);
UserText userError(const QString &raw, ErrorPath path);

// The statement that asks the database's message routine (parameter "1":
// the raw message; column "mensagem": the user's text).
QString messageRoutineSql();

// The module's own texts.
enum class ModuleText {
    LoadFailed, // %1: the cause
    NotInitialized,
    NoWidgetApplication,
    FormNotCreated,
    UnknownFailure,
    Cancelled,
    BindFailed, // %1: why; no binding before
    BindFailedKept, // %1: why; the previous binding stays
    NullHandlePointer,
};
QString moduleText(ModuleText text, int language = 0);

} // namespace korva::module
