// The two earlier lookup dialogs on the real server, driven like a user.

#include "LookupTest.h"
#include "PgTest.h"
#include "lookup/C_PesquisaGlobal.h"
#include "lookup/C_PesquisaGlobal2.h"
#include "ui/Messages.h"

using namespace korva;

namespace {

const QString kItens
    = QStringLiteral("select codigo \"CODIGO\", descricao \"DESCRICAO\" from tst_lookup_old.itens");
// Built from kItens, which must stay defined above it: constants in one source file are
// initialised in the order of their definitions. Callers set WordSearch to true so that the dialog
// fills in :WordSearch.
const QString kParam = kItens + QStringLiteral(" where upper(descricao) like :WordSearch");

// Reads by row number, leaving the query's current row alone, and returns the values in the order
// the query holds them. That makes it usable for checking a sort.
QStringList column(db::Query *q, int col)
{
    QStringList values;
    for (int r = 0; r < q->recordCount(); ++r)
        values << q->textValue(r, col);
    return values;
}

} // namespace

// The two dialogs are called differently. TF_PesquisaGlobal2 gets statement and options as
// arguments of Open(), while TF_PesquisaGlobal reads them from its own members (Query, WordSearch,
// ResultField) set beforehand. Both forms live through the whole run, so the chosen radio button
// or the results of a confirmed call carry over from one test function to the next.
class TstPesquisaGlobalEarlier : public QObject
{
    Q_OBJECT
    std::unique_ptr<ui::Application> m_app;
    std::unique_ptr<test::AttachedDatabase> m_db;
    std::unique_ptr<TF_PesquisaGlobal2> m_form2;
    std::unique_ptr<TF_PesquisaGlobal> m_form;

private slots:
    // Code 4 has a null description on purpose: a LIKE on null is not true whatever the pattern,
    // so this row drops out of the parameterised searches, even with '%%'.
    void initTestCase()
    {
        test::psql(QStringLiteral(
            "drop schema if exists tst_lookup_old cascade; create schema tst_lookup_old;"
            "create table tst_lookup_old.itens (codigo numeric, descricao varchar(40));"
            "insert into tst_lookup_old.itens values (1, 'Alfa'), (2, 'Beta'), (3, 'Gama'),"
            " (4, null), (5, 'Delta');"));
        m_app = test::makeApplication();
        m_db = std::make_unique<test::AttachedDatabase>();
        m_form2 = std::make_unique<TF_PesquisaGlobal2>();
        m_form = std::make_unique<TF_PesquisaGlobal>();
    }
    // Keeps a step that was not used up from acting on the dialog of the next test function or
    // data row.
    void cleanup() { test::dropPendingSteps(); }
    // The forms are released before the database they query, and the application last; only then
    // is the schema dropped.
    void cleanupTestCase()
    {
        m_form.reset();
        m_form2.reset();
        m_db.reset();
        m_app.reset();
        test::psql(QStringLiteral("drop schema if exists tst_lookup_old cascade"));
    }

    // Operator 1 is "Contendo" here; ROWID is an ordinary column; a single
    // match leaves the dialog open; Enter in the search bar searches.
    void global2SearchesWithoutClosing()
    {
        TF_PesquisaGlobal2 &f = *m_form2;
        test::StatementLog log;
        const QString sql = QStringLiteral("select codigo \"ROWID\", descricao \"DESCRICAO\" "
                                           "from tst_lookup_old.itens order by codigo");
        // Filled in while the dialog is open and compared after Open() has returned.
        QString op;
        QStringList entries;
        bool rowIdShown = false, open = false;
        QWidget *focusAfter = nullptr;
        test::whenShown(&f, [&] {
            op = f.ComboBox2->currentText();
            entries = f.ComboBox1->items();
            rowIdShown = !f.DBGrid1->isColumnHidden(0);
            QCOMPARE(f.focusWidget(), f.Word_Search);
            QTest::keyClicks(f.Word_Search, QStringLiteral("gam"));
            // Moves the focus off the word field, so that Return is tried from another control of
            // the search bar.
            f.ComboBox2->setFocus();
            f.dispatchKey(ui::vk::Return); // in the operator chooser
            // One row is left and the dialog must still be there, unlike TF_PesquisaGlobal5Report,
            // which closes on a single match.
            open = f.isVisible() && f.Query->recordCount() == 1;
            focusAfter = f.focusWidget();
            f.dispatchKey(ui::vk::Return); // in the grid
        });
        // The result is the code of Gama. A numeric column arrives as a double, hence 3.0 and not
        // 3.
        QCOMPARE(f.Open(sql, 1, 2, 1, pgWordSearch), QVariant(3.0));
        QCOMPARE(op, QStringLiteral("Contendo"));
        QCOMPARE(entries, (QStringList { "ROWID", "DESCRICAO" }));
        QVERIFY(rowIdShown);
        QVERIFY(open);
        QCOMPARE(focusAfter, f.DBGrid1);
        // The search on show writes no condition for the empty word, just the two marker comments.
        // The later search puts the word in capitals between percent signs: "gam" becomes '%GAM%'.
        QCOMPARE(log.texts.first(),
                 QStringLiteral("SELECT * FROM (\n") + sql
                     + QStringLiteral("\n)\n/* Clausula WHERE */\n"
                                      "/* Clausula ORDER BY */"));
        QCOMPARE(log.texts.last(),
                 QStringLiteral("SELECT * FROM (\n") + sql
                     + QStringLiteral("\n)\n/* Clausula WHERE */\n"
                                      "WHERE Upper(\"DESCRICAO\") LIKE '%GAM%' \n"
                                      "/* Clausula ORDER BY */"));
    }

    // On show the empty word's pattern is bound: every row whose compared
    // column is not null.
    void globalShowBindsTheEmptyPattern_data()
    {
        // The mode is the number of the radio button, from 1. With a word, the three modes would
        // place the percent signs on both sides, after or before it; with the empty word the last
        // two give the same "%".
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("conteudo") << 1 << "%%";
        QTest::newRow("iniciado") << 2 << "%";
        QTest::newRow("finalizado") << 3 << "%";
    }
    void globalShowBindsTheEmptyPattern()
    {
        QFETCH(int, mode);
        QFETCH(QString, pattern);
        TF_PesquisaGlobal &f = *m_form;
        QList<ui::RadioButton *> radios { f.RadioButton1, f.RadioButton2, f.RadioButton3 };
        // The list is zero-based while the modes start at 1.
        radios[mode - 1]->setChecked(true);
        f.Query->setSqlText(kParam);
        f.WordSearch = true;
        // Left in the field to show that Open() clears it: both the field and the bound pattern
        // must come from the empty word, not from "old".
        f.Word_Search->setText(QStringLiteral("old"));
        QString bound, word;
        int rows = 0;
        test::whenShown(&f, [&] {
            bound = f.Query->paramByName(QStringLiteral("WordSearch")).value().value.toString();
            word = f.Word_Search->text();
            rows = f.Query->recordCount();
            f.B_Cancela->click();
        });
        QVERIFY(f.Open().isNull());
        QCOMPARE(bound, pattern);
        QCOMPARE(word, QString());
        // Four of the five rows; the one with the null description does not match.
        QCOMPARE(rows, 4);
        // The form is shared, so the "contains" mode is put back for the test functions that
        // follow.
        f.RadioButton1->setChecked(true);
    }

    void globalSearchSortAndResults()
    {
        // ResultField and GetResults() count columns from 1: 2 is DESCRICAO, while 0 and 3 are out
        // of range for this two-column statement. clickTitle() and column() count from 0.
        TF_PesquisaGlobal &f = *m_form;
        f.Query->setSqlText(kParam);
        f.WordSearch = true;
        f.ResultField = 2;
        test::StatementLog log;
        QList<QStringList> orders;
        QString firstSort;
        bool escIgnored = false;
        test::whenShown(&f, [&] {
            // The blanks around the letter must be dropped for the search to work: "e" is found in
            // Beta and Delta (codes 2 and 5), but " e " with its blanks in no description.
            QTest::keyClicks(f.Word_Search, QStringLiteral(" e "));
            f.dispatchKey(ui::vk::Escape); // no effect outside the grid
            escIgnored = f.isVisible();
            f.dispatchKey(ui::vk::Return); // searches, then the grid has the focus
            QCOMPARE(f.focusWidget(), f.DBGrid1);
            // Repeated clicks on one title alternate the direction: ascending, descending,
            // ascending. Each order is read right after its click, and the first statement is kept
            // for the text comparison.
            for (int click = 0; click < 3; ++click) {
                f.DBGrid1->clickTitle(0);
                orders << column(f.Query, 0);
                if (click == 0)
                    firstSort = log.last();
            }
            // After the third click the order is 2, 5, so row 1 is code 5, Delta.
            f.Query->setRecNo(1);
            f.dispatchKey(ui::vk::Return);
        });
        QCOMPARE(f.Open(), QVariant(QStringLiteral("Delta")));
        QVERIFY(escIgnored);
        // The bound pattern survives every sort.
        QCOMPARE(orders, (QList<QStringList> { { "2", "5" }, { "5", "2" }, { "2", "5" } }));
        // The placeholder stays in the sorted statement, so its value has to be bound again or
        // kept when the statement is run anew. The two blanks before "where" are part of the
        // expected text.
        QCOMPARE(firstSort,
                 kItens
                     + QStringLiteral("  where upper(descricao) like :WordSearch"
                                      " order by \"CODIGO\" ASC /* ORDER ASC */"));
        QCOMPARE(f.GetResults(1), QVariant(5.0));
        QCOMPARE(f.GetResults(2), QVariant(QStringLiteral("Delta")));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, f.GetResults(3));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, f.GetResults(0));

        // A cancelled call keeps the results of the last confirmed one.
        test::whenShown(&f, [&] { f.B_Cancela->click(); });
        QVERIFY(f.Open().isNull());
        QCOMPARE(f.GetResults(2), QVariant(QStringLiteral("Delta")));
    }

    // A "where" and an "order by" of a sub-select split the statement there;
    // the database refuses it and the previous statement and rows return.
    void globalSortRefusedRestores()
    {
        TF_PesquisaGlobal &f = *m_form;
        ui::MessageSink sink;
        // The sub-select yields codes 2, 5, 3 and then 4 with its null description; the outer LIKE
        // removes 4. The order 2, 5, 3 differs from a sort by code, so a sort that went through
        // would be noticed.
        const QString sql
            = QStringLiteral("select * from (select codigo \"CODIGO\", descricao \"DESCRICAO\" "
                             "from tst_lookup_old.itens where codigo > 1 order by descricao) s "
                             "where upper(\"DESCRICAO\") like :WordSearch");
        f.Query->setSqlText(sql);
        f.WordSearch = true;
        QStringList before, after, statement;
        test::whenShown(&f, [&] {
            before = column(f.Query, 0);
            f.DBGrid1->clickTitle(0);
            after = column(f.Query, 0);
            // Read after the failed sort: the query must hold the caller's statement again, as a
            // single entry, not the split one that the database refused.
            statement = f.Query->sql();
            f.B_Cancela->click();
        });
        QVERIFY(f.Open().isNull());
        QCOMPARE(sink.texts(), QStringList { QStringLiteral("Erro no filtro!") });
        QCOMPARE(sink.entries().first().kind, ui::MessageKind::Error);
        QCOMPARE(before, (QStringList { "2", "5", "3" }));
        QCOMPARE(after, before);
        QCOMPARE(statement, QStringList { sql });
    }

    // A caller's own ORDER BY on the clicked column still sorts (ascending).
    void globalOwnOrderOnClickedColumn()
    {
        // WordSearch is false because this statement has no placeholder; the search bar is hidden
        // in that case, so Escape reaches the grid.
        TF_PesquisaGlobal &f = *m_form;
        f.Query->setSqlText(kItens + QStringLiteral(" order by \"DESCRICAO\""));
        f.WordSearch = false;
        QString statement;
        bool barHidden = false;
        test::whenShown(&f, [&] {
            barHidden = f.Panel1->isHidden();
            f.DBGrid1->clickTitle(1);
            statement = f.Query->sqlText();
            f.dispatchKey(ui::vk::Escape); // in the grid: cancels
        });
        QVERIFY(f.Open().isNull());
        QVERIFY(barHidden);
        // The caller's ORDER BY is replaced, not extended. Although the column was already sorted,
        // the first click gives ASC and not the reverse.
        QCOMPARE(statement,
                 kItens + QStringLiteral("  order by \"DESCRICAO\" ASC /* ORDER ASC */"));
    }
};

QTEST_MAIN(TstPesquisaGlobalEarlier)
#include "tst_pesquisaglobal_earlier.moc"
