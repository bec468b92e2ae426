#pragma once

#include "korva_export.h"

#include <QString>
#include <stdexcept>

namespace korva::db {

// Every failure of the database layer: connection, statement, handle, driver.
// The message is what a user may read; it never carries a password.
class KORVA_EXPORT DbError : public std::runtime_error
{
public:
    explicit DbError(const QString &message, const QString &sqlState = {});
    QString message() const { return m_message; }
    QString sqlState() const { return m_sqlState; }

private:
    QString m_message;
    QString m_sqlState;
};

// The runtime writes the texts a user may read in English; the user-interface
// layer installs a translator into the module's language. userText returns
// the text unchanged while none is installed.
using UserTextTranslator = QString (*)(const QString &text);
KORVA_EXPORT void setUserTextTranslator(UserTextTranslator translator);
KORVA_EXPORT QString userText(const QString &text);

// Removes credentials (password=..., IDENTIFIED BY ...) from a text before it
// is shown, logged or handed to an observer.
KORVA_EXPORT QString redactSecrets(const QString &text);

} // namespace korva::db
