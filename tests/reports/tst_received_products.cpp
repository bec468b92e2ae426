// The received-products report end to end on the real PostgreSQL: the form
// as the export creates it, its checks and messages, the reception lookup,
// the report query's rows and the printed PDF read back with pdftotext.
#include "ModuleSession.h"
#include "PdfText.h"
#include "ReceivedProductsForm.h"

#include "reports/received_products/U_RRelacaoProdutosRecepcionados.h"

#include "controls/NumEdit.h"
#include "datamodule/SharedQueries.h"
#include "datamodule/U_Datamodule_Library.h"
#include "forms/dialogs/U_Preview.h"
#include "lifecycle/Lifecycle.h"
#include "lookup/C_PesquisaGlobal5.h"

#include "db/DateTime.h"
#include "engine/Report.h"
#include "ui/Buttons.h"
#include "ui/Display.h"
#include "ui/Events.h"
#include "ui/Messages.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

using namespace korva;

namespace {

// The trailing space belongs to the expected text, because the tests compare whole messages.
const QString kNoData = QStringLiteral("Não há dados para a Impressão do Relatório! ");
const QString kOrder = QStringLiteral("Data Inicial não pode ser maior que Data Final!");

using Form = test::ReceivedProductsForm;
using test::clickButton;
using test::openReceivedProductsForm;
using test::pdfText;
using test::setKind;
using test::setPeriod;

// Rows of the report query: kind label by code, for the rows read.
QMultiMap<QString, QString> kindsByProduct(db::Query *q)
{
    // A multimap keeps one entry per row, so a product received several times keeps each of its
    // labels. The walk starts with first() and ends at eof, so the query can be read again after
    // another run.
    QMultiMap<QString, QString> out;
    for (q->first(); !q->eof(); q->next())
        out.insert(q->fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString(),
                   q->fieldByName(QStringLiteral("Tipo Recepção")).asString());
    return out;
}

} // namespace

// The tests share one module session and one temporary directory, while each opens its own form
// and sets its own period, so no test depends on field values left by another.
class TestReceivedProducts : public QObject
{
    Q_OBJECT
    std::optional<test::ModuleSession> m_session;
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // The Imprime button's output lands in this file, and printedReport reads the same path
        // back. The variable is set before the session starts, so the session never runs without
        // it.
        qputenv("KORVA_PRINTER_PDF", m_dir.filePath(QStringLiteral("printed.pdf")).toLocal8Bit());
        m_session.emplace(1);
        // lookupByF3 reads and cancels this global lookup form through its pointer, so a missing
        // form has to stop the run here.
        QVERIFY(F_PesquisaGlobal5);
    }

    // Members are destroyed in reverse order, which would remove m_dir before the session ended.
    // The explicit reset ends the session while the directory still exists.
    void cleanupTestCase() { m_session.reset(); }

    void defaultsOnShow()
    {
        auto f = openReceivedProductsForm();
        QCOMPARE(f->DBLookupComboBox1()->keyValue().toInt(), 1);
        // The expected day comes from the database server's clock, reduced to a date, and not from
        // the clock of the machine running the test.
        const QDate today = dateOfDayCount(ServerDateTime());
        QCOMPARE(f->cxDateEdit1()->date(), today);
        QCOMPARE(f->cxDateEdit2()->date(), today);
        QCOMPARE(f->cxRadioGroup1()->itemIndex(), 9);
        QCOMPARE(f->cxRadioGroup1()->value().toString(), QStringLiteral("T"));
        QCOMPARE(f->EdtRecepcao()->GetValue(), 0.0);
        QCOMPARE(f->LblRecepcao()->caption(), QStringLiteral("<Todos>"));
        QCOMPARE(f->caption(), QStringLiteral("Relação de Produtos Recepcionados"));
        // A company code above 99 does not fit the list's number format.
        QStringList entries;
        for (int i = 0; i < f->DBLookupComboBox1()->count(); ++i)
            entries << f->DBLookupComboBox1()->itemText(i);
        QVERIFY2(entries.contains(QStringLiteral("(###) COMERCIAL CENTENÁRIO LTDA")),
                 qPrintable(entries.join('|')));
        QVERIFY(entries.contains(QStringLiteral("( 01) KORVA ALIMENTOS LTDA")));
    }

    void periodChecks()
    {
        auto f = openReceivedProductsForm();
        ui::MessageSink sink;
        setPeriod(f.get(), QDate(2026, 2, 2), QDate(2026, 2, 1));
        clickButton(f.get(), "B_Visualiza");
        ui::fireEvent(f->B_Recepcao(), "OnClick");
        // Comparing the whole list proves that each of the two paths checks the period itself and
        // reports it exactly once.
        QCOMPARE(sink.texts(), (QStringList { kOrder, kOrder })); // on run and on lookup
        sink.clear();
        // Equal dates run: reception 1 lies on 05/01/2026.
        setPeriod(f.get(), QDate(2026, 1, 5), QDate(2026, 1, 5));
        clickButton(f.get(), "B_Imprime");
        QVERIFY2(sink.texts().isEmpty(), qPrintable(sink.texts().join('|')));
        QVERIFY(f->Q_Relatorio()->recordCount() > 0);
        // An impossible date is refused by the editor's own check.
        f->cxDateEdit1()->setText(QStringLiteral("31/02/2026"));
        // The end date is valid, so only the first editor can cause the refusal.
        f->cxDateEdit2()->setDate(QDate(2026, 3, 1));
        clickButton(f.get(), "B_Imprime");
        // value(0) gives an empty string when nothing was reported, so a missing message fails the
        // comparison instead of reading past the list.
        QCOMPARE(sink.texts().value(0), QStringLiteral("Período não informado corretamente!"));
        QVERIFY(!f->isClickRunning()); // the guard is released after the refusal
    }

    void kindsAndTheirLabels()
    {
        auto f = openReceivedProductsForm();
        ui::MessageSink sink;
        setPeriod(f.get(), QDate(2026, 1, 1), QDate(2026, 2, 28));
        clickButton(f.get(), "B_Imprime");
        // The same query object serves the later runs too, so its rows must be read after each
        // click and before the next one.
        db::Query *q = f->Q_Relatorio();
        const auto all = kindsByProduct(q);
        QVERIFY(all.values().contains(QStringLiteral("Todos")));
        QVERIFY(all.values().contains(QStringLiteral("Devolução de Produtos")));
        const QStringList labels = all.values();
        // As a set, the labels show that a run over every kind yields these two texts and no
        // third, however many rows carry them.
        QCOMPARE(
            QSet<QString>(labels.begin(), labels.end()),
            (QSet<QString> { QStringLiteral("Todos"), QStringLiteral("Devolução de Produtos") }));

        setKind(f.get(), QStringLiteral("X"));
        clickButton(f.get(), "B_Imprime");
        const auto triangular = kindsByProduct(q);
        // Products received by kind X read one label, materials (codes of four digits) another.
        for (auto it = triangular.begin(); it != triangular.end(); ++it) {
            const bool material = it.key().size() == 4;
            QCOMPARE(it.value(),
                     material ? QStringLiteral("Transferência Pedidos Exportação")
                              : QStringLiteral("Transferência Triangular"));
        }
        // The loop above passes without checking anything when there are no rows, so this line is
        // what proves that kind X returned some.
        QVERIFY(!triangular.isEmpty());

        // Devolution kind with a reception number: the devolution branch gives nothing;
        // reception 9 (kind D) has product items only, which the product branch lists.
        setKind(f.get(), QStringLiteral("D"));
        f->EdtRecepcao()->SetValue(9);
        clickButton(f.get(), "B_Imprime");
        for (q->first(); !q->eof(); q->next())
            QVERIFY(q->fieldByName(QStringLiteral("Tipo Recepção")).asString()
                    != QStringLiteral("Devolução de Produtos"));
        // The sink has been listening since before the first run, so this also covers the two
        // earlier ones: at most one message in the whole test, and only the no-data one.
        QVERIFY(sink.texts().isEmpty() || sink.texts() == QStringList { kNoData });
    }

    void receptionLabel()
    {
        auto f = openReceivedProductsForm();
        ui::MessageSink sink;
        setPeriod(f.get(), QDate(2026, 1, 1), QDate(2026, 2, 28));
        f->setActiveControl(f->EdtRecepcao());
        // With the old content selected, the typed digit replaces it, so the field reads 1 and not
        // a number with 1 added to it. The Tab then leaves the field, which fills in the name.
        f->EdtRecepcao()->selectAll();
        QTest::keyClicks(f->EdtRecepcao(), QStringLiteral("1"));
        QTest::keyClick(f->EdtRecepcao(), Qt::Key_Tab);
        QCOMPARE(f->LblRecepcao()->caption(), QStringLiteral("FRIGORÍFICO BOM GADO LTDA"));

        f->EdtRecepcao()->SetValue(0);
        // Setting a value from code does not move the focus, so the exit handler is called by hand
        // to refresh the label.
        f->EdtRecepcaoExit(f->EdtRecepcao());
        QCOMPARE(f->LblRecepcao()->caption(), QStringLiteral("< Todos >"));

        // Reception 11 has no items: no name, and a run finds no data.
        f->EdtRecepcao()->SetValue(11);
        f->EdtRecepcaoExit(f->EdtRecepcao());
        QCOMPARE(f->LblRecepcao()->caption(), QString());
        clickButton(f.get(), "B_Imprime");
        QCOMPARE(sink.texts(), QStringList { kNoData });
    }

    void lookupByF3()
    {
        auto f = openReceivedProductsForm();
        setPeriod(f.get(), QDate(2026, 1, 1), QDate(2026, 2, 28));
        // A known number is set first, so that the check after the cancelled lookup can show it
        // was left alone.
        f->EdtRecepcao()->SetValue(7);
        int statements = 0;
        QString sent;
        // The observer picks the lookup's statement out by its tag and keeps the last text sent.
        // It captures locals by reference, so it must be removed before this test returns.
        const int obs = db::addStatementObserver([&](const db::StatementEvent &e) {
            if (e.builtText.contains(QStringLiteral("PRG #7867"))) {
                ++statements;
                sent = e.builtText;
            }
        });
        QStringList seen;
        // The key handler below does not return until the lookup closes, so the timer is armed
        // first. Its callback runs while the lookup is open, copies what it shows and then cancels
        // it, which lets the handler return.
        QTimer::singleShot(50, [&] {
            seen << F_PesquisaGlobal5->ComboBox1->currentText()
                 << F_PesquisaGlobal5->ComboBox2->currentText();
            QStringList rows;
            db::Query *lq = F_PesquisaGlobal5->Query;
            for (lq->first(); !lq->eof(); lq->next())
                rows << lq->field(0).asString();
            seen << rows.join(QLatin1Char(','));
            F_PesquisaGlobal5->B_CancelaClick(nullptr);
        });
        f->setActiveControl(f->EdtRecepcao());
        int key = ui::vk::F3;
        f->EdtRecepcaoKeyDown(f->EdtRecepcao(), key, Qt::NoModifier);
        db::removeStatementObserver(obs);
        QCOMPARE(seen.value(0), QStringLiteral("Razão Social"));
        QCOMPARE(seen.value(1), QStringLiteral("Contendo"));
        // Newest first; only receptions with items (11 has none, 18 lies in March).
        QCOMPARE(seen.value(2), QStringLiteral("10,9,8,7,6,5,4,3,2,1"));
        QCOMPARE(f->EdtRecepcao()->GetValue(), 7.0);
        QCOMPARE(f->activeControl(), static_cast<QWidget *>(f->EdtRecepcao()));
        QVERIFY(statements >= 1);
        // The match includes the runs of spaces between conditions and the dates written day
        // first, so 1 January to 28 February 2026 must appear as '01/01/2026' and '28/02/2026'.
        QVERIFY(
            sent.contains(QStringLiteral("AND p.codigo_empresa = 1   AND p.data_recepcao between "
                                         "'01/01/2026' and '28/02/2026'   AND EXISTS")));
    }

    void printedReport()
    {
        auto f = openReceivedProductsForm();
        ui::MessageSink sink;
        setPeriod(f.get(), QDate(2026, 1, 1), QDate(2026, 2, 28));
        const QString pdf = m_dir.filePath(QStringLiteral("printed.pdf"));
        // An earlier test may have printed to the same path, and a leftover file would satisfy the
        // existence check below.
        QFile::remove(pdf);
        f->EdtRecepcao()->SetValue(1);
        clickButton(f.get(), "B_Imprime");
        QVERIFY2(sink.texts().isEmpty(), qPrintable(sink.texts().join('|')));
        QVERIFY(QFile::exists(pdf));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Relação Produtos Recepcionados")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("1 - KORVA ALIMENTOS LTDA")));
        QVERIFY(text.contains(QStringLiteral("01/01/2026 a 28/02/2026")));
        QVERIFY(text.contains(QStringLiteral("1 - FRIGORÍFICO BOM GADO LTDA")));
        QVERIFY(text.contains(QStringLiteral("Total Geral :")));
        QVERIFY(text.contains(QStringLiteral("Pág. 1 de 1")));
        QVERIFY(text.contains(QStringLiteral("KORVA_APP")));

        // Whole period, every kind: grand totals as the database sums them.
        f->EdtRecepcao()->SetValue(0);
        QFile::remove(pdf);
        clickButton(f.get(), "B_Imprime");
        const QString all = pdfText(pdf);
        // The expected total is summed straight from the tables: product items, material items and
        // devolution items. It needs union all, since a plain union would merge equal weights and
        // lower the sum.
        const QString weight = test::psql(QStringLiteral(
            "select to_char(sum(peso), 'FM999G999G990D000') from ("
            " select i.peso from korva_ven.item_recepcao_produto i join korva_ven.recepcao_produto "
            "r"
            "   using (id_recepcao_produto) where r.codigo_empresa = 1"
            "   and r.data_recepcao between '2026-01-01' and '2026-02-28'"
            " union all select i.peso from korva_ven.item_recepcao_material i join "
            "korva_ven.recepcao_produto r"
            "   using (id_recepcao_produto) where r.codigo_empresa = 1"
            "   and r.data_recepcao between '2026-01-01' and '2026-02-28'"
            " union all select i.peso from korva_ven.boletim_ocorrencia_dev_item i"
            "   join korva_ven.boletim_ocorrencia_dev b using (id_boletim_ocorrencia_dev)"
            "   join korva_ven.pedido p using (sequencial_pedido) where p.codigo_empresa = 1"
            "   and b.data between '2026-01-01' and '2026-02-28') s"));
        QString grand;
        for (const QString &line : all.split(QLatin1Char('\n'))) {
            if (line.contains(QStringLiteral("Total Geral :")))
                grand = line;
        }
        // Swaps the two separators, with # holding the place of the comma so that the second
        // replacement cannot catch it: 1,234.568 becomes 1#234.568, then 1#234,568, then
        // 1.234,568.
        QString expected = weight;
        expected.replace(QLatin1Char(','), QLatin1Char('#'))
            .replace(QLatin1Char('.'), QLatin1Char(','))
            .replace(QLatin1Char('#'), QLatin1Char('.'));
        QVERIFY2(grand.contains(expected), qPrintable(grand + " / " + expected));
        for (const char *family : { "10 - BOVINOS", "20 - SUÍNOS", "30 - AVES", "40 - EMBALAGENS" })
            QVERIFY2(all.contains(QString::fromUtf8(family)), family);
        // At least one total line for each of the four families checked above.
        QVERIFY(all.count(QStringLiteral("Total por Família :")) >= 4);
        QVERIFY(all.contains(QStringLiteral("< Todos >")));
    }

    void visualizaOpensPreview()
    {
        auto f = openReceivedProductsForm();
        ui::MessageSink sink;
        setPeriod(f.get(), QDate(2026, 1, 1), QDate(2026, 2, 28));
        bool shown = false;
        // The click below blocks while the preview is open, so the timer is armed beforehand. Its
        // callback notes whether the preview is visible and sets a modal result to close it. With
        // no preview there, shown stays false and the test fails without touching a null pointer.
        QTimer::singleShot(100, [&] {
            shown = F_Preview && F_Preview->isVisible();
            if (F_Preview)
                F_Preview->setModalResult(ui::Form::mrOk);
        });
        clickButton(f.get(), "B_Visualiza");
        QVERIFY(shown);
        // The global pointer must be null again once the preview has closed.
        QVERIFY(!F_Preview);
        QVERIFY(sink.texts().isEmpty());
        QCOMPARE(f->ppReport1()->device(), report::Device::Screen);
    }
};

// The forms are widgets, so this test needs the full application object that QTEST_MAIN creates.
QTEST_MAIN(TestReceivedProducts)
#include "tst_received_products.moc"
