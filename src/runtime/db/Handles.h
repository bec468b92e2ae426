#pragma once

#include "korva_export.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace korva::db {

class Connection;

// A connection handle that host and module share. It is an opaque number,
// never a pointer: an unknown, closed or foreign one is refused, not followed.
using Handle = quint64;

KORVA_EXPORT extern const char *const kDefaultSession; // "Default"

// Opens a connection for a host (or a test) and registers it under a new
// handle owned by the given session of the database layer.
KORVA_EXPORT Handle openHandle(const QString &driverName, const QStringList &params,
                               const QString &session = QString::fromLatin1(kDefaultSession));
// Closes the connection and forgets the handle. Unknown handles are ignored.
KORVA_EXPORT void closeHandle(Handle handle);
// The connection behind a handle; throws DbError for an unknown, closed or
// foreign-session handle.
KORVA_EXPORT std::shared_ptr<Connection>
connectionForHandle(Handle handle, const QString &session = QString::fromLatin1(kDefaultSession));
KORVA_EXPORT bool isHandleOpen(Handle handle);

} // namespace korva::db
