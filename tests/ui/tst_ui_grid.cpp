// Data-aware grid and lookup combo box over queries on the real server.

#include "PgTest.h"
#include "ui/Application.h"
#include "ui/DataControls.h"
#include "ui/Form.h"

#include <QHeaderView>
#include <QJsonDocument>
#include <QScrollBar>
#include <QTest>

using namespace korva;
using namespace korva::ui;

// Builds one form from a JSON definition for each test, opens its queries against tables seeded
// once for the run, and checks that widget, model and query agree. The definition ties the
// components together: a query feeds a data source, which feeds the grid or the combo, and event
// names lead to the slots of this form. Those slots only record calls, so a test can count them.
// Nothing is listed until a test opens the query, and the tables are never written after seeding.
class TT_Grid : public Form
{
    Q_OBJECT
public:
    QList<int> titleClicks;
    int opens = 0;
    int doubleClicks = 0;
public slots:
    // The definition's event strings name these slots, so renaming one needs the same change
    // there.
    void DBGrid1TitleClick(QObject *, int column) { titleClicks << column; }
    void DBGrid1DblClick(QObject *) { ++doubleClicks; }
    void QueryAfterOpen(QObject *) { ++opens; }
};

// Two layers of escaping: the SQL alias arrives as "Dobro" in double quotes, which keeps its
// capital on the server. The grid's entries say DOBRO and marcado, so the hidden column relies on
// a match that ignores case.
static const char *kDefinition
    = "{\"class\":\"TT_Grid\",\"name\":\"F_Grid\",\n"
      "  \"properties\":{\"ClientWidth\":540,\"ClientHeight\":438},\n"
      "  \"components\":[\n"
      "    "
      "{\"class\":\"Query\",\"name\":\"Query\",\"properties\":{\"DatabaseName\":\"Data_Base\",\n"
      "       \"SQL\":[\"select id, nome, id * 2 \\\"Dobro\\\", marcado\",\n"
      "              \"  from tst_ui_grid.itens order by id\"]},\n"
      "     \"events\":{\"AfterOpen\":\"QueryAfterOpen\"}},\n"
      "    "
      "{\"class\":\"DataSource\",\"name\":\"DataSource1\",\"properties\":{\"DataSet\":\"Query\"}},"
      "\n"
      "    "
      "{\"class\":\"DBGrid\",\"name\":\"DBGrid1\",\"properties\":{\"Align\":\"alClient\","
      "\"DataSource\":\"DataSource1\",\n"
      "       \"Columns\":[{\"FieldName\":\"DOBRO\",\"Visible\":false}],\n"
      "       "
      "\"CheckColumns\":[{\"FieldName\":\"marcado\",\"ValueChecked\":\"S\",\"ValueUnchecked\":"
      "\"N\"}]},\n"
      "     "
      "\"events\":{\"OnTitleClick\":\"DBGrid1TitleClick\",\"OnDblClick\":\"DBGrid1DblClick\"}},\n"
      "    "
      "{\"class\":\"Query\",\"name\":\"Q_Empresa\",\"properties\":{\"DatabaseName\":\"Data_Base\","
      "\n"
      "       \"SQL\":[\"select codigo, '(' || codigo || ') ' || nome nome from "
      "tst_ui_grid.empresas\",\n"
      "              \" order by nome\"]}},\n"
      "    "
      "{\"class\":\"DataSource\",\"name\":\"DS_Empresa\",\"properties\":{\"DataSet\":\"Q_Empresa\"}"
      "},\n"
      "    "
      "{\"class\":\"DBLookupComboBox\",\"name\":\"DBLookupComboBox1\",\"properties\":{"
      "\"ListSource\":\"DS_Empresa\",\n"
      "       \"KeyField\":\"CODIGO\",\"ListField\":\"NOME\",\"Width\":325}}\n"
      "  ]}\n";

// The test methods share the seeded tables but no form or query, so they do not depend on each
// other's order.
class TstUiGrid : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::AttachedDatabase> m_db;

private slots:
    void initTestCase()
    {
        // Ids run from 1 without gaps, so in id order zero-based row r holds id r + 1; even ids
        // are 'S', odd ones 'N'. The first drop clears what an interrupted run left behind.
        test::psql(QStringLiteral(
            "drop schema if exists tst_ui_grid cascade; create schema tst_ui_grid;"
            "create table tst_ui_grid.itens (id numeric, nome varchar(40), marcado char(1));"
            "insert into tst_ui_grid.itens select g, 'Item ' || g, case when g % 2 = 0 "
            "then 'S' else 'N' end from generate_series(1, 3000) g;"
            "create table tst_ui_grid.empresas (codigo numeric, nome varchar(40));"
            "insert into tst_ui_grid.empresas values (1, 'Beta'), (3, 'Alfa'), (120, 'Gama');"));
        m_db = std::make_unique<test::AttachedDatabase>();
    }
    void cleanupTestCase()
    {
        // Detached before the drop, which would wait for any lock that a session still held on
        // these tables.
        m_db.reset();
        test::psql(QStringLiteral("drop schema if exists tst_ui_grid cascade"));
    }

    void gridFetchesAsItScrollsAndFollowsTheQuery()
    {
        TT_Grid f;
        // Malformed JSON gives an empty object here rather than an error, so a typo in the
        // definition shows up later, as missing components.
        f.loadDefinition(QJsonDocument::fromJson(kDefinition).object());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        auto *grid = f.component<DBGrid>("DBGrid1");
        auto *q = f.component<db::Query>("Query");
        q->open();
        QCOMPARE(f.opens, 1);
        // The query reports its full count at once, while the model exposes only the rows handed
        // to the view so far.
        QCOMPARE(q->recordCount(), 3000);
        const int first = grid->model()->rowCount();
        QVERIFY2(first > 0 && first < 3000, qPrintable(QString::number(first)));

        // Scrolling to the end brings every row into the view.
        for (int i = 0; i < 100 && grid->model()->rowCount() < 3000; ++i) {
            // Scrolling asks for more rows and the event loop lets them arrive. The limit of 100
            // passes turns a stalled fetch into a failed compare instead of a hang; 30 rows a pass
            // on average are enough.
            grid->scrollToBottom();
            QCoreApplication::processEvents();
        }
        QCOMPARE(grid->model()->rowCount(), 3000);
        QCOMPARE(grid->model()->index(2999, 1).data().toString(), QStringLiteral("Item 3000"));

        // Columns come from the fields; the hidden one stays hidden.
        QCOMPARE(grid->fieldCount(), 4);
        QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("nome"));
        // Hidden columns keep their place: Dobro still counts among the four fields and stays at
        // index 2, which the check after reopening uses directly.
        QVERIFY(grid->isColumnHidden(grid->columnOfField(QStringLiteral("Dobro"))));
        QVERIFY(!grid->isColumnHidden(1));

        // The grid's row is the query's row, both ways.
        grid->setCurrentIndex(grid->model()->index(41, 1));
        // Record numbers start at zero like model rows, so row 41 is record 41 and holds id 42.
        QCOMPARE(q->recNo(), 41);
        QCOMPARE(q->fieldByName(QStringLiteral("id")).asFloat(), 42.0);
        q->setRecNo(9);
        QCOMPARE(grid->currentIndex().row(), 9);
        // The selected index is the column; moving the record from 41 to 9 leaves it at 1.
        QCOMPARE(grid->selectedIndex(), 1);
        grid->setSelectedIndex(3);
        QCOMPARE(grid->selectedIndex(), 3);

        // Reopening starts from the first block and keeps the hidden column.
        q->close();
        QCOMPARE(grid->model()->rowCount(), 0);
        q->open();
        QCOMPARE(f.opens, 2);
        QVERIFY(grid->model()->rowCount() < 3000);
        QVERIFY(grid->isColumnHidden(2));
    }

    void titleClickDoubleClickAndCheckColumn()
    {
        TT_Grid f;
        f.loadDefinition(QJsonDocument::fromJson(kDefinition).object());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        auto *grid = f.component<DBGrid>("DBGrid1");
        auto *q = f.component<db::Query>("Query");
        q->open();

        QHeaderView *header = grid->horizontalHeader();
        // Aims at the middle of the title, away from the section edges, where a press would start
        // a resize.
        const int x = header->sectionViewportPosition(1) + header->sectionSize(1) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        QCOMPARE(f.titleClicks, QList<int> { 1 });

        const QRect cell = grid->visualRect(grid->model()->index(2, 1));
        // A plain click comes first to show that it is not counted: the total after both is 1.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(f.doubleClicks, 1);
        QCOMPARE(q->recNo(), 2);

        // Row 0 (id 1) is 'N'; ticking writes 'S' in memory only.
        const int col = grid->columnOfField(QStringLiteral("MARCADO"));
        const QModelIndex idx = grid->model()->index(0, col);
        QCOMPARE(idx.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(grid->model()->index(1, col).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // The click lands in the middle of the cell, so ticking must work there and not just at
        // its left edge.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(idx).center());
        QCOMPARE(idx.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(q->value(0, col).toString(), QStringLiteral("S"));
        // Reads the table over psql, apart from the query's own rows, to show that the server
        // still has the old value.
        QCOMPARE(test::psql(QStringLiteral("select marcado from tst_ui_grid.itens where id = 1")),
                 QStringLiteral("N"));

        // Cell colours come from the callback.
        grid->setCellStyle([](int row, int, QueryModel::CellStyle &s) {
            if (row == 3)
                s.background = Qt::yellow;
        });
        QCOMPARE(grid->model()->index(3, 1).data(Qt::BackgroundRole).value<QColor>(),
                 QColor(Qt::yellow));
        // An untouched style must give an invalid variant, not a default colour, so that the view
        // paints its normal background.
        QVERIFY(!grid->model()->index(4, 1).data(Qt::BackgroundRole).isValid());
    }

    void columnsFitTitleAndContentUntilTheNextOpen()
    {
        TT_Grid f;
        f.loadDefinition(QJsonDocument::fromJson(kDefinition).object());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        auto *grid = f.component<DBGrid>("DBGrid1");
        auto *q = f.component<db::Query>("Query");
        // Column 2 is now Longo, 200 characters wide. The definition's hidden entry names DOBRO,
        // which this statement lacks, so hiding must follow the field name: by position, Longo
        // would be hidden and its width 0.
        q->setSql({ QStringLiteral("select id \"Recepção Produto\", nome \"Razão Social\","),
                    QStringLiteral("       rpad('COOPERATIVA', 200, ' X') \"Longo\", 'S' marcado"),
                    QStringLiteral("  from tst_ui_grid.itens order by id") });
        q->open();
        QHeaderView *header = grid->horizontalHeader();
        // Titles and cells are measured each in its own font, since the header's may differ from
        // the grid's.
        QFont titleFont = header->font();
        const QFontMetrics titles(titleFont);
        const QFontMetrics cells(grid->font());
        // A title wider than its numbers, a text wider than its title.
        QVERIFY(grid->columnWidth(0)
                >= titles.horizontalAdvance(QStringLiteral("Recepção Produto")));
        QVERIFY(grid->columnWidth(1) >= cells.horizontalAdvance(QStringLiteral("Item 256")));
        QVERIFY(grid->columnWidth(1) >= titles.horizontalAdvance(QStringLiteral("Razão Social")));
        // The upper limit catches a column that is merely made wide, or one sized by its long
        // neighbour.
        QVERIFY(grid->columnWidth(1) < 200);
        // A very long text is capped.
        QCOMPARE(grid->columnWidth(2), grid->maxColumnWidth());
        QVERIFY(grid->maxColumnWidth()
                >= cells.horizontalAdvance(QString(40, QLatin1Char('M'))) / 2);

        // The user's width stays while rows arrive, and goes at the next open.
        const int sized = grid->columnWidth(1);
        // Pressing one pixel inside the right edge grips the resize handle. The drag ends 61
        // pixels further on; the check asks for more than 30, leaving room for style differences.
        QTest::mousePress(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + sized - 1, 5));
        QTest::mouseMove(header->viewport(),
                         QPoint(header->sectionViewportPosition(1) + sized + 60, 5));
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {},
                            QPoint(header->sectionViewportPosition(1) + sized + 60, 5));
        const int widened = grid->columnWidth(1);
        QVERIFY2(widened > sized + 30,
                 qPrintable(QStringLiteral("%1 -> %2").arg(sized).arg(widened)));
        grid->scrollToBottom();
        QCoreApplication::processEvents();
        QVERIFY(grid->model()->rowCount() > 256);
        QCOMPARE(grid->columnWidth(1), widened);
        q->close();
        q->open();
        // The same first rows are measured again, so the fitted width must come back exactly.
        QCOMPARE(grid->columnWidth(1), sized);
    }

    void lookupComboKeyValueMovesTheListQuery()
    {
        TT_Grid f;
        f.loadDefinition(QJsonDocument::fromJson(kDefinition).object());
        auto *combo = f.component<DBLookupComboBox>("DBLookupComboBox1");
        auto *q = f.component<db::Query>("Q_Empresa");
        // The form is never shown here: opening the query alone must fill the list. Ordering by
        // nome takes the composed text, not the bare name, giving (1) Beta, (120) Gama, (3) Alfa.
        q->open();
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(0), QStringLiteral("(1) Beta")); // the statement's order
        QVERIFY(combo->keyValue().isNull());

        combo->setKeyValue(3);
        QCOMPARE(combo->currentText(), QStringLiteral("(3) Alfa"));
        // Key 3 belongs to the third entry, hence record 2; the key is matched by value, not used
        // as a position.
        QCOMPARE(q->recNo(), 2);
        QCOMPARE(combo->keyValue().toDouble(), 3.0);

        // A key the list lacks: nothing shown, the query's row stays.
        combo->setKeyValue(77);
        QCOMPARE(combo->currentIndex(), -1);
        // The rejected 77 is not remembered: the key reads as null, just as before any choice.
        QVERIFY(combo->keyValue().isNull());
        QCOMPARE(q->recNo(), 2);

        // The user's choice moves the query's row.
        combo->setCurrentIndex(1);
        // Setting the index from code does not emit activated in Qt, so the signal is sent by hand
        // to stand for a user's pick.
        emit combo->activated(1);
        QCOMPARE(q->recNo(), 1);
        QCOMPARE(combo->keyValue().toDouble(), 120.0);
    }
};

// Supplies main() with a QApplication, which widgets need, and runs the private slots in order of
// declaration, between initTestCase and cleanupTestCase.
QTEST_MAIN(TstUiGrid)
#include "tst_ui_grid.moc"
