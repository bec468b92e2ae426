// Oracle-to-PostgreSQL statement translation, text in and text out.
#include "datamodule/RuntimeNames.h"
#include "db/DbError.h"
#include "db/SqlTranslator.h"

#include <QtTest>

using namespace korva::db;

namespace {
// Statements joined by "\n;\n", each with its parameter order after " -- ".
QString describe(const QList<RunStatement> &list)
{
    QStringList parts;
    // A statement without parameters gets no suffix, so an expected text lacking " -- " also
    // checks that no parameter was reported. An empty list gives an empty string, which the rows
    // that expect nothing compare with.
    for (const RunStatement &st : list)
        parts << st.text
                + (st.paramOrder.isEmpty() ? QString()
                                           : QStringLiteral(" -- ") + st.paramOrder.join(u','));
    return parts.join(QStringLiteral("\n;\n"));
}
} // namespace

// QtTest pairs each slot with the "_data" slot of the same name and runs it once per row, so a new
// case is just a new row. initTestCase runs before them all, because the package rows need the
// names it hands over.
class TestTranslator : public QObject
{
    Q_OBJECT
private slots:
    // The system's packages and routines, as the module hands them over at load.
    void initTestCase() { korva::module::handNamesToRuntime(); }

    void translates_data()
    {
        QTest::addColumn<QString>("oracle");
        QTest::addColumn<QString>("postgres");
        // Names match without regard to case and keep their first spelling: :a takes $1, :B takes
        // $2, the second :a reuses $1, and :b falls back on $2. The 1 in :1 is a name, not a
        // position, so it gets $3.
        QTest::newRow("parameters numbered once per name")
            << "select :a, :B, :a, :1 from t where x = :b"
            << "select $1, $2, $1, $3 from t where x = $2 -- a,B,1";
        QTest::newRow("procedure block") << "BEGIN KORVA.SET_NLS_PARAMETERS; END;"
                                         << "CALL KORVA.SET_NLS_PARAMETERS()";
        // A package call loses its schema and goes to lower case, while the plain procedure in the
        // row above keeps both schema and case.
        QTest::newRow("package procedure with a parameter")
            << "BEGIN KORVA.PKG_KORVA.SET_EMPRESA(:empresa); END;"
            << "CALL pkg_korva.set_empresa($1) -- empresa";
        QTest::newRow("block glued without blanks")
            << "BEGIN  KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;"
            << "CALL pkg_inconsistencia_contabil.grava_inconsistencia()";
        QTest::newRow("block of a call and a delete")
            << "BEGIN  KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  "
               "DELETE KORVA_FIS.INCONSISTENCIA_CONTABILIZACAO;END;"
            << "CALL pkg_inconsistencia_contabil.zera_inconsistencia()\n;\n"
               "DELETE FROM KORVA_FIS.INCONSISTENCIA_CONTABILIZACAO";
        // Numbering restarts with each statement, so x is $1 in the first call but $2 in the
        // second, where y comes first. The NULL statement leaves nothing behind.
        QTest::newRow("parameters numbered per statement of a block")
            << "BEGIN p1(:x); NULL; p2(:y, :x); END;"
            << "CALL p1($1) -- x\n;\nCALL p2($1, $2) -- y,x";
        QTest::newRow("bare package function") << "SELECT LOGOTIPO FROM KORVA_FIS.EMPRESA\n WHERE "
                                                  "CODIGO_EMPRESA = KORVA.PKG_KORVA.GET_EMPRESA"
                                               << "SELECT LOGOTIPO FROM KORVA_FIS.EMPRESA\n WHERE "
                                                  "CODIGO_EMPRESA = pkg_korva.get_empresa()";
        // The word after a function without parentheses must stay an alias; the added pair goes
        // between the two.
        QTest::newRow("bare function with an alias")
            << "select KORVA.PKG_KORVA.Get_Empresa EMPRESA from dual"
            << "select pkg_korva.get_empresa() EMPRESA from dual";
        QTest::newRow("package function with arguments")
            << "select korva.pkg_erro.mensagem_erro(:1) mensagem from dual"
            << "select pkg_erro.mensagem_erro($1) mensagem from dual -- 1";
        QTest::newRow("sysdate and user") << "SELECT SYSDATE \"Data\", USER, sysdate() FROM DUAL"
                                          << "SELECT SYSDATE() \"Data\", USER, sysdate() FROM DUAL";
        QTest::newRow("plain schema routine untouched")
            << "select KORVA.PERMISSAO_EMPRESA(e.codigo) from t e"
            << "select KORVA.PERMISSAO_EMPRESA(e.codigo) from t e";
        // PostgreSQL takes the backslash as the default escape character of LIKE and Oracle has
        // none, so ESCAPE '' is added to switch it off.
        QTest::newRow("delete without from")
            << "delete korva.korva_session where name like '*BDE*%'"
            << "delete FROM korva.korva_session where name like '*BDE*%' ESCAPE ''";
        QTest::newRow("delete from kept") << "DELETE FROM t"
                                          << "DELETE FROM t";
        // ESCAPE has to follow the whole pattern expression, here after upper($2) and before the
        // next "and". A condition with its own escape stays as written.
        QTest::newRow("like with parameter, expression, existing escape")
            << "select 1 from t where a like :p and b not like '%' || upper(:q) and c like 'x!%' "
               "escape '!'"
            << "select 1 from t where a like $1 ESCAPE '' and b not like '%' || upper($2) ESCAPE "
               "'' "
               "and c like 'x!%' escape '!' -- p,q";
        // Oracle treats '' as NULL, so a comparison with it never holds. The select list and the
        // concatenation keep '', since in PostgreSQL 'a' || NULL would be NULL and lose the text.
        QTest::newRow("empty string compared is NULL")
            << "select '' e, 'a' || '' c from t where a = '' or '' <> b or c like ''"
            << "select '' e, 'a' || '' c from t where a = NULL or NULL <> b or c like NULL ESCAPE "
               "''";
        // PostgreSQL would read the 1 as the position of an output column, whereas Oracle sees a
        // constant that has no effect on the groups.
        QTest::newRow("constants dropped from GROUP BY")
            << "select a, count(*) from t group by a, 'D', 1, b having count(*) > 1"
            << "select a, count(*) from t group by a, b having count(*) > 1";
        // The alias goes straight after the closing parenthesis, ahead of the trailing comments.
        QTest::newRow("alias for a sub-select")
            << "SELECT * FROM (\nselect 1 x from dual\n)\n/* Clausula WHERE */\n/* Clausula ORDER "
               "BY */"
            << "SELECT * FROM (\nselect 1 x from dual\n) korva_sq1\n/* Clausula WHERE */\n"
               "/* Clausula ORDER BY */";
        QTest::newRow("sub-select alias kept")
            << "select * from (select 1 x from dual)T, (select 2 y from dual) as u"
            << "select * from (select 1 x from dual)T, (select 2 y from dual) as u";
        QTest::newRow("outer join")
            << "select e.nome from r p, ent e where p.id = e.id(+) and p.k = :k"
            << "select e.nome from r p LEFT JOIN ent e ON p.id = e.id where p.k = $1 -- k";
        // With its one condition moved to ON, the WHERE keyword has to go too. The comparison is
        // exact, so the trailing blank in the expected text counts.
        QTest::newRow("outer join as the only condition")
            << "select 1 from a, b where a.x = b.x (+)"
            << "select 1 from a LEFT JOIN b ON a.x = b.x ";
        // JOIN binds tighter than a comma, so "a, b LEFT JOIN c" would hide a from the ON clause;
        // hence the CROSS JOIN. The test on c.k must sit in ON, because in WHERE it would discard
        // the rows of a that have no match in c. The "and" of BETWEEN doesn't split the condition.
        QTest::newRow("outer join keeps required tables and BETWEEN")
            << "select 1 from a, b, c where a.x = c.x(+) and c.k(+) = 'X' and a.d between 1 and 2 "
               "and a.y = b.y"
            << "select 1 from a CROSS JOIN b LEFT JOIN c ON a.x = c.x AND c.k = 'X' where a.d "
               "between 1 and 2 AND a.y = b.y";
        // The FROM list is reordered: c's ON clause reads b.y, so b must be joined before c, and
        // a, which carries no marker, comes first.
        QTest::newRow("chained outer joins in dependency order")
            << "select 1 from c, b, a where b.x(+) = a.x and c.y(+) = b.y"
            << "select 1 from a LEFT JOIN b ON b.x = a.x LEFT JOIN c ON c.y = b.y ";
        QTest::newRow("outer join by table name inside a sub-select")
            << "select * from (select 1 from s.a, s.b where a.x = b.x(+)) q"
            << "select * from (select 1 from s.a LEFT JOIN s.b ON a.x = b.x ) q";
        QTest::newRow("outer join in both halves of a union")
            << "select 1 from a, b where a.x = b.x(+) union all select 2 from c, d where d.y(+) = "
               "c.y"
            << "select 1 from a LEFT JOIN b ON a.x = b.x union all select 2 from c LEFT JOIN d ON "
               "d.y = c.y ";
        QTest::newRow("blank statement") << "  /* nothing */ "
                                         << "";
        QTest::newRow("role statement gives nothing")
            << "SET ROLE KORVA_USER IDENTIFIED BY \"s3cr3t\""
            << "";
        QTest::newRow("role without password gives nothing") << "set role korva_user"
                                                             << "";
    }

    void translates()
    {
        QFETCH(QString, oracle);
        QFETCH(QString, postgres);
        QCOMPARE(describe(translateOracleToPostgres(oracle)), postgres);
    }

    void refuses_data()
    {
        QTest::addColumn<QString>("oracle");
        // The reason is a fragment that the error message must contain, so rewording a message in
        // the translator can break rows here.
        QTest::addColumn<QString>("reason");
        QTest::newRow("marker inside OR") << "select 1 from a, b where a.x = b.x(+) or a.y = 1"
                                          << "inside OR";
        QTest::newRow("marker inside a parenthesised OR")
            << "select 1 from a, b where (a.x = b.x(+) or a.y = 1)"
            << "outside the AND";
        QTest::newRow("marker on an unqualified column") << "select 1 from a, b where a.x = y(+)"
                                                         << "without its table";
        // Found by fuzzing: a marker after a number used to corrupt the translator.
        QTest::newRow("marker after a number") << "select * from a, b where 1(+) = b.x"
                                               << "without its table";
        QTest::newRow("markers of two tables") << "select 1 from a, b, c where a.x(+) = b.x(+)"
                                               << "two tables";
        QTest::newRow("unknown table") << "select 1 from a, b where a.x = z.x(+)"
                                       << "'z'";
        QTest::newRow("marker in the select list") << "select a.x(+) from a"
                                                   << "outside the AND";
        // The first condition needs a joined before b and the second needs b before a, so no table
        // can start the chain.
        QTest::newRow("tables joined to each other")
            << "select 1 from a, b where a.x = b.x(+) and b.y = a.y(+)"
            << "outer-joined";
        QTest::newRow("mixed with JOIN syntax")
            << "select 1 from a join c on c.k = a.k, b where a.x = b.x(+)"
            << "JOIN syntax";
        QTest::newRow("unbalanced") << "select (1 from dual"
                                    << "unbalanced";
        QTest::newRow("declare block") << "DECLARE x number; BEGIN NULL; END;"
                                       << "declarations";
        QTest::newRow("assignment in a block") << "BEGIN x := 1; END;"
                                               << "assignment";
        QTest::newRow("control flow in a block") << "BEGIN IF 1 = 1 THEN p; END IF; END;"
                                                 << "block";
        QTest::newRow("block without END") << "BEGIN p;"
                                           << "without END";
        // Dropping every constant would leave no GROUP BY, and that changes the result: on an
        // empty table the grouped query returns no row, the ungrouped count returns one.
        QTest::newRow("GROUP BY of constants only") << "select count(*) from t group by 'x'"
                                                    << "constants only";
        QTest::newRow("LIKE with CASE pattern")
            << "select 1 from t where a like case when 1=1 then 'x' end"
            << "pattern of LIKE";
    }

    void refuses()
    {
        QFETCH(QString, oracle);
        QFETCH(QString, reason);
        try {
            const auto out = translateOracleToPostgres(oracle);
            // Reached when nothing was thrown; the failure then shows the text that came out.
            QFAIL(qPrintable(QStringLiteral("translated to: ") + describe(out)));
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
        }
    }

    // Whatever a literal, a quoted name or a comment holds reaches the server
    // unchanged, including text that looks like a rule's trigger.
    void literalsQuotedNamesAndCommentsUnchanged()
    {
        const QStringList untouched = {
            QStringLiteral("'(+) :p sysdate DELETE x WHERE '' LIKE y GROUP BY ''D'' BEGIN'"),
            QStringLiteral("\"a.b(+) :q SYSDATE ''\""),
            QStringLiteral("/* BEGIN p; END; :r (+) LIKE 'x' */"),
            QStringLiteral("-- KORVA.PKG_KORVA.GET_EMPRESA :s\n"),
        };
        // The real marker at the end forces a rewrite of the FROM list around these fragments. The
        // line comment brings its own newline, without which it would swallow the WHERE clause.
        const QString sql = QStringLiteral("select %1 x, 1 %2 %3 from a, b %4 where a.k = b.k(+)")
                                .arg(untouched[0], untouched[1], untouched[2], untouched[3]);
        const QList<RunStatement> out = translateOracleToPostgres(sql);
        // QCOMPARE leaves the test on a mismatch, which protects the out[0] accesses below.
        QCOMPARE(out.size(), 1);
        for (const QString &u : untouched)
            QVERIFY2(out[0].text.contains(u), qPrintable(out[0].text));
        // The fragments hold :p, :q, :r and :s, none of which may count as a parameter.
        QVERIFY(out[0].paramOrder.isEmpty());
        // Shows that the statement was really translated and not just passed through.
        QVERIFY(out[0].text.contains(QStringLiteral("LEFT JOIN b")));
    }
};

QTEST_GUILESS_MAIN(TestTranslator)
#include "tst_translator.moc"
