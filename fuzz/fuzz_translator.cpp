// The Oracle-to-PostgreSQL translator on arbitrary text: it either translates
// or refuses with DbError, never crashes. A string literal is one token the
// translator never looks into, so `select '<payload>' x` must come out with
// the literal unchanged and without parameters, whatever the payload holds
// (colons, comment marks, (+), keywords).

#include "db/DbError.h"
#include "db/SqlTranslator.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace korva::db;

static void fail(const char *what, const QString &sql, const QString &out)
{
    std::fprintf(stderr, "%s\n  in:  %s\n  out: %s\n", what, qPrintable(sql), qPrintable(out));
    std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The names the module hands the translator at load (module/RuntimeNames.cpp).
    static const TranslatorConfig config = [] {
        TranslatorConfig c;
        c.packages = { QStringLiteral("pkg_korva"), QStringLiteral("pkg_erro"),
                       QStringLiteral("pkg_inconsistencia_contabil") };
        c.bareRoutines = { QStringLiteral("sysdate"), QStringLiteral("get_empresa") };
        return c;
    }();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    try {
        (void)translateOracleToPostgres(text, config);
    } catch (const DbError &) { }

    QString payload = text;
    const QString literal = u'\'' + payload.replace(QChar(u'\''), QStringLiteral("''")) + u'\'';
    const QString sql = QStringLiteral("select %1 x").arg(literal);
    QList<RunStatement> out;
    try {
        out = translateOracleToPostgres(sql, config);
    } catch (const DbError &e) {
        fail("a plain string literal was refused", sql, e.message());
    }
    if (out.size() != 1)
        fail("a plain select did not give one statement", sql, QString::number(out.size()));
    if (!out.front().text.contains(literal))
        fail("the string literal changed", sql, out.front().text);
    if (!out.front().paramOrder.isEmpty())
        fail("a parameter was read inside a string literal", sql,
             out.front().paramOrder.join(u','));
    return 0;
}
