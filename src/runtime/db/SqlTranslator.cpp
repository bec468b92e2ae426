#include "SqlTranslator.h"

#include "DbError.h"
#include "SqlLexer.h"

namespace korva::db {

TranslatorConfig TranslatorConfig::standard()
{
    TranslatorConfig c;
    c.packages = {QStringLiteral("pkg_korva"), QStringLiteral("pkg_erro"),
                  QStringLiteral("pkg_inconsistencia_contabil")};
    c.bareRoutines = {QStringLiteral("sysdate"), QStringLiteral("get_empresa")};
    return c;
}

QList<RunStatement> translateOracleToPostgres(const QString &sql, const TranslatorConfig &)
{
    RunStatement st;
    for (const SqlToken &t : tokenizeSql(sql)) {
        if (t.kind == SqlToken::Param) {
            int idx = -1;
            for (int i = 0; i < st.paramOrder.size(); ++i) {
                if (st.paramOrder[i].compare(t.text, Qt::CaseInsensitive) == 0) {
                    idx = i;
                    break;
                }
            }
            if (idx < 0) {
                st.paramOrder.append(t.text);
                idx = int(st.paramOrder.size()) - 1;
            }
            st.text += QLatin1Char('$') + QString::number(idx + 1);
        } else {
            st.text += t.text;
        }
    }
    return {st};
}

} // namespace korva::db
