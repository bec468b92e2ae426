/*
 * Answers small questions about the session and the company through the module's database. Each
 * query lives inside its routine, which turns the row or rows into a plain value before returning,
 * so callers never hold a cursor. Database errors go on to the caller, except from the logo
 * routine. Reading the hand-off rows also consumes them, so a repeated call finds only rows
 * written since.
 */
#include "SharedQueries.h"

#include "U_Datamodule_Library.h"
#include "db/DbError.h"
#include "db/Query.h"

QString asciiUpper(const QString &s)
{
    QString out = s;
    for (QChar &c : out) {
        // The codes of a..z lie 32 above A..Z: 'a' (97) becomes 65, while 'ç' fails the range test
        // and stays.
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    }
    return out;
}

QString ImportSessionParams()
{
    korva::db::Query q;
    q.setDatabaseName(DataBaseName);
    q.setSql({ QStringLiteral(
        "select * from korva.korva_session where name like '*BDE*%' order by n_value") });
    q.open();
    QStringList lines;
    for (; !q.eof(); q.next()) {
        QString name = q.fieldByName(QStringLiteral("name")).asString();
        // In LIKE only % is a wildcard and the asterisks are literal: a row *BDE*LANG with c_value
        // X gives the line LANG=X.
        name.remove(QStringLiteral("*BDE*"));
        lines << name + QLatin1Char('=') + q.fieldByName(QStringLiteral("c_value")).asString();
    }
    QString text;
    for (const QString &l : lines)
        text += l + QStringLiteral("\r\n");
    q.close();
    // Deleting comes after the text is complete, so an error while reading leaves the rows in
    // place.
    q.setSql({ QStringLiteral("delete korva.korva_session where name like '*BDE*%'") });
    q.execSql();
    return text;
}

QString CompanyName(double code)
{
    if (code <= 0)
        return QStringLiteral("<Todas>");
    korva::db::Query q;
    q.setDatabaseName(DataBaseName);
    q.setSql({ QStringLiteral(
        "select RAZAO_SOCIAL NOME from KORVA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa") });
    q.paramByName(QStringLiteral("empresa")).setAsFloat(code);
    q.open();
    // An unknown code gives an empty name, not an error.
    const QString name = q.isEmpty() ? QString() : q.fieldByName(QStringLiteral("NOME")).asString();
    return asciiUpper(name);
}

std::unique_ptr<QImage> CompanyLogo()
{
    try {
        korva::db::Query q;
        q.setDatabaseName(DataBaseName);
        q.setSql({ QStringLiteral("SELECT LOGOTIPO FROM KORVA_FIS.EMPRESA"),
                   QStringLiteral(" WHERE CODIGO_EMPRESA = KORVA.PKG_KORVA.GET_EMPRESA") });
        q.open();
        if (q.isEmpty() || q.fieldByName(QStringLiteral("LOGOTIPO")).isNull())
            return nullptr;
        auto image = std::make_unique<QImage>();
        if (!image->loadFromData(q.fieldByName(QStringLiteral("LOGOTIPO")).asBytes(), "BMP"))
            return nullptr;
        return image;
    } catch (...) {
        return nullptr;
    }
}

QVariant CurrentCompany()
{
    korva::db::Query q;
    q.setDatabaseName(DataBaseName);
    q.setSql({ QStringLiteral("select KORVA.PKG_KORVA.Get_Empresa EMPRESA from dual") });
    q.open();
    return QVariant(q.fieldByName(QStringLiteral("EMPRESA")).asInt32());
}

double ServerDateTime()
{
    korva::db::Query q;
    q.setDatabaseName(DataBaseName);
    q.setSql({ QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL") });
    q.open();
    const double value = q.fieldByName(QStringLiteral("Data")).asDayCount();
    q.close();
    return value;
}
