// The module's statements, taken from the product itself (the stored form
// definition and the report form's statement texts), run through the
// database layer on PostgreSQL with the sample data of db/postgres.
#include "PgTest.h"
#include "datamodule/RuntimeNames.h"
#include "db/DateTime.h"
#include "db/DbError.h"
#include "reports/received_products/ReceptionStatements.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <memory>

// Runs the module's own SQL through the database layer on PostgreSQL and checks the results
// against sample data. The report and company statements are read from the stored form and the
// reception statements from the report's functions, so a change there is noticed here. Small
// helpers build, bind and run the queries, and expectedReport() works out the report's totals by
// separate SQL. The sample data must be loaded first, which initTestCase checks before the tests
// run. Tests that write to shared tables remove their rows again.
void korvaInitFormResources();

using namespace korva;
using namespace korva::db;

namespace {

// The report query (119 lines) as it must reach Oracle: the one golden copy,
// against which the stored form's text is compared.
const QStringList kRelatorio = {
    QStringLiteral("SELECT T.*, /*PRG #8090*/"),
    QStringLiteral("       TO_CHAR(TRIM(USER)) \"USUARIO\""),
    QStringLiteral("   FROM ("),
    QStringLiteral("         SELECT"),
    QStringLiteral("              decode("),
    QStringLiteral("                :tipo,'T','Todos',"),
    QStringLiteral("                decode("),
    QStringLiteral("                  rp.tipo_recepcao,"),
    QStringLiteral("                  'E', 'Transferência Produto',"),
    QStringLiteral("                  'N', 'Retorno de Estoque (NFe Canceladas)',"),
    QStringLiteral("                  'X', 'Transferência Triangular',"),
    QStringLiteral("                  'C', 'Compra de Produtos',"),
    QStringLiteral("                  'A', 'Reorno de Armazenagem',"),
    QStringLiteral("                  'I', 'Insumos Rastreados',"),
    QStringLiteral("                  'M', 'Entrada de Matéria-Prima',"),
    QStringLiteral("                  'R', 'Produto Rastreados')) \"Tipo Recepção\","),
    QStringLiteral(
        "              to_char(e.codigo_empresa || ' - ' || e.razao_social  ) \"empresa\","),
    QStringLiteral("              to_char(to_char(:data_inicial,'dd/mm/YYYY') || ' a ' || "
                   "to_char(:data_final,'dd/mm/YYYY')) periodo,"),
    QStringLiteral("              to_char(f.codigo_familia || ' - ' || f.nome) \"familia\","),
    QStringLiteral("              f.codigo_familia,"),
    QStringLiteral("              p.codigo_produto,"),
    QStringLiteral("              p.descricao descricao_produto,"),
    QStringLiteral("              AVG(i.peso)  \"peso_medio\","),
    QStringLiteral("              SUM(i.peso) \"peso\","),
    QStringLiteral("              SUM(i.quantidade) \"quantidade_pc\","),
    QStringLiteral("              COUNT(*) \"quantidade_cx\""),
    QStringLiteral("         FROM korva_ven.item_recepcao_produto i,"),
    QStringLiteral("              korva_ven.produto p,"),
    QStringLiteral("              korva_mat.familia f,"),
    QStringLiteral("              korva_mat.material m,"),
    QStringLiteral("              korva_ven.recepcao_produto rp,"),
    QStringLiteral("              korva_fis.empresa e"),
    QStringLiteral("        WHERE i.sequencial_produto = p.sequencial_produto"),
    QStringLiteral("          AND rp.id_recepcao_produto = i.id_recepcao_produto"),
    QStringLiteral("          AND m.codigo_material = p.codigo_material"),
    QStringLiteral("          AND f.codigo_familia  = m.codigo_familia"),
    QStringLiteral("          AND e.codigo_empresa  = rp.codigo_empresa"),
    QStringLiteral("          AND rp.data_recepcao between :data_inicial and :data_final"),
    QStringLiteral("          AND ((rp.tipo_recepcao = :tipo) or (:tipo = 'T'))"),
    QStringLiteral("          AND rp.codigo_empresa = "
                   "decode(:codigo_empresa,0,rp.codigo_empresa,:codigo_empresa)"),
    QStringLiteral("          AND rp.id_recepcao_produto = "
                   "decode(:id_recepcao_produto,0,rp.id_recepcao_produto,:id_recepcao_produto)"),
    QStringLiteral("     GROUP BY p.codigo_produto, p.descricao,f.codigo_familia, f.nome, "
                   "rp.tipo_recepcao, e.codigo_empresa, e.razao_social"),
    QStringLiteral(""),
    QStringLiteral("     UNION ALL"),
    QStringLiteral("         SELECT"),
    QStringLiteral("              decode("),
    QStringLiteral("                :tipo,'T','Todos',"),
    QStringLiteral("                decode("),
    QStringLiteral("                  rp.tipo_recepcao,"),
    QStringLiteral("                  'E', 'Transferência Produto',"),
    QStringLiteral("                  'D', 'Devolução de Produtos',"),
    QStringLiteral("                  'M', 'Entrada de Matéria Prima',"),
    QStringLiteral("                  'X', 'Transferência Pedidos Exportação',"),
    QStringLiteral("                  'C','Compra de Produtos',"),
    QStringLiteral("                  'A', 'Reorno de Armazenagem',"),
    QStringLiteral("                  'I', 'Insumos Rastreados',"),
    QStringLiteral("                  'M', 'Entrada de Matéria-Prima',"),
    QStringLiteral("                  'R','Entrada Rastreados')) \"Tipo Recepção\","),
    QStringLiteral(
        "              to_char(e.codigo_empresa || ' - ' || e.razao_social  ) \"empresa\","),
    QStringLiteral("              to_char(to_char(:data_inicial,'dd/mm/YYYY') || ' a ' || "
                   "to_char(:data_final,'dd/mm/YYYY')) periodo,"),
    QStringLiteral("              to_char(f.codigo_familia || ' - ' || f.nome) \"familia\","),
    QStringLiteral("              f.codigo_familia,"),
    QStringLiteral("              to_char(i.codigo_material) \"codigo_produto\","),
    QStringLiteral("              m.nome \"descricao_produto\","),
    QStringLiteral("              AVG(i.peso)  \"peso_medio\","),
    QStringLiteral("              SUM(i.peso) \"peso\","),
    QStringLiteral("              SUM(i.quantidade) \"quantidade\","),
    QStringLiteral("              COUNT(*) \"quantidade_cx\""),
    QStringLiteral("         FROM korva_ven.item_recepcao_material i,"),
    QStringLiteral("              korva_mat.material m,"),
    QStringLiteral("              korva_ven.recepcao_produto rp,"),
    QStringLiteral("              korva_fis.empresa e,"),
    QStringLiteral("              korva_mat.familia f"),
    QStringLiteral("        WHERE i.codigo_material = m.codigo_material"),
    QStringLiteral("          AND rp.id_recepcao_produto = i.id_recepcao_produto"),
    QStringLiteral("          AND e.codigo_empresa = rp.codigo_empresa"),
    QStringLiteral("          AND m.codigo_familia  = f.codigo_familia"),
    QStringLiteral("          AND rp.data_recepcao between :data_inicial and :data_final"),
    QStringLiteral("          AND ((rp.tipo_recepcao = :tipo) or (:tipo = 'T'))"),
    QStringLiteral("          AND rp.codigo_empresa = "
                   "decode(:codigo_empresa,0,rp.codigo_empresa,:codigo_empresa)"),
    QStringLiteral("          AND rp.id_recepcao_produto = "
                   "decode(:id_recepcao_produto,0,rp.id_recepcao_produto,:id_recepcao_produto)"),
    QStringLiteral("     GROUP BY i.codigo_material, m.nome, "
                   "f.codigo_familia,f.nome,rp.tipo_recepcao,e.codigo_empresa,e.razao_social"),
    QStringLiteral(""),
    QStringLiteral("UNION ALL"),
    QStringLiteral("         SELECT"),
    QStringLiteral("              'Devolução de Produtos' \"Tipo Recepção\","),
    QStringLiteral(
        "              to_char(e.codigo_empresa || ' - ' || e.razao_social  ) \"empresa\","),
    QStringLiteral("              to_char(to_char(:data_inicial,'dd/mm/YYYY') || ' a ' || "
                   "to_char(:data_final,'dd/mm/YYYY')) periodo,"),
    QStringLiteral("              to_char(f.codigo_familia || ' - ' || f.nome) \"familia\","),
    QStringLiteral("              f.codigo_familia,"),
    QStringLiteral("              p.codigo_produto,"),
    QStringLiteral("              p.descricao descricao_produto,"),
    QStringLiteral("              AVG(i.peso)  \"peso_medio\","),
    QStringLiteral("              SUM(i.peso) \"peso\","),
    QStringLiteral("              SUM(i.quantidade) \"quantidade_pc\","),
    QStringLiteral("              COUNT(1) \"quantidade_cx\""),
    QStringLiteral("         FROM korva_ven.boletim_ocorrencia_dev_item i,"),
    QStringLiteral("              korva_ven.produto p,"),
    QStringLiteral("              korva_mat.familia f,"),
    QStringLiteral("              korva_mat.material m,"),
    QStringLiteral("              korva_ven.pedido pe,"),
    QStringLiteral("              korva_ven.boletim_ocorrencia_dev bo,"),
    QStringLiteral("              korva_fis.empresa e"),
    QStringLiteral("        WHERE i.sequencial_produto = p.sequencial_produto"),
    QStringLiteral("          AND bo.id_boletim_ocorrencia_dev = i.id_boletim_ocorrencia_dev"),
    QStringLiteral("          AND m.codigo_material = p.codigo_material"),
    QStringLiteral("          AND f.codigo_familia  = m.codigo_familia"),
    QStringLiteral("          AND e.codigo_empresa  = pe.codigo_empresa"),
    QStringLiteral("          AND pe.sequencial_pedido = bo.sequencial_pedido"),
    QStringLiteral("          AND bo.data between :data_inicial and :data_final"),
    QStringLiteral("          AND (('D' = :tipo) OR (:tipo = 'T'))"),
    QStringLiteral("          AND pe.codigo_empresa = "
                   "decode(:codigo_empresa,0,pe.codigo_empresa,:codigo_empresa)"),
    QStringLiteral("          and :id_recepcao_produto = 0"),
    QStringLiteral("     GROUP BY p.codigo_produto, p.descricao,f.codigo_familia, f.nome, 'D', "
                   "e.codigo_empresa, e.razao_social"),
    QStringLiteral(""),
    QStringLiteral("      )T"),
    QStringLiteral("      ORDER BY t.codigo_familia,"),
    QStringLiteral("               t.codigo_produto"),
    QStringLiteral(""),
};

// The SQL lines of a query component of the stored received-products form.
QStringList storedSql(const QString &component)
{
    // Comes before the file is opened, because the path starting with ':/' is looked up among the
    // program's resources. It runs once for each component read, as the callers keep their result.
    korvaInitFormResources();
    QFile f(QStringLiteral(":/forms/TF_RRelacaoProdutosRecepcionados.json"));
    // A missing resource gives an empty list, which the size checks in initTestCase then report.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QJsonArray components = QJsonDocument::fromJson(f.readAll())
                                      .object()
                                      .value(QLatin1String("components"))
                                      .toArray();
    for (const QJsonValue &c : components) {
        const QJsonObject o = c.toObject();
        // The first component with the wanted name is used. An entry without a name compares as
        // empty text and is passed over.
        if (o.value(QLatin1String("name")).toString() != component)
            continue;
        QStringList lines;
        // Missing or wrongly typed JSON parts turn into empty objects and arrays, so a component
        // without SQL yields no lines rather than an error.
        for (const QJsonValue &l :
             o.value(QLatin1String("properties")).toObject().value(QLatin1String("SQL")).toArray())
            lines << l.toString();
        return lines;
    }
    return {};
}

const QStringList &storedRelatorio()
{
    // The form is read on the first call only. The static list lives until the program ends, so
    // the returned reference stays valid.
    static const QStringList lines = storedSql(QStringLiteral("Q_Relatorio"));
    return lines;
}
const QStringList &storedEmpresa()
{
    static const QStringList lines = storedSql(QStringLiteral("Q_Empresa"));
    return lines;
}

// Makes a quoted SQL literal by doubling inner quotes in its own copy of the text: O'BRIEN becomes
// 'O''BRIEN'.
QString quoted(QString text)
{
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// Joins the fixed pieces of the lookup statement around a company and a period. The company goes
// in bare, as a number, while the two dates are quoted and expected as day/month/year text such as
// 01/01/2026.
QString lookupStatement(const QString &empresa, const QString &from, const QString &to)
{
    return ReceptionLookupHead() + empresa + ReceptionLookupPeriod() + quoted(from)
        + ReceptionLookupAnd() + quoted(to) + ReceptionLookupTail();
}

// Returns a query that has its text but is still closed, so that callers can bind parameters
// before opening it. The caller owns it, and it must not outlive the attached database it refers
// to by name.
std::unique_ptr<Query> query(const QStringList &lines)
{
    auto q = std::make_unique<Query>();
    q->setDatabaseName(QStringLiteral("Data_Base"));
    q->setSql(lines);
    return q;
}

// Runs a statement that returns no rows. It can bind one numeric parameter, and without a
// parameter name the value is ignored.
void exec(const QString &text, const QString &param = {}, double value = 0)
{
    auto q = query({ text });
    if (!param.isEmpty())
        q->paramByName(param).setAsFloat(value);
    q->execSql();
}

// Collects one column over all rows, with nulls as empty texts. It starts at the first row itself
// and leaves the query at its end, so callers that need a certain row afterwards have to move
// there.
QStringList column(Query &q, const QString &name)
{
    QStringList out;
    for (q.first(); !q.eof(); q.next())
        out << q.fieldByName(name).asString();
    return out;
}

// The report's inputs, with defaults that ask for each kind of reception of company 1 in January
// and February 2026. Tests change only the fields they are about.
struct Report
{
    QString tipo = QStringLiteral("T");
    QDate from { 2026, 1, 1 };
    QDate to { 2026, 2, 28 };
    // A company of 0 lifts the filter, because the statement's decode then compares the column
    // with itself.
    double empresa = 1;
    // A value of 0 means no particular reception. Another number also shuts off the devolution
    // branch, which requires this parameter to be 0.
    double recepcao = 0;
};

// Binds the five parameters by name and opens the stored report. Each is set once although the
// statement repeats it, and leaving one out would make open() fail.
std::unique_ptr<Query> runReport(const Report &r)
{
    auto q = query(storedRelatorio());
    q->paramByName(QStringLiteral("codigo_empresa")).setAsFloat(r.empresa);
    q->paramByName(QStringLiteral("data_inicial")).setAsDate(r.from);
    q->paramByName(QStringLiteral("data_final")).setAsDate(r.to);
    q->paramByName(QStringLiteral("tipo")).setAsString(r.tipo);
    q->paramByName(QStringLiteral("id_recepcao_produto")).setAsFloat(r.recepcao);
    q->open();
    return q;
}

// Rows and total weight the report must give, counted straight from the
// tables (one row per company, product or material and kind; one per company
// and returned product).
QPair<int, double> expectedReport(const QString &empresaFilter, const QString &from,
                                  const QString &to)
{
    // The filter %1 is used twice, and r is the reception table in the first place and the order
    // table in the second. Both have codigo_empresa, so one filter text fits both, as long as it
    // uses the alias r. The distinct counts stand in for the report's GROUP BY, and coalesce turns
    // the sum of an empty part into 0 so that the total does not become null.
    const QString sql
        = QStringLiteral(
              "with rp as (select * from korva_ven.recepcao_produto r where %1 "
              "              and r.data_recepcao between '%2' and '%3'), "
              "     ip as (select i.sequencial_produto, rp.tipo_recepcao, rp.codigo_empresa, "
              "i.peso "
              "              from korva_ven.item_recepcao_produto i join rp using "
              "(id_recepcao_produto)), "
              "     im as (select i.codigo_material, rp.tipo_recepcao, rp.codigo_empresa, i.peso "
              "              from korva_ven.item_recepcao_material i join rp using "
              "(id_recepcao_produto)), "
              "     dv as (select i.sequencial_produto, r.codigo_empresa, i.peso "
              "              from korva_ven.boletim_ocorrencia_dev_item i "
              "              join korva_ven.boletim_ocorrencia_dev bo using "
              "(id_boletim_ocorrencia_dev) "
              "              join korva_ven.pedido r using (sequencial_pedido) "
              "             where %1 and bo.data between '%2' and '%3') "
              "select (select count(*) from (select distinct sequencial_produto, tipo_recepcao, "
              "                              codigo_empresa from ip) a) "
              "     + (select count(*) from (select distinct codigo_material, tipo_recepcao, "
              "                              codigo_empresa from im) b) "
              "     + (select count(*) from (select distinct sequencial_produto, codigo_empresa "
              "                                from dv) c) "
              "     || '|' || ((select coalesce(sum(peso), 0) from ip) + (select "
              "coalesce(sum(peso), 0) from im) "
              "     + (select coalesce(sum(peso), 0) from dv))")
              .arg(empresaFilter, from, to);
    // The server returns count and weight as one text with a bar between them, for example
    // 12|345.6. A part that is missing reads as 0, which then fails the comparison in the test.
    const QStringList parts = test::psql(sql).split(QLatin1Char('|'));
    return { parts.value(0).toInt(), parts.value(1).toDouble() };
}

} // namespace

class TestStatements : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        korva::module::handNamesToRuntime(); // as the module does at load
        // Four companies are enough to tell whether the sample data is there. A failure in this
        // function keeps the tests from running, so they do not fail one by one for the same
        // reason.
        if (test::psql(QStringLiteral(
                "select count(*) from korva_fis.empresa where codigo_empresa in (1, 2, 3, 100)"))
            != QLatin1String("4"))
            QFAIL("The sample data of db/postgres is not loaded (scripts/pg reset).");
        // Guards the golden copy itself against a line lost while editing. The next check compares
        // the sizes and leaves the function when they differ, so the loop below cannot index past
        // the shorter list.
        QCOMPARE(kRelatorio.size(), 119);
        // The stored report query is the one Oracle must receive, line by line.
        QCOMPARE(storedRelatorio().size(), kRelatorio.size());
        for (int i = 0; i < kRelatorio.size(); ++i)
            QCOMPARE(storedRelatorio()[i], kRelatorio[i]);
        QCOMPARE(storedEmpresa().size(), 5);
        QCOMPARE(ReceptionNameStatement().size(), 17);
        // The markers that identify the statements to the database administrators.
        QVERIFY(ReceptionNameStatement().first().contains(QStringLiteral("/*PRG #7179*/")));
        QVERIFY(ReceptionLookupHead().contains(QStringLiteral("/*PRG #7867*/")));
    }

    // Session hand-off rows: read in n_value order, markers removed, deleted.
    void sessionImport()
    {
        test::AttachedDatabase adb;
        // The rows go in out of order, so only sorting by n_value can give the expected list.
        // LANGUAGE occurs twice, once with a second marker at its end, and the last row has no
        // marker and must survive the delete.
        test::psql(
            QStringLiteral("insert into korva.korva_session values ('*BDE*LANGUAGE', '3', 2), "
                           "('*BDE*USER NAME', 'ana', 1), ('*BDE*LANGUAGE*BDE*', '2', 3), "
                           "('tst_statements', 'keep', 0)"));
        auto q = query({ QStringLiteral(
            "select * from korva.korva_session where name like '*BDE*%' order by n_value") });
        q->open();
        QStringList lines;
        // A freshly opened query is already on its first row, so the loop needs no first().
        // remove() takes out each occurrence of the marker, so '*BDE*LANGUAGE*BDE*' also ends up
        // as LANGUAGE.
        for (; !q->eof(); q->next())
            lines
                << q->fieldByName(QStringLiteral("name")).asString().remove(QStringLiteral("*BDE*"))
                    + QLatin1Char('=') + q->fieldByName(QStringLiteral("c_value")).asString();
        // Both LANGUAGE lines are kept, in n_value order, and nothing merges them: the value 3
        // comes before the value 2.
        QCOMPARE(lines,
                 (QStringList { QStringLiteral("USER NAME=ana"), QStringLiteral("LANGUAGE=3"),
                                QStringLiteral("LANGUAGE=2") }));
        // This DELETE has no FROM, which Oracle accepts and PostgreSQL by itself does not, so the
        // statement also checks that the database layer adapts it.
        q->setSql({ QStringLiteral("delete korva.korva_session where name like '*BDE*%'") });
        q->execSql();
        // The names are joined into one text, so a marked row left behind or a lost unmarked row
        // would both show. The check expects no other rows in the table.
        QCOMPARE(
            test::psql(QStringLiteral("select string_agg(name, ',') from korva.korva_session")),
            QStringLiteral("tst_statements"));
        test::psql(QStringLiteral("delete from korva.korva_session where name = 'tst_statements'"));
    }

    // Company name, current company, logo and server clock.
    void companyAndClock()
    {
        test::AttachedDatabase adb;
        auto name = query({ QStringLiteral(
            "select RAZAO_SOCIAL NOME from KORVA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa") });
        name->paramByName(QStringLiteral("empresa")).setAsFloat(2);
        name->open();
        QCOMPARE(name->fieldByName(QStringLiteral("NOME")).asString(),
                 QStringLiteral("Frigorífico São João S.A."));
        // A new parameter value takes effect when the statement runs again, so the query is
        // closed, bound and reopened. Company 999 does not exist, and the result must be empty and
        // not an error.
        name->close();
        name->paramByName(QStringLiteral("empresa")).setAsFloat(999);
        name->open();
        QVERIFY(name->isEmpty());

        // The current company is kept by the session and not by a query. It can therefore be set
        // through one query object and read through another, provided both use the same
        // connection.
        const QString setEmpresa
            = QStringLiteral("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(:empresa); END;");
        const QStringList logo
            = { QStringLiteral("SELECT LOGOTIPO FROM KORVA_FIS.EMPRESA"),
                QStringLiteral(" WHERE CODIGO_EMPRESA = KORVA.PKG_KORVA.GET_EMPRESA") };
        auto current
            = query({ QStringLiteral("select KORVA.PKG_KORVA.Get_Empresa EMPRESA from dual") });
        current->open();
        QCOMPARE(current->fieldByName(QStringLiteral("EMPRESA")).asInt32(), 1); // default
        current->close();

        exec(setEmpresa, QStringLiteral("empresa"), 100);
        current->open();
        QCOMPARE(current->fieldByName(QStringLiteral("EMPRESA")).asInt32(), 100);
        auto l = query(logo);
        l->open();
        // Company 100 has no logo, so the statement returns a row with a null in it. The expected
        // result is a null field, not an empty result.
        QVERIFY(l->fieldByName(QStringLiteral("LOGOTIPO")).isNull());

        exec(setEmpresa, QStringLiteral("empresa"), 1);
        // The logo statement has no parameter and asks the package for the current company. It has
        // to run again to notice that the company changed from 100 to 1.
        l->close();
        l->open();
        const QByteArray bmp = l->fieldByName(QStringLiteral("LOGOTIPO")).asBytes();
        // BM opens a Windows bitmap file. The exact size shows that the binary value arrives
        // whole, zero bytes included.
        QVERIFY(bmp.startsWith("BM"));
        QCOMPARE(bmp.size(), 78);

        auto clock = query({ QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL") });
        clock->open();
        const QDateTime server = clock->fieldByName(QStringLiteral("Data")).asDateTime();
        // Two minutes of tolerance allow for clocks that differ a little and for the time the
        // query takes. SYSDATE has no fractions of a second, so the milliseconds must be 0.
        QVERIFY(qAbs(server.secsTo(QDateTime::currentDateTime())) < 120);
        QCOMPARE(server.time().msec(), 0);
    }

    // After a login of its own the module enables its role and sets the session.
    void afterConnectStatements()
    {
        test::AttachedDatabase adb;
        QList<StatementEvent> seen;
        // Events are copied into a list, so they can still be examined after the observer has been
        // removed.
        const int obs = addStatementObserver([&](const StatementEvent &e) { seen << e; });
        exec(QStringLiteral("SET ROLE KORVA_USER IDENTIFIED BY \"pw-123\""));
        exec(QStringLiteral("BEGIN KORVA.SET_NLS_PARAMETERS; END;"));
        removeStatementObserver(obs);
        QCOMPARE(seen.size(), 2);
        QVERIFY(seen[0].ok);
        // The role statement counts as successful although it led to no statement on the server.
        // The observer still gets its text, and the password must not be in it.
        QVERIFY(seen[0].runStatements.isEmpty());
        QVERIFY(!seen[0].builtText.contains(QStringLiteral("pw-123")));
        auto q = query({ QStringLiteral("select USER u, to_char(sysdate) d from dual") });
        q->open();
        // USER must come back in upper case, as Oracle gives it. The to_char call has no format of
        // its own, so its result shows the date format in force for the session.
        QCOMPARE(q->field(0).asString(), QStringLiteral("KORVA_APP"));
        QCOMPARE(q->field(1).asString(),
                 QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    }

    // Error translation and the accounting-inconsistency bookkeeping.
    void errorPathStatements()
    {
        test::AttachedDatabase adb;
        auto msg = query(
            { QStringLiteral("select korva.pkg_erro.mensagem_erro(:1) mensagem from dual") });
        // The server function must give some message for an empty text, for an Oracle error code
        // and for a text that did not come from the database at all.
        for (const QString &raw :
             { QString(), QStringLiteral("ORA-00001: unique constraint violated"),
               QStringLiteral("'abc' is not a valid floating point value") }) {
            // Needed from the second pass on, so that open() runs the statement with the new
            // value. In the first pass the query has not been opened yet.
            msg->close();
            msg->paramByName(QStringLiteral("1")).setAsString(raw);
            msg->open();
            QVERIFY2(!msg->fieldByName(QStringLiteral("mensagem")).asString().isEmpty(),
                     qPrintable(raw));
        }
        // The call below takes no argument, so the company has to be set in the session
        // beforehand. The check for '2' in the list depends on it.
        exec(QStringLiteral("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(:empresa); END;"),
             QStringLiteral("empresa"), 2);
        // The pieces are joined without line breaks, so the blanks at the start of the second
        // piece are what separates BEGIN from the procedure name.
        exec(QStringLiteral("BEGIN")
             + QStringLiteral("  KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;")
             + QStringLiteral("END;"));
        auto list
            = query({ QStringLiteral("select i.*,"),
                      QStringLiteral("       substr(i.descricao_erro, 1, 250) descricao"),
                      QStringLiteral("  from korva_fis.inconsistencia_contabilizacao i"),
                      QStringLiteral("order by i.data,"), QStringLiteral("         i.especie") });
        list->open();
        QVERIFY(list->recordCount() >= 2);
        QVERIFY(column(*list, QStringLiteral("CODIGO_EMPRESA")).contains(QStringLiteral("2")));
        // column() has just run to the end of the list, so this reads the last row and needs no
        // particular one.
        QVERIFY(!list->fieldByName(QStringLiteral("DESCRICAO")).asString().isEmpty());
        // Two statements in one block clear the records again, the second being a DELETE without
        // FROM. The count of 0 afterwards shows that both the block and that form were carried
        // out.
        exec(QStringLiteral("BEGIN")
             + QStringLiteral("  KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;")
             + QStringLiteral("  DELETE KORVA_FIS.INCONSISTENCIA_CONTABILIZACAO;")
             + QStringLiteral("END;"));
        QCOMPARE(test::psql(QStringLiteral(
                     "select count(*) from korva_fis.inconsistencia_contabilizacao")),
                 QStringLiteral("0"));
    }

    // The lookup dialog's wrapped statement with each kind of search line.
    void lookupSearchLines_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("rows");
        // Without a search line the lookup returns 10 rows, the figure against which the other
        // counts can be read. The names in double quotes are the columns of the inner statement.
        QTest::newRow("none") << QString() << 10;
        QTest::newRow("contains, upper, apostrophe")
            << "WHERE Upper(\"Razão Social\") LIKE '%O''BRIEN%' " << 2;
        // The search pattern is %50%\\% and must find the name containing 50%\\SUL. PostgreSQL
        // normally reads a backslash in LIKE as an escape, so the last percent sign would become a
        // plain character and the row would be missed.
        QTest::newRow("backslash is an ordinary character")
            << "WHERE Upper(\"Razão Social\") LIKE '%50%\\%' " << 1;
        QTest::newRow("ends with") << "WHERE Upper(\"Razão Social\") LIKE '%LTDA' " << 6;
        QTest::newRow("lower case") << "WHERE Lower(\"Razão Social\") LIKE '%granja%' " << 2;
        // An empty word gives the pattern %%, which fits any name but not a null. One of the 10
        // receptions has no supplier name, so 9 rows are left.
        QTest::newRow("empty word contains") << "WHERE Upper(\"Razão Social\") LIKE '%%' " << 9;
        QTest::newRow("empty word equals") << "WHERE Upper(\"Razão Social\") = '' " << 0;
        // A null is not different from a value in SQL either. Of the 9 rows that have a name, 2
        // carry the one excluded here, which leaves 7.
        QTest::newRow("different") << "WHERE Upper(\"Razão Social\") <> 'GRANJA SANTA CLARA' " << 7;
        // The number is matched as text, so of the receptions 1 to 10 the pattern 1% finds 1 and
        // 10. The next row expects the same without Upper(), where the number has to be turned
        // into text by itself.
        QTest::newRow("number starts with") << "WHERE Upper(\"Recepção Produto\") LIKE '1%' " << 2;
        QTest::newRow("number identical starts with")
            << "WHERE \"Recepção Produto\" LIKE '1%' " << 2;
        QTest::newRow("number equals") << "WHERE \"Recepção Produto\" = '7' " << 1;
        QTest::newRow("number less") << "WHERE Upper(\"Nota Entrada\") < '5003' " << 2;
        QTest::newRow("number less or equal") << "WHERE \"Nota Entrada\" <= '5003' " << 3;
        QTest::newRow("number greater") << "WHERE \"Nota Entrada\" > '5008' " << 2;
        // Date searches with LIKE work on the day/month/year text. This pattern finds 1 February,
        // /02/ finds the whole month, and 05/ at the start finds the fifth day of any month.
        QTest::newRow("date contains") << "WHERE Upper(\"Data Recepção\") LIKE '%01/02%' " << 1;
        QTest::newRow("date month") << "WHERE Lower(\"Data Recepção\") LIKE '%/02/%' " << 5;
        QTest::newRow("date identical starts with") << "WHERE \"Data Recepção\" LIKE '05/%' " << 2;
        // The comparison must be made on dates. As text, 15/01/2026 would sort after 01/02/2026
        // and January rows would slip in, so the count would be higher than the 5 rows of
        // February.
        QTest::newRow("date greater or equal") << "WHERE \"Data Recepção\" >= '01/02/2026' " << 5;
    }

    void lookupSearchLines()
    {
        QFETCH(QString, where);
        QFETCH(int, rows);
        test::AttachedDatabase adb;
        // The lookup statement becomes a subquery, because the search line uses its output column
        // names, which are not available to a WHERE inside it. The marker comments stay in the
        // text that is run, so the layer must cope with them.
        QStringList lines = { QStringLiteral("SELECT * FROM ("),
                              lookupStatement(QStringLiteral("1"), QStringLiteral("01/01/2026"),
                                              QStringLiteral("28/02/2026")),
                              QStringLiteral(")"), QStringLiteral("/* Clausula WHERE */") };
        if (!where.isEmpty())
            lines << where;
        lines << QStringLiteral("/* Clausula ORDER BY */");
        auto q = query(lines);
        q->open();
        QCOMPARE(q->recordCount(), rows);
    }

    // Rows of the lookup: newest first, only receptions with items; sort lines.
    void lookupRowsAndSort()
    {
        test::AttachedDatabase adb;
        const QString inner = lookupStatement(QStringLiteral("1"), QStringLiteral("01/01/2026"),
                                              QStringLiteral("28/02/2026"));
        auto q = query({ inner });
        q->open();
        // The names come back with their accents, blanks and letter case, because they are quoted
        // in the statement and are shown as column titles.
        QCOMPARE(q->fieldNames(),
                 (QStringList { QStringLiteral("Recepção Produto"), QStringLiteral("Fornecedor"),
                                QStringLiteral("Razão Social"), QStringLiteral("Data Recepção"),
                                QStringLiteral("Nota Entrada") }));
        // Reception 11 has no items, as the receptionName data notes, so it must not turn up here.
        // The order runs from reception 10 down to 1.
        QCOMPARE(column(*q, QStringLiteral("Recepção Produto")),
                 (QStringList { "10", "9", "8", "7", "6", "5", "4", "3", "2", "1" }));
        // Rows count from 0 and start with reception 10, so position 7 is reception 3.
        q->setRecNo(7); // reception 3 has no supplier
        QVERIFY(q->fieldByName(QStringLiteral("Razão Social")).isNull());
        QCOMPARE(q->fieldByName(QStringLiteral("Data Recepção")).asDateTime(),
                 QDateTime(QDate(2026, 1, 15), QTime(0, 0)));

        // The names are searched for an L, which drops the reception without a name and leaves 9
        // rows to sort.
        auto sorted = query({ QStringLiteral("SELECT * FROM ("), inner, QStringLiteral(")"),
                              QStringLiteral("/* Clausula WHERE */"),
                              QStringLiteral("WHERE Upper(\"Razão Social\") LIKE '%L%' "),
                              QStringLiteral("/* Clausula ORDER BY */"),
                              QStringLiteral("ORDER BY \"Razão Social\"") });
        sorted->open();
        const QStringList names = column(*sorted, QStringLiteral("Razão Social"));
        QCOMPARE(names.size(), 9);
        QCOMPARE(names.first(), QStringLiteral("AGRO NORTE 50%\\SUL LTDA"));
        // std::is_sorted compares QStrings by character code, so the server has to sort the names
        // in that order as well and not by the rules of a language.
        QVERIFY(std::is_sorted(names.begin(), names.end()));

        // The earlier dialog's toggled sort over a caller's parameter.
        auto older = query({ QStringLiteral(
            "select e.nome \"Nome\" from korva_ven.entidade e where upper(e.nome) like :WordSearch "
            "order by \"Nome\" DESC /* ORDER DESC */") });
        // The percent signs belong to the bound value, so the statement needs only a bare
        // parameter after LIKE. The comment at the end of the statement must not disturb the sort.
        older->paramByName(QStringLiteral("WordSearch")).setAsString(QStringLiteral("%A%"));
        older->open();
        QCOMPARE(older->fieldByName(QStringLiteral("Nome")).asString(),
                 QStringLiteral("O'BRIEN CARNES LTDA"));

        // A word that is no date cannot be compared with the date column. The failure has to
        // arrive as a DbError that a dialog can catch, and not as an empty result.
        auto bad = query({ QStringLiteral("SELECT * FROM ("), inner, QStringLiteral(")"),
                           QStringLiteral("/* Clausula WHERE */"),
                           QStringLiteral("WHERE \"Data Recepção\" = 'abc' "),
                           QStringLiteral("/* Clausula ORDER BY */") });
        QVERIFY_THROWS_EXCEPTION(DbError, bad->open());
    }

    // Company list: permitted companies by name, code in Oracle's '09' format.
    void companyList()
    {
        test::AttachedDatabase adb;
        auto q = query(storedEmpresa());
        q->open();
        // Oracle's '09' format has two digits and a place for the sign, so 3 gives ' 03' and 100
        // does not fit and is shown as ###. The rows are ordered by the company name behind the
        // bracket and not by the code.
        QCOMPARE(column(*q, QStringLiteral("RAZAO_SOCIAL")),
                 (QStringList { QStringLiteral("(###) COMERCIAL CENTENÁRIO LTDA"),
                                QStringLiteral("( 03) DISTRIBUIDORA ÁGUA BRANCA LTDA"),
                                QStringLiteral("( 02) Frigorífico São João S.A."),
                                QStringLiteral("( 01) KORVA ALIMENTOS LTDA") }));
        // column() left the query at its end, so it goes back to the first row, company 100,
        // before reading the code.
        q->first();
        QCOMPARE(q->fieldByName(QStringLiteral("CODIGO_EMPRESA")).asFloat(), 100.0);
        // A row in this table denies company 3 to the current user. The query has to be reopened
        // to notice it, and one of the four companies must then be gone.
        test::psql(
            QStringLiteral("insert into korva.permissao_empresa_negada values (current_user, 3)"));
        q->close();
        try {
            q->open();
        } catch (...) {
            // The denial is removed even when open() throws, and the error is then passed on.
            // Otherwise later tests and later runs would keep missing company 3.
            test::psql(QStringLiteral("delete from korva.permissao_empresa_negada"));
            throw;
        }
        // Comes before the checks, because a failed QCOMPARE leaves the function at once and would
        // skip the clean-up. The query already holds its rows, so the count below is not affected.
        test::psql(QStringLiteral("delete from korva.permissao_empresa_negada"));
        QCOMPARE(q->recordCount(), 3);
        QVERIFY(!column(*q, QStringLiteral("CODIGO_EMPRESA")).contains(QStringLiteral("3")));
    }

    // Tells apart a reception that exists without a supplier name, which gives one row, from one
    // that does not qualify, which gives none. With 0 rows the expected name is not used.
    void receptionName_data()
    {
        QTest::addColumn<double>("empresa");
        QTest::addColumn<double>("recepcao");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("nome");
        QTest::newRow("supplier") << 1.0 << 1.0 << 1 << "FRIGORÍFICO BOM GADO LTDA";
        // Reception 14 has material items and no product items, and it must still be found, though
        // without a name.
        QTest::newRow("material items only") << 2.0 << 14.0 << 1 << "";
        QTest::newRow("no supplier") << 1.0 << 3.0 << 1 << "";
        QTest::newRow("no items") << 1.0 << 11.0 << 0 << "";
        // The number is valid but the reception is not one of company 1, so both conditions have
        // to hold together.
        QTest::newRow("other company") << 1.0 << 12.0 << 0 << "";
        QTest::newRow("unknown") << 1.0 << 999.0 << 0 << "";
    }

    void receptionName()
    {
        QFETCH(double, empresa);
        QFETCH(double, recepcao);
        QFETCH(int, rows);
        QFETCH(QString, nome);
        test::AttachedDatabase adb;
        auto q = query(ReceptionNameStatement());
        q->paramByName(QStringLiteral("id_recepcao_produto")).setAsFloat(recepcao);
        q->paramByName(QStringLiteral("codigo_empresa")).setAsFloat(empresa);
        q->open();
        QCOMPARE(q->recordCount(), rows);
        // The name is read only when there is a row. A null name compares equal to the empty text
        // in the data.
        if (rows)
            QCOMPARE(q->fieldByName(QStringLiteral("nome")).asString(), nome);
    }

    // Every kind with the devolutions; columns, labels, sums and order.
    void reportAllKinds()
    {
        test::AttachedDatabase adb;
        QList<RunStatement> ran;
        const int obs
            = addStatementObserver([&](const StatementEvent &e) { ran = e.runStatements; });
        // An empty initialiser takes the defaults of Report. The observer is removed right
        // afterwards, so ran describes the report statement alone.
        auto q = runReport({});
        removeStatementObserver(obs);
        // Each name is bound once, for all of its occurrences.
        QCOMPARE(ran.size(), 1);
        // Parameters are numbered by their first appearance in the text: tipo comes in the first
        // decode, the two dates in the period column, and the other two only in the WHERE clause.
        QCOMPARE(ran[0].paramOrder,
                 (QStringList { QStringLiteral("tipo"), QStringLiteral("data_inicial"),
                                QStringLiteral("data_final"), QStringLiteral("codigo_empresa"),
                                QStringLiteral("id_recepcao_produto") }));
        // The two reception branches use tipo three times each and the devolution branch twice,
        // which makes 8. The reception number occurs 2 + 2 + 1 times, which makes 5. With only
        // five parameters there is no $10 that could be counted as $1.
        QCOMPARE(ran[0].text.count(QStringLiteral("$1")), 8);
        QCOMPARE(ran[0].text.count(QStringLiteral("$5")), 5);

        // In a UNION the first branch names the columns, so it is quantidade_pc although the
        // second branch says quantidade. USUARIO comes last because the outer SELECT puts it after
        // T.*. The comparison ignores case, as unquoted names may differ in it.
        const QStringList expectedColumns = { QStringLiteral("Tipo Recepção"),
                                              QStringLiteral("empresa"),
                                              QStringLiteral("PERIODO"),
                                              QStringLiteral("familia"),
                                              QStringLiteral("CODIGO_FAMILIA"),
                                              QStringLiteral("CODIGO_PRODUTO"),
                                              QStringLiteral("DESCRICAO_PRODUTO"),
                                              QStringLiteral("peso_medio"),
                                              QStringLiteral("peso"),
                                              QStringLiteral("quantidade_pc"),
                                              QStringLiteral("quantidade_cx"),
                                              QStringLiteral("USUARIO") };
        QCOMPARE(q->fieldCount(), expectedColumns.size());
        for (int i = 0; i < expectedColumns.size(); ++i)
            QCOMPARE(q->fieldNames()[i].compare(expectedColumns[i], Qt::CaseInsensitive), 0);

        const auto expected
            = expectedReport(QStringLiteral("r.codigo_empresa = 1"), QStringLiteral("2026-01-01"),
                             QStringLiteral("2026-02-28"));
        QCOMPARE(q->recordCount(), expected.first);
        double peso = 0;
        // Starts with a family code below the real ones, so the first row passes the order check
        // without a special case.
        QPair<double, QString> previous { -1, QString() };
        int devolutions = 0;
        for (q->first(); !q->eof(); q->next()) {
            const QString kind = q->fieldByName(QStringLiteral("Tipo Recepção")).asString();
            const QString devolution = QStringLiteral("Devolução de Produtos");
            QVERIFY2(kind == QLatin1String("Todos") || kind == devolution, qPrintable(kind));
            devolutions += kind == devolution;
            QCOMPARE(q->fieldByName(QStringLiteral("empresa")).asString(),
                     QStringLiteral("1 - KORVA ALIMENTOS LTDA"));
            QCOMPARE(q->fieldByName(QStringLiteral("PERIODO")).asString(),
                     QStringLiteral("01/01/2026 a 28/02/2026"));
            QCOMPARE(q->fieldByName(QStringLiteral("USUARIO")).asString(),
                     QStringLiteral("KORVA_APP"));
            const double familia = q->fieldByName(QStringLiteral("CODIGO_FAMILIA")).asFloat();
            // The family column is code, dash and name joined together. QString::number() prints a
            // whole number without decimals, so family 10 is expected to start with '10 - '.
            QVERIFY(q->fieldByName(QStringLiteral("familia"))
                        .asString()
                        .startsWith(QString::number(familia) + QStringLiteral(" - ")));
            const double p = q->fieldByName(QStringLiteral("peso")).asFloat();
            const double cx = q->fieldByName(QStringLiteral("quantidade_cx")).asFloat();
            // The average must equal the sum divided by the number of boxes, which holds as long
            // as no item has a null weight. The small tolerance allows for rounding in floating
            // point.
            QVERIFY(qAbs(q->fieldByName(QStringLiteral("peso_medio")).asFloat() - p / cx) < 1e-9);
            peso += p;
            // The product code is compared as text, since the material branch turns its code into
            // text and the branches share one column.
            const QPair<double, QString> key {
                familia, q->fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString()
            };
            // Equal keys are allowed, because the same product can appear in several rows, for
            // instance as a reception and as a devolution.
            QVERIFY(previous.first < key.first
                    || (previous.first == key.first && previous.second <= key.second));
            previous = key;
        }
        // Without this check the test would also pass if the devolution branch returned nothing
        // and the sample data held no devolutions in the period.
        QVERIFY(devolutions > 0);
        // The rows' weights are added up and compared with the sum taken straight from the tables.
        // A join that doubled or dropped items would show here even if the number of rows were
        // right.
        QVERIFY(qAbs(peso - expected.second) < 1e-6);
    }

    // "Transferênica Triangular": products and materials carry different labels.
    void reportTriangular()
    {
        test::AttachedDatabase adb;
        Report r;
        r.tipo = QStringLiteral("X");
        auto q = runReport(r);
        const QStringList all = column(*q, QStringLiteral("Tipo Recepção"));
        // A set drops repeated labels and their order, so the check is that both labels occur and
        // no others.
        const QSet<QString> labels(all.begin(), all.end());
        QCOMPARE(labels,
                 (QSet<QString> { QStringLiteral("Transferência Triangular"),
                                  QStringLiteral("Transferência Pedidos Exportação") }));
    }

    // Devolutions: the occurrence branch only without a reception number; a
    // reception of kind D has no label in the product branch (as on Oracle).
    void reportDevolutions()
    {
        test::AttachedDatabase adb;
        Report r;
        r.tipo = QStringLiteral("D");
        auto all = runReport(r);
        const QStringList labels = column(*all, QStringLiteral("Tipo Recepção"));
        QVERIFY(labels.contains(QStringLiteral("Devolução de Produtos")));
        QVERIFY(labels.contains(QString())); // reception 9 (kind D) in the product branch
        // With a reception number given, the condition that it be 0 fails and the devolution
        // branch is empty. Only reception 9 is left, and its rows come from the product branch
        // without a label.
        r.recepcao = 9;
        auto one = runReport(r);
        QVERIFY(!one->isEmpty());
        QVERIFY(!column(*one, QStringLiteral("Tipo Recepção"))
                     .contains(QStringLiteral("Devolução de Produtos")));
    }

    // Company 0 means every company.
    void reportEveryCompany()
    {
        test::AttachedDatabase adb;
        Report r;
        // The decode then yields the row's own company, so the condition compares a column with
        // itself and lets each company through.
        r.empresa = 0;
        auto q = runReport(r);
        const QStringList companies = column(*q, QStringLiteral("empresa"));
        QVERIFY(companies.contains(QStringLiteral("100 - COMERCIAL CENTENÁRIO LTDA")));
        QVERIFY(companies.contains(QStringLiteral("2 - Frigorífico São João S.A.")));
        // The word true serves as the filter in both places of the counting statement, which
        // matches a report without a company filter.
        const auto expected = expectedReport(QStringLiteral("true"), QStringLiteral("2026-01-01"),
                                             QStringLiteral("2026-02-28"));
        QCOMPARE(q->recordCount(), expected.first);
    }

    // Both ends of the period count; one reception alone.
    void reportPeriodBounds_data()
    {
        QTest::addColumn<double>("recepcao");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<bool>("rows");
        // Reception 10 is dated 28 February. It must appear when the period ends on that day and
        // vanish when the period ends one day earlier.
        QTest::newRow("last day included")
            << 10.0 << QDate(2026, 1, 5) << QDate(2026, 2, 28) << true;
        QTest::newRow("day after") << 10.0 << QDate(2026, 1, 5) << QDate(2026, 2, 27) << false;
        // Reception 1 is dated 5 January, so a period of that single day must contain it, and one
        // starting on the 6th must not.
        QTest::newRow("first day included")
            << 1.0 << QDate(2026, 1, 5) << QDate(2026, 1, 5) << true;
        QTest::newRow("day before") << 1.0 << QDate(2026, 1, 6) << QDate(2026, 2, 28) << false;
        // The period covers the whole year, so the date cannot be the reason for the empty result.
        // Reception 11 is left out because it has no items to join.
        QTest::newRow("no items") << 11.0 << QDate(2026, 1, 1) << QDate(2026, 12, 31) << false;
    }

    void reportPeriodBounds()
    {
        QFETCH(double, recepcao);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(bool, rows);
        test::AttachedDatabase adb;
        Report r;
        r.recepcao = recepcao;
        r.from = from;
        r.to = to;
        auto q = runReport(r);
        QCOMPARE(!q->isEmpty(), rows);
        for (q->first(); !q->eof(); q->next())
            QVERIFY(q->fieldByName(QStringLiteral("Tipo Recepção")).asString()
                    == QLatin1String("Todos"));
    }
};

// Needs no GUI application, even though the statements come from a stored form, since the form is
// only read as JSON.
QTEST_GUILESS_MAIN(TestStatements)
#include "tst_statements.moc"
