// The multi-select lookup dialog on the real server, driven like a user.

#include "LookupTest.h"
#include "PgTest.h"
#include "lookup/C_PesquisaGlobal5Report.h"
#include "ui/Messages.h"

#include <QHeaderView>

using namespace korva;

namespace {

// ORDER BY codigo makes row numbers predictable: rows 0 to 4 hold codes 1 to 5, and with active
// rows only, rows 0, 1 and 2 hold 1, 2 and 4. The literal 0 under "SEL" gives the tick column its
// unticked start value.
const QString kMulti
    = QStringLiteral("select 0 \"SEL\", codigo \"CODIGO\", descricao \"DESCRICAO\", ativo "
                     "from tst_lookup5r.produtos order by codigo");
// Has neither "SEL" nor ativo, so no row can be filtered out as inactive and the five rows stay at
// 0 to 4.
const QString kPlain
    = QStringLiteral("select codigo \"CODIGO\", descricao \"DESCRICAO\" from tst_lookup5r.produtos "
                     "order by codigo");

// Compares with a freshly built object instead of fixed values, so changed defaults need no edit
// here. A new member of TParametrosPesquisa has to be added to the comparison by hand, or a value
// left over in it goes unnoticed.
bool isDefault(const TParametrosPesquisa &p)
{
    const TParametrosPesquisa d;
    return p.Sql == d.Sql && p.ResultField == d.ResultField && p.DefaultField == d.DefaultField
        && p.DefaultOperator == d.DefaultOperator && p.nomeCampoAtivo == d.nomeCampoAtivo
        && p.Style == d.Style && p.utilizaMultiplasSelecao == d.utilizaMultiplasSelecao;
}

} // namespace

// One dialog serves all test functions, as it would in a running program, so state left by one
// call can reach the next. The tests rely on Open() putting parametrosPesquisa back to its
// defaults, which is why they fill it in again before each call. Steps for the open dialog are
// registered with whenShown() before Open(), because Open() returns only once the dialog is
// closed.
class TstPesquisaGlobal5Report : public QObject
{
    Q_OBJECT
    std::unique_ptr<ui::Application> m_app;
    std::unique_ptr<test::AttachedDatabase> m_db;
    std::unique_ptr<TF_PesquisaGlobal5Report> m_form;

    TF_PesquisaGlobal5Report &form() { return *m_form; }

    // Sets the search word too, since the edit field belongs to the shared form and would
    // otherwise keep the text typed in an earlier call. A non-empty leftWord is what the search on
    // show finds waiting.
    void prepareMulti(const QString &leftWord = QString())
    {
        TF_PesquisaGlobal5Report &f = form();
        f.Word_Search->setText(leftWord);
        f.parametrosPesquisa.Sql = kMulti;
        f.parametrosPesquisa.utilizaMultiplasSelecao = true;
        f.parametrosPesquisa.ResultField = 1; // CODIGO, "SEL" being field 0
    }

    // Asks the grid which columns are hidden, not the query which fields it has: for kMulti the
    // query also delivers ativo, but the result is SEL, CODIGO, DESCRICAO.
    QStringList visibleFields()
    {
        QStringList names;
        ui::DBGrid *g = form().cxGrid1;
        for (int c = 0; c < g->fieldCount(); ++c)
            if (!g->isColumnHidden(c))
                names << g->columnFieldName(c);
        return names;
    }

    // Clicks the middle of the row's cell in column 0, where kMulti has "SEL". visualRect()
    // answers in viewport coordinates and item views take their mouse events there, so the click
    // goes to the viewport and not to the grid itself. The dialog must be showing the row.
    void tick(int row)
    {
        ui::DBGrid *g = form().cxGrid1;
        const QModelIndex i = g->model()->index(row, 0);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(i).center());
    }

private slots:
    // The schema is dropped first in case an aborted run left it behind. Codes 1, 2 and 4 are
    // active, 3 and 5 inactive; the row counts and colours below depend on this mix.
    void initTestCase()
    {
        test::psql(QStringLiteral(
            "drop schema if exists tst_lookup5r cascade; create schema tst_lookup5r;"
            "create table tst_lookup5r.produtos (codigo numeric, descricao varchar(40),"
            " ativo numeric, grupo varchar(10), unidade varchar(4));"
            "insert into tst_lookup5r.produtos values (1, 'Alcatra', 1, 'B', 'KG'),"
            " (2, 'Picanha', 1, 'B', 'KG'), (3, 'Costela', 0, 'B', 'KG'),"
            " (4, 'Maminha', 1, 'B', 'KG'), (5, 'Cupim', 0, 'B', 'KG');"));
        m_app = test::makeApplication();
        m_db = std::make_unique<test::AttachedDatabase>();
        m_form = std::make_unique<TF_PesquisaGlobal5Report>();
        QVERIFY(isDefault(m_form->parametrosPesquisa));
    }
    // QtTest calls this after each test function, also after a failed one, so a step left waiting
    // by an early return does not act on the next test's dialog.
    void cleanup() { test::dropPendingSteps(); }
    // Releases in reverse order of creation: the form goes while database and application still
    // exist, and the schema is dropped once the form and the attached database are gone.
    void cleanupTestCase()
    {
        m_form.reset();
        m_db.reset();
        m_app.reset();
        test::psql(QStringLiteral("drop schema if exists tst_lookup5r cascade"));
    }

    // The search on show never closes; a user's search with one row does.
    void singleRowOnShowAndOnUserSearch()
    {
        TF_PesquisaGlobal5Report &f = form();
        prepareMulti(QStringLiteral("alcatra"));
        // Recorded in the step and checked after Open(): a failing QVERIFY inside the lambda would
        // return from the lambda before B_OK is clicked.
        bool stayedOpen = false;
        QStringList shown;
        test::whenShown(&f, [&] {
            stayedOpen = f.isVisible() && f.Query->recordCount() == 1;
            shown = visibleFields();
            f.B_OK->click();
        });
        // With a single row in the result, OK delivers that row without a tick. With three rows
        // and no tick the list is empty, see "none ticked" in ticksAndDoubleClick().
        QCOMPARE(f.Open(), QStringList { "1" }); // never ticked
        QVERIFY(stayedOpen);
        QCOMPARE(shown, (QStringList { "SEL", "CODIGO", "DESCRICAO" }));
        QVERIFY(isDefault(f.parametrosPesquisa));

        prepareMulti(QString());
        test::whenShown(&f, [&] {
            // The field chooser leaves out SEL and ativo, which are there for ticking and
            // filtering.
            QCOMPARE(f.ComboBox1->items(), (QStringList { "CODIGO", "DESCRICAO" }));
            QCOMPARE(f.ComboBox1->currentText(), QStringLiteral("DESCRICAO"));
            QCOMPARE(f.ComboBox2->currentText(), QStringLiteral("Contendo"));
            // Return runs the search, which finds only Picanha; nothing clicks OK, so Open()
            // returning "2" shows that the dialog closed by itself.
            QTest::keyClicks(f.Word_Search, QStringLiteral("picanha"));
            f.dispatchKey(ui::vk::Return);
        });
        QCOMPARE(f.Open(), QStringList { "2" });
        QVERIFY(isDefault(f.parametrosPesquisa));
    }

    void ticksAndDoubleClick()
    {
        TF_PesquisaGlobal5Report &f = form();
        // A null button means that OK follows the ticks directly.
        struct Case
        {
            const char *name;
            QList<int> ticked; // rows ticked by hand first
            ui::SpeedButton *button;
            QStringList expected;
        };
        // Rows count within the active ones: 0, 1, 2 are codes 1, 2, 4. For "invert", ticking row
        // 0 marks code 1, and the inversion leaves 2 and 4.
        const QList<Case> cases {
            { "none ticked", {}, nullptr, {} },
            { "all", {}, f.b_SelecionarTodos, { "1", "2", "4" } },
            { "invert", { 0 }, f.b_InverterSelecao, { "2", "4" } },
            { "clear", { 1, 2 }, f.b_DesmarcarTodos, {} },
        };
        for (const Case &c : cases) {
            prepareMulti();
            test::whenShown(&f, [&] {
                QCOMPARE(f.Query->recordCount(), 3); // active rows only
                for (int row : c.ticked)
                    tick(row);
                // Puts the current row on the last one before the button acts on the whole result,
                // so a button that left the position elsewhere would show up in the check after
                // it.
                f.Query->setRecNo(2);
                if (c.button)
                    c.button->click();
                QCOMPARE(f.Query->recNo(), 2); // the current row stays
                f.B_OK->click();
            });
            // Compared as an optional, because an empty list (confirmed with nothing ticked) and
            // nullopt (cancelled) are different answers.
            QCOMPARE(f.Open(), std::optional<QStringList>(c.expected));
        }

        // A double-click adds its row to the ticked ones and confirms.
        prepareMulti();
        // Row 2, column 2 is the description of code 4, outside the tick column. It is returned
        // beside code 1, ticked in row 0, although its own tick was not set by hand.
        test::whenShown(&f, [&] {
            tick(0);
            ui::DBGrid *g = f.cxGrid1;
            const QRect cell = g->visualRect(g->model()->index(2, 2));
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        });
        QCOMPARE(f.Open(), (QStringList { "1", "4" }));
        QCOMPARE(test::psql(QStringLiteral("select count(*) from tst_lookup5r.produtos")),
                 QStringLiteral("5"));
    }

    // Follows the two check boxes through four states: active only on show (3 rows), both (5),
    // inactive only (2), and the refused attempt to clear the last box, which keeps the 2 rows.
    void activeFilter()
    {
        TF_PesquisaGlobal5Report &f = form();
        ui::MessageSink sink;
        test::StatementLog log;
        prepareMulti();
        QList<int> rows;
        QString both, inactive;
        QColor red, black, current;
        test::whenShown(&f, [&] {
            QVERIFY(!f.pnlAtivo->isHidden());
            rows << f.Query->recordCount();
            QTest::mouseClick(f.chkInativos, Qt::LeftButton);
            rows << f.Query->recordCount();
            both = log.last();
            // Row 0 becomes the current row, which has its own text colour (white). Rows 1 and 2
            // then show the ordinary colours: code 2 is active and black, code 3 inactive and red.
            f.Query->setRecNo(0);
            QAbstractItemModel *m = f.cxGrid1->model();
            current = m->index(0, 1).data(Qt::ForegroundRole).value<QColor>();
            red = m->index(2, 1).data(Qt::ForegroundRole).value<QColor>();
            black = m->index(1, 1).data(Qt::ForegroundRole).value<QColor>();
            QTest::mouseClick(f.chkAtivos, Qt::LeftButton);
            rows << f.Query->recordCount();
            inactive = log.last();
            QTest::mouseClick(f.chkInativos, Qt::LeftButton); // none ticked: refused
            rows << f.Query->recordCount();
            f.dispatchKey(ui::vk::Escape);
        });
        QCOMPARE(f.Open(), std::nullopt);
        QCOMPARE(rows, (QList<int> { 3, 5, 2, 2 }));
        // The empty word still gives a condition, LIKE '%%'. With both boxes ticked nothing
        // follows this text; with inactive only, the ATIVO condition is appended after the ORDER
        // BY comment. Spaces and line breaks count in the comparison.
        const QString head = QStringLiteral("SELECT T.*  FROM (\n") + kMulti
            + QStringLiteral("\n) T \n/* Clausula WHERE */\n"
                             "WHERE Upper(\"DESCRICAO\") LIKE '%%' \n"
                             "/* Clausula ORDER BY */\n");
        QCOMPARE(both, head);
        QCOMPARE(inactive, head + QStringLiteral(" AND ATIVO = 0 "));
        QCOMPARE(sink.texts(),
                 QStringList {
                     QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !") });
        QCOMPARE(current, QColor(Qt::white));
        QCOMPARE(red, QColor(Qt::red));
        QCOMPARE(black, QColor(Qt::black));
        QVERIFY(isDefault(f.parametrosPesquisa));
    }

    // Without multiple selection: the current row's value, one empty string
    // on an empty result, no list on cancel.
    void singleSelectionResults()
    {
        TF_PesquisaGlobal5Report &f = form();
        f.parametrosPesquisa.Sql = kPlain;
        f.parametrosPesquisa.DefaultField = 1;
        f.Word_Search->setText(QString());
        // Starts as true so that the check below also fails if the step did not run.
        bool filterShown = true;
        test::whenShown(&f, [&] {
            filterShown = !f.pnlAtivo->isHidden() || !f.pnlMultiplasSelecao->isHidden();
            // Return confirms when the grid is active but searches from the word field, hence the
            // change of focus. Row 3 is code 4 here, since kPlain has no active filter.
            f.setActiveControl(f.cxGrid1);
            f.Query->setRecNo(3);
            f.dispatchKey(ui::vk::Return);
        });
        QCOMPARE(f.Open(), QStringList { "4" });
        QVERIFY(!filterShown);

        f.parametrosPesquisa.Sql = kPlain;
        // The first Return searches and finds nothing, which leaves the dialog open; the second
        // confirms the empty result.
        test::whenShown(&f, [&] {
            QTest::keyClicks(f.Word_Search, QStringLiteral("zzz"));
            f.dispatchKey(ui::vk::Return);
            f.dispatchKey(ui::vk::Return); // OK in the grid
        });
        QCOMPARE(f.Open(), QStringList { QString() });

        f.parametrosPesquisa.Sql = kPlain;
        f.parametrosPesquisa.utilizaMultiplasSelecao = true;
        test::whenShown(&f, [&] { f.B_Cancela->click(); });
        QCOMPARE(f.Open(), std::nullopt);
        QVERIFY(isDefault(f.parametrosPesquisa));
    }

    // Surplus columns of an earlier call are hidden and come back later.
    void fewerThenMoreColumns()
    {
        TF_PesquisaGlobal5Report &f = form();
        const QString wide
            = QStringLiteral("select codigo \"CODIGO\", descricao \"DESCRICAO\", grupo \"GRUPO\", "
                             "unidade \"UNIDADE\", ativo from tst_lookup5r.produtos");
        // The narrow call sits between two wide ones: the second call shows that GRUPO and UNIDADE
        // disappear, the third that they return. ativo is selected by the wide statement but is
        // not expected among the visible columns.
        const QList<QPair<QString, QStringList>> calls {
            { wide, { "CODIGO", "DESCRICAO", "GRUPO", "UNIDADE" } },
            { kPlain, { "CODIGO", "DESCRICAO" } },
            { wide, { "CODIGO", "DESCRICAO", "GRUPO", "UNIDADE" } },
        };
        for (const auto &call : calls) {
            f.Word_Search->setText(QString());
            f.parametrosPesquisa.Sql = call.first;
            QStringList shown;
            // Fixed is neither of the two expected modes, so a step that did not run cannot pass.
            // Four visible columns give Interactive, two give Stretch.
            QHeaderView::ResizeMode mode = QHeaderView::Fixed;
            test::whenShown(&f, [&] {
                shown = visibleFields();
                mode = f.cxGrid1->horizontalHeader()->sectionResizeMode(0);
                f.B_Cancela->click();
            });
            QCOMPARE(f.Open(), std::nullopt);
            QCOMPARE(shown, call.second);
            QCOMPARE(mode,
                     call.second.size() > 3 ? QHeaderView::Interactive : QHeaderView::Stretch);
        }
    }

    void failuresReturnNoList()
    {
        // No step is registered, because in both calls Open() is expected to return without
        // waiting for a user. The parameters must be back at their defaults after a failure as
        // well.
        TF_PesquisaGlobal5Report &f = form();
        test::ErrorLog errors;
        f.parametrosPesquisa.Sql = QStringLiteral("select nada from tst_lookup5r.nenhuma");
        f.parametrosPesquisa.utilizaMultiplasSelecao = true;
        QCOMPARE(f.Open(), std::nullopt);
        QVERIFY(isDefault(f.parametrosPesquisa));

        QStringList columns;
        // arg() replaces both %1 in the pattern, so i = 10 gives 10 "C10". The loop makes eleven
        // constant columns, which need no table.
        for (int i = 0; i < 11; ++i)
            columns << QStringLiteral("%1 \"C%1\"").arg(i);
        f.parametrosPesquisa.Sql = QStringLiteral("select ") + columns.join(QLatin1Char(','));
        QCOMPARE(f.Open(), std::nullopt);
        QVERIFY(!f.isVisible());
        // One message from each of the two failed calls.
        QCOMPARE(errors.messages.size(), 2);
        QVERIFY(isDefault(f.parametrosPesquisa));
    }
};

QTEST_MAIN(TstPesquisaGlobal5Report)
#include "tst_pesquisaglobal5report.moc"
