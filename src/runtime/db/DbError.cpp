/*
 * Builds the layer's exception, masks credentials in texts, and passes user texts through an
 * optional translator.
 */
#include "DbError.h"

#include <QRegularExpression>

namespace korva::db {

// Both copies are masked, because what() and message() each expose one.
DbError::DbError(const QString &message, const QString &sqlState)
    : std::runtime_error(redactSecrets(message).toStdString())
    , m_message(redactSecrets(message))
    , m_sqlState(sqlState)
{ }

namespace {
UserTextTranslator s_translator = nullptr;
}

void setUserTextTranslator(UserTextTranslator translator)
{
    s_translator = translator;
}

QString userText(const QString &text)
{
    return s_translator ? s_translator(text) : text;
}

QString redactSecrets(const QString &text)
{
    static const QRegularExpression identified(
        QStringLiteral(R"((IDENTIFIED\s+BY\s+)("[^"]*"|'[^']*'|\S+))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression password(
        QStringLiteral(R"(((?:password|PASSWORD|Password)\s*=\s*)('[^']*'|\S+))"));
    QString out = text;
    // \1 puts back the words before the secret: "identified by abc" becomes "identified by ***".
    out.replace(identified, QStringLiteral("\\1***"));
    out.replace(password, QStringLiteral("\\1***"));
    return out;
}

} // namespace korva::db
