// The single-select lookup dialog on the real server, driven like a user.

#include "LookupTest.h"
#include "PgTest.h"
#include "lookup/C_PesquisaGlobal5.h"

#include "ui/Language.h"

#include <QHeaderView>
#include <QScopeGuard>
#include <QScrollBar>

using namespace korva;

namespace {

// The quoted aliases keep their upper case on the server, and the tests expect them as field names
// and column titles. Counted from 1, as Open() does, ID is field 1, NOME 2 and NASC 3.
const QString kPessoas = QStringLiteral(
    "select id \"ID\", nome \"NOME\", nascimento \"NASC\" from tst_lookup5.pessoas");

} // namespace

// One dialog object serves all test functions, so what a test leaves in its controls is still
// there for the next. Open() blocks until the dialog closes, so a test first queues its steps with
// whenShown(). The steps store what they see in local variables, and most checks follow once
// Open() has returned.
class TstPesquisaGlobal5 : public QObject
{
    Q_OBJECT
    std::unique_ptr<ui::Application> m_app;
    std::unique_ptr<test::AttachedDatabase> m_db;
    std::unique_ptr<TF_PesquisaGlobal5> m_form;

    TF_PesquisaGlobal5 &form() { return *m_form; }

    // Types the word into the box as the user would (replacing the selection).
    void typeWord(const QString &word)
    {
        // The word box must have the focus already. A failed check returns from this helper only,
        // so the caller's steps go on until whenShown() cancels the dialog.
        TF_PesquisaGlobal5 &f = form();
        QCOMPARE(f.focusWidget(), f.Word_Search);
        f.Word_Search->selectAll();
        // keyClicks() sends nothing for an empty word, which would leave the old text in place, so
        // the selection is deleted with a key instead.
        if (word.isEmpty())
            QTest::keyClick(f.Word_Search, Qt::Key_Delete);
        else
            QTest::keyClicks(f.Word_Search, word);
        QCOMPARE(f.Word_Search->text(), word);
    }

private slots:
    void initTestCase()
    {
        // Rows 3 and 5 to 7 carry characters with a meaning in SQL or LIKE: an apostrophe, a
        // percent sign, an underscore and a backslash. Row 8 has no name, so no LIKE on NOME can
        // match it. "Souza" occurs twice, in rows 1 and 4.
        test::psql(QStringLiteral(
            "drop schema if exists tst_lookup5 cascade; create schema tst_lookup5;"
            "create table tst_lookup5.pessoas (id numeric, nome varchar(40), nascimento date);"
            "insert into tst_lookup5.pessoas values"
            " (1, 'Ana Souza', '1990-01-05'), (2, 'Bruno Lima', '1985-03-10'),"
            " (3, 'Carla D''Avila', '1979-07-21'), (4, 'Daniel Souza', '1970-02-02'),"
            " (5, 'Eva 50% Silva', '1992-12-12'), (6, 'Fabio_X', '1988-08-08'),"
            " (7, 'Back\\slash', '1999-09-09'), (8, null, '2000-01-01');"));
        m_app = test::makeApplication();
        m_db = std::make_unique<test::AttachedDatabase>();
        m_form = std::make_unique<TF_PesquisaGlobal5>();
    }
    // Steps that never ran, and the 20-second timers of steps that did, hold references or
    // pointers from a finished test. Dropping them after each function and data row keeps them
    // from firing into a later dialog.
    void cleanup() { test::dropPendingSteps(); }
    void cleanupTestCase()
    {
        // Released in the reverse order of initTestCase(): the dialog before the database and the
        // application object it was created under. The schema is dropped last.
        m_form.reset();
        m_db.reset();
        m_app.reset();
        test::psql(QStringLiteral("drop schema if exists tst_lookup5 cascade"));
    }

    // Qt Test runs the slots in the order of their declaration, so this one must stay ahead of the
    // tests that call Open(); afterwards the query has a statement and the word box a text.
    void layoutAtCreation()
    {
        TF_PesquisaGlobal5 &f = form();
        QCOMPARE(f.caption(), QStringLiteral("Pesquisa "));
        QCOMPARE(f.ComboBox2->items(),
                 (QStringList { "Iniciado", "Finalizado", "Contendo", "=", "<", "<=", ">",
                                ">=", "<>" }));
        QVERIFY(f.RadioMaiuscula->isChecked());
        QVERIFY(!f.B_Localiza->isEnabled());
        QVERIFY(f.B_Tabela->isHidden());
        QVERIFY(f.Query->sql().isEmpty());
    }

    // The trailing blank in each expected text is part of the predicate and shows up again in the
    // full statements checked further down.
    void predicado_data()
    {
        QTest::addColumn<QString>("operador");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("expected");
        QTest::newRow("contendo") << "Contendo"
                                  << "ab"
                                  << "LIKE '%ab%' ";
        QTest::newRow("iniciado") << "Iniciado"
                                  << "ab"
                                  << "LIKE 'ab%' ";
        QTest::newRow("finalizado") << "Finalizado"
                                    << "ab"
                                    << "LIKE '%ab' ";
        QTest::newRow("equal") << "="
                               << "ab"
                               << "= 'ab' ";
        QTest::newRow("not equal") << "<>"
                                   << "ab"
                                   << "<> 'ab' ";
        // Blanks, tabs and line ends go from both ends before the value is quoted, leaving just
        // 10.
        QTest::newRow("trimmed") << "<="
                                 << " \t10\r\n "
                                 << "<= '10' ";
        // Every apostrophe is doubled on its own, even where two already stand together: one
        // becomes two, and the pair becomes four.
        QTest::newRow("quotes doubled") << "="
                                        << "O'Hara'' x"
                                        << "= 'O''Hara'''' x' ";
        // The percent sign and underscore of the word are not escaped, so they work as wildcards.
        // With the two signs that "Contendo" adds, 5_% becomes %5_%%.
        QTest::newRow("wildcards kept") << "Contendo"
                                        << "5_%"
                                        << "LIKE '%5_%%' ";
        // An empty word leaves the bare pattern %, which matches any value except null.
        QTest::newRow("empty") << "Iniciado"
                               << ""
                               << "LIKE '%' ";
    }
    void predicado()
    {
        QFETCH(QString, operador);
        QFETCH(QString, valor);
        QFETCH(QString, expected);
        QCOMPARE(TF_PesquisaGlobal5::Predicado(operador, valor), expected);
    }

    // One search per row; exactly one match closes the dialog with its value.
    void search_data()
    {
        QTest::addColumn<QString>("word");
        // The numbers count the entries of ComboBox2 from 1: 1 is "Iniciado" and 3 is "Contendo".
        QTest::addColumn<int>("op"); // DefaultOperator, 1-based
        QTest::addColumn<int>("key"); // how the search starts
        QTest::addColumn<QVariant>("result");
        // The value -1 means that the dialog closed by itself, so the steps never counted the
        // rows.
        QTest::addColumn<int>("rows"); // rows left in the grid when it stays open
        const int enter = ui::vk::Return, f3 = ui::vk::F3;
        // The ids are numeric on the server and come back as doubles, hence 3.0 and not 3.
        QTest::newRow("one row") << "carla" << 3 << enter << QVariant(3.0) << -1;
        QTest::newRow("apostrophe") << "D'Avila" << 3 << enter << QVariant(3.0) << -1;
        // The word is put in upper case and searched as ANA%SOUZA%. Daniel Souza also ends in
        // Souza but does not begin with ANA, so only row 1 is left.
        QTest::newRow("percent wildcard") << "ana%souza" << 1 << enter << QVariant(1.0) << -1;
        QTest::newRow("underscore wildcard") << "_abio" << 1 << f3 << QVariant(6.0) << -1;
        // A backslash is by default the escape character of LIKE, and K\S would then match only
        // KS. Finding row 7 shows that it is searched as a plain character.
        QTest::newRow("backslash literal") << "k\\s" << 3 << enter << QVariant(7.0) << -1;
        QTest::newRow("two rows") << "souza" << 3 << enter << QVariant() << 2;
        // With its apostrophes doubled the whole word is a single literal that no name contains.
        // If the literal ended at the first apostrophe, LIKE '%X' would match Fabio_X and the
        // dialog would return 6.
        QTest::newRow("quote cannot widen the filter")
            << "x' or 'a' = 'a" << 3 << enter << QVariant() << 0;
        // The word repeats the marker text by which the search finds its place in the statement.
        // It must stay inside the literal and give zero rows, not a damaged statement.
        QTest::newRow("markers in the word")
            << "/* Clausula ORDER BY */ --" << 3 << enter << QVariant() << 0;
        // A colon before a name looks like a query parameter; inside the literal it has to stay
        // text.
        QTest::newRow("colon is no parameter") << "a:nome" << 3 << enter << QVariant() << 0;
        QTest::newRow("none") << "zzz" << 3 << f3 << QVariant() << 0;
        // The pattern becomes %%, which matches every name but not the null one: 8 rows less 1
        // makes 7.
        QTest::newRow("empty word") << "" << 3 << f3 << QVariant() << 7;
    }
    void search()
    {
        QFETCH(QString, word);
        QFETCH(int, op);
        QFETCH(int, key);
        QFETCH(QVariant, result);
        QFETCH(int, rows);
        TF_PesquisaGlobal5 &f = form();
        int leftRows = -1, current = -1;
        QString currentId;
        test::whenShown(&f, [&] {
            typeWord(word);
            f.dispatchKey(key);
            // Exactly one match closes the dialog within dispatchKey(), so leftRows keeps its -1
            // and the row for that case expects the same.
            if (!f.isVisible())
                return;
            leftRows = f.Query->recordCount();
            current = f.Query->recNo();
            if (current >= 0)
                currentId = f.Query->fieldByName(QStringLiteral("ID")).asString();
            // If this check fails, the lambda returns before Escape is sent, and whenShown()
            // closes the dialog.
            QCOMPARE(f.DBGrid1->model()->rowCount(), leftRows);
            f.dispatchKey(ui::vk::Escape);
        });
        // The numbers are the result field (ID), the field to search (NOME) and the operator, all
        // counted from 1. The empty last argument asks for no initial sort.
        const QVariant value = f.Open(kPessoas, 1, 2, op, pgWordSearch, QString());
        QCOMPARE(value, result);
        QCOMPARE(leftRows, rows);
        if (rows > 1) {
            QCOMPARE(current, 0);
            QVERIFY(!currentId.isEmpty());
        }
        // Open() leaves the query closed whichever way the dialog ended, so rows have to be read
        // by the steps while it is still open.
        QVERIFY(!f.Query->isActive());
    }

    // Alt+M/N/I choose the case option and the user types on in the word
    // box; the grid's columns show their titles and names whole.
    void caseShortcutsKeepTheWordBoxAndColumnsFit()
    {
        TF_PesquisaGlobal5 &f = form();
        QStringList focusAfter;
        bool chosen[3] = {};
        int titleWidth = 0, nameWidth = 0, idWidth = 0, nameNeed = 0, titleNeed = 0;
        test::whenShown(&f, [&] {
            // Shortcuts and QApplication::focusWidget() work only in the active window, so the
            // keys must wait for the activation.
            f.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&f));
            // Alt+M comes last so that the shared dialog is left with RadioMaiuscula checked,
            // which the later searches rely on for their Upper() statements.
            const QList<std::pair<Qt::Key, ui::RadioButton *>> keys {
                { Qt::Key_N, f.RadioMinuscula },
                { Qt::Key_I, f.RadioIdentico },
                { Qt::Key_M, f.RadioMaiuscula }
            };
            int i = 0;
            for (const auto &[key, radio] : keys) {
                // The key goes to whatever has the focus now, so a shortcut that moved it away
                // from the word box would also affect the next round.
                QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
                chosen[i++] = radio->isChecked();
                focusAfter << (QApplication::focusWidget()
                                   ? QApplication::focusWidget()->objectName()
                                   : QString());
            }
            const QFontMetrics titles(f.DBGrid1->horizontalHeader()->font());
            const QFontMetrics cells(f.DBGrid1->font());
            titleNeed = titles.horizontalAdvance(QStringLiteral("Nome Completo"));
            nameNeed = cells.horizontalAdvance(QStringLiteral("Daniel Souza"));
            idWidth = f.DBGrid1->columnWidth(0);
            nameWidth = f.DBGrid1->columnWidth(1);
            titleWidth = titles.horizontalAdvance(QStringLiteral("Código da Pessoa"));
            f.B_Cancela->click();
        });
        f.Open(QStringLiteral("select id \"Código da Pessoa\", nome \"Nome Completo\" "
                              "from tst_lookup5.pessoas order by id"),
               1, 2, 3, pgWordSearch, QString());
        QCOMPARE(focusAfter, (QStringList { "Word_Search", "Word_Search", "Word_Search" }));
        QVERIFY(chosen[0] && chosen[1] && chosen[2]);
        // The ids are single digits, so the long title decides the width this column needs. The
        // second column must hold the wider of its title and the sample name.
        QVERIFY2(idWidth >= titleWidth,
                 qPrintable(QStringLiteral("%1 < %2").arg(idWidth).arg(titleWidth)));
        QVERIFY(nameWidth >= qMax(nameNeed, titleNeed));
    }

    // The statement keeps the caller's text between the markers; search and
    // sort edit only their own lines, and each keeps the other.
    void statementTextForSearchAndSort()
    {
        TF_PesquisaGlobal5 &f = form();
        test::StatementLog log;
        QStringList sent;
        QStringList order;
        test::whenShown(&f, [&] {
            typeWord(QStringLiteral("souza"));
            f.dispatchKey(ui::vk::Return);
            // The log is read straight after each action, since last() gives only the latest
            // statement.
            sent << log.last();
            // clickTitle() counts columns from 0, unlike the field numbers passed to Open().
            f.DBGrid1->clickTitle(2); // NASC
            sent << log.last();
            for (int r = 0; r < f.Query->recordCount(); ++r)
                order << f.Query->textValue(r, 0);
            // A search moves the focus to the grid, and typeWord() insists on the word box.
            f.setActiveControl(f.Word_Search);
            typeWord(QStringLiteral("a"));
            f.dispatchKey(ui::vk::Return);
            sent << log.last();
            f.dispatchKey(ui::vk::Escape);
        });
        f.Open(kPessoas, 1, 2, 3, pgWordSearch, QString());
        const QString head = QStringLiteral("SELECT * FROM (\n") + kPessoas
            + QStringLiteral("\n)\n/* Clausula WHERE */\n");
        // Opening sends the statement with both markers but neither clause. The search later adds
        // its line below the WHERE marker, and the sort adds its own below the ORDER BY marker.
        QCOMPARE(log.texts.first(), head + QStringLiteral("/* Clausula ORDER BY */"));
        QCOMPARE(sent.value(0),
                 head
                     + QStringLiteral("WHERE Upper(\"NOME\") LIKE '%SOUZA%' \n"
                                      "/* Clausula ORDER BY */"));
        QCOMPARE(sent.value(1),
                 head
                     + QStringLiteral("WHERE Upper(\"NOME\") LIKE '%SOUZA%' \n"
                                      "/* Clausula ORDER BY */\n"
                                      "ORDER BY \"NASC\""));
        // Sorted by birth date, Daniel Souza (id 4, 1970) comes before Ana Souza (id 1, 1990), so
        // the new order reaches the rows and not just the text.
        QCOMPARE(order, (QStringList { "4", "1" }));
        QCOMPARE(sent.value(2),
                 head
                     + QStringLiteral("WHERE Upper(\"NOME\") LIKE '%A%' \n"
                                      "/* Clausula ORDER BY */\n"
                                      "ORDER BY \"NASC\""));

        // The next call starts unfiltered (the old word stays in the box) and
        // an order field gives the first sort; names are quoted, quotes doubled.
        log.texts.clear();
        QString word;
        test::whenShown(&f, [&] {
            word = f.Word_Search->text();
            QVERIFY(f.B_Localiza->isEnabled());
            f.dispatchKey(ui::vk::Escape);
        });
        // In SQL a quote inside a quoted name is written twice, so this column is really called
        // a"b.
        const QString odd = QStringLiteral("select id \"a\"\"b\" from tst_lookup5.pessoas");
        // The order field is passed as a plain name with blanks around it. It is trimmed, its
        // inner quote doubled and the whole put in quotes: "a""b".
        QVERIFY(f.Open(odd, 1, 1, 1, pgWordSearch, QStringLiteral(" a\"b ")).isNull());
        QCOMPARE(word, QStringLiteral("a"));
        // Comparing the entire list also proves that just one statement was sent: the first sort
        // is part of the opening statement, and the word left in the box is not searched.
        QCOMPARE(log.texts,
                 QStringList { QStringLiteral("SELECT * FROM (\n") + odd
                               + QStringLiteral("\n)\n/* Clausula WHERE */\n"
                                                "/* Clausula ORDER BY */\n"
                                                "ORDER BY \"a\"\"b\"") });
    }

    void rowIdHiddenButCounted()
    {
        TF_PesquisaGlobal5 &f = form();
        const QString sql = QStringLiteral("select id \"ROWID\", nome \"NOME\", id * 10 \"DEZ\" "
                                           "from tst_lookup5.pessoas");
        QStringList entries;
        QString chosen;
        bool hidden = false;
        test::whenShown(&f, [&] {
            // The entries are read while the dialog is open; they leave out ROWID although it is
            // the first field of the statement.
            entries = f.ComboBox1->items();
            chosen = f.ComboBox1->currentText();
            hidden = f.DBGrid1->isColumnHidden(0) && !f.DBGrid1->isColumnHidden(1);
            typeWord(QStringLiteral("carla"));
            f.dispatchKey(ui::vk::Return);
        });
        // Field numbers count the hidden column: ROWID is 1, NOME 2 and DEZ 3. Carla has id 3, so
        // field 3 returns 3 * 10 = 30. If ROWID were skipped, there would be no third field.
        QCOMPARE(f.Open(sql, 3, 2, 3, pgWordSearch, QString()), QVariant(30.0));
        QCOMPARE(entries, (QStringList { "NOME", "DEZ" }));
        QCOMPARE(chosen, QStringLiteral("NOME"));
        QVERIFY(hidden);

        // DefaultField on the ROWID column preselects nothing.
        int index = 0;
        test::whenShown(&f, [&] {
            index = f.ComboBox1->currentIndex();
            f.dispatchKey(ui::vk::Escape);
        });
        QVERIFY(f.Open(sql, 1, 1, 3, pgWordSearch, QString()).isNull());
        QCOMPARE(index, -1);
    }

    void okOnEmptyResultAndCancel()
    {
        TF_PesquisaGlobal5 &f = form();
        test::whenShown(&f, [&] {
            typeWord(QStringLiteral("zzz"));
            // Nothing matches, so the dialog stays open with the focus in the grid, and the same
            // key now confirms instead of searching.
            f.dispatchKey(ui::vk::Return);
            QCOMPARE(f.focusWidget(), f.DBGrid1);
            f.dispatchKey(ui::vk::Return); // OK in the grid
        });
        QVERIFY(f.Open(kPessoas, 1, 2, 3, pgWordSearch, QString()).isNull());
        // A null value alone does not tell a cancelled dialog from one confirmed without a current
        // row; result() does.
        QCOMPARE(f.result(), int(ui::Form::mrOk));

        // Cancel returns null even with a current row.
        test::whenShown(&f, [&] { f.B_Cancela->click(); });
        QVERIFY(f.Open(kPessoas, 1, 2, 3, pgWordSearch, QString()).isNull());
    }

    void singleModePicksWithEnter()
    {
        TF_PesquisaGlobal5 &f = form();
        bool barHidden = false;
        QString statementAfterF3;
        test::whenShown(&f, [&] {
            barHidden = f.Panel1->isHidden() && f.B_Localiza->isHidden();
            QCOMPARE(f.focusWidget(), f.DBGrid1);
            // F3 must leave the statement as it was, which the text taken on the next line is
            // compared with.
            f.dispatchKey(ui::vk::F3); // no search in single mode
            statementAfterF3 = f.Query->sql().join(QLatin1Char('|'));
            f.dispatchKey(ui::vk::Down);
            f.dispatchKey(ui::vk::Return);
        });
        // The sort is part of the caller's own statement, so that one step down from the first row
        // surely lands on id 2, Bruno Lima.
        const QString sql = kPessoas + QStringLiteral(" order by id");
        // The result is field 2, the name, so it comes back as text. Single mode has no search
        // bar, and the default field and operator are passed as 0.
        QCOMPARE(f.Open(sql, 2, 0, 0, pgSingle, QString()), QVariant(QStringLiteral("Bruno Lima")));
        QVERIFY(barHidden);
        QCOMPARE(statementAfterF3,
                 QStringLiteral("SELECT * FROM (|") + sql
                     + QStringLiteral("|)|/* Clausula WHERE */|"
                                      "/* Clausula ORDER BY */"));
        QCOMPARE(f.tag(), 0);
    }

    void failingSearchReportsAndStaysOpen()
    {
        TF_PesquisaGlobal5 &f = form();
        // Replaces, until the end of this function, the handler from makeApplication(), which
        // would fail the test on the expected error.
        test::ErrorLog errors;
        bool open = false;
        int rows = -1;
        QString statement, emptyText;
        QStringList titles;
        test::whenShown(&f, [&] {
            f.ComboBox1->setCurrentIndex(2); // NASC, a date
            f.ComboBox2->setCurrentIndex(4); // "<"
            // With this option the column is compared as it is, without Upper(). The server then
            // has to read 'abc' as a date and rejects the statement.
            f.RadioIdentico->setChecked(true);
            typeWord(QStringLiteral("abc"));
            f.dispatchKey(ui::vk::Return);
            open = f.isVisible();
            rows = f.DBGrid1->model()->rowCount();
            statement = f.Query->sqlText();
            // The titles stay to sort by; no result, so no "no records" text.
            for (int c = 0; c < f.DBGrid1->model()->columnCount(); ++c)
                titles << f.DBGrid1->model()->headerData(c, Qt::Horizontal).toString();
            emptyText = f.DBGrid1->emptyText();
            // The wait cursor has to be gone after a failed search too, or it would stay on for
            // the whole application.
            QVERIFY(!QApplication::overrideCursor());
            f.dispatchKey(ui::vk::Escape);
        });
        QVERIFY(f.Open(kPessoas, 1, 2, 3, pgWordSearch, QString()).isNull());
        // Puts the shared dialog back to the case option that the other searches expect.
        f.RadioMaiuscula->setChecked(true);
        QVERIFY(open);
        // The error goes once to the application's handler, while Open() itself returns normally
        // after Escape. An error in the opening statement is thrown to the caller instead.
        QCOMPARE(errors.messages.size(), 1);
        QCOMPARE(rows, 0);
        QVERIFY(statement.contains(QLatin1String("WHERE \"NASC\" < 'abc' ")));
        QCOMPARE(titles, (QStringList { "ID", "NOME", "NASC" }));
        QVERIFY(emptyText.isEmpty());
    }

    // A search that finds nothing says so in the grid, in the user's language.
    void emptyResultSaysSo_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("Portuguese") << 1 << "Nenhum registro encontrado";
        QTest::newRow("Spanish") << 2 << "Ningún registro encontrado";
        QTest::newRow("English") << 3 << "No records found";
    }
    void emptyResultSaysSo()
    {
        QFETCH(int, language);
        QFETCH(QString, text);
        TF_PesquisaGlobal5 &f = form();
        ui::LanguageDispatcher *languages = ui::LanguageDispatcher::main();
        const int before = languages->activeLanguage();
        // The dialog was created long before this change of language, so its text must follow the
        // language active at run time.
        languages->setActiveLanguage(language);
        // A failed check returns early from the function; the guard restores the language even
        // then.
        auto restore = qScopeGuard([&] { languages->setActiveLanguage(before); });
        QString withRows, withoutRows;
        QStringList titles;
        test::whenShown(&f, [&] {
            withRows = f.DBGrid1->emptyText();
            typeWord(QStringLiteral("zzz"));
            f.dispatchKey(ui::vk::Return);
            withoutRows = f.DBGrid1->emptyText();
            for (int c = 0; c < f.DBGrid1->model()->columnCount(); ++c)
                titles << f.DBGrid1->model()->headerData(c, Qt::Horizontal).toString();
            f.dispatchKey(ui::vk::Escape);
        });
        f.Open(kPessoas, 1, 2, 3, pgWordSearch, QString());
        QVERIFY(withRows.isEmpty());
        QCOMPARE(withoutRows, text);
        QCOMPARE(titles, (QStringList { "ID", "NOME", "NASC" }));
    }

    // The title of the sorted column carries the sort indicator (the sort is
    // always ascending, clicked twice too); the current row is marked in the
    // row header and stays highlighted when the grid loses the focus.
    void sortedColumnAndCurrentRowAreMarked()
    {
        TF_PesquisaGlobal5 &f = form();
        QList<std::pair<int, Qt::SortOrder>> indicators;
        bool marked = false, highlightKept = false;
        // Notes the sorted column and its direction, with -1 for the column when no indicator is
        // shown, because the header can still name a section then.
        auto indicator = [&] {
            const QHeaderView *h = f.DBGrid1->horizontalHeader();
            indicators << std::make_pair(h->isSortIndicatorShown() ? h->sortIndicatorSection() : -1,
                                         h->sortIndicatorOrder());
        };
        test::whenShown(&f, [&] {
            indicator();
            QHeaderView *h = f.DBGrid1->horizontalHeader();
            for (int click = 0; click < 2; ++click) {
                // Aims a few pixels inside the section, since a press right on the border between
                // two sections would resize the column and not sort.
                const QPoint at(h->sectionViewportPosition(2) + 5, h->height() / 2);
                QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
                indicator();
            }
            f.setActiveControl(f.DBGrid1);
            QTest::keyClick(f.DBGrid1, Qt::Key_Down);
            const int row = f.Query->recNo();
            const QAbstractItemModel *m = f.DBGrid1->model();
            auto mark = [&](int r) {
                // Icons are compared by cache key, which tells whether two rows got the same icon.
                // Row 1 must differ from row 0, and rows 0 and 2 must agree.
                return m->headerData(r, Qt::Vertical, Qt::DecorationRole).value<QIcon>().cacheKey();
            };
            marked = row == 1 && mark(1) != mark(0) && mark(0) == mark(2);
            const QPalette p = f.DBGrid1->palette();
            // Without the focus the grid paints with the inactive colors, so the highlight stays
            // visible only if both groups share it.
            highlightKept = p.color(QPalette::Inactive, QPalette::Highlight)
                == p.color(QPalette::Active, QPalette::Highlight);
            f.dispatchKey(ui::vk::Escape);
        });
        f.Open(kPessoas, 1, 2, 3, pgWordSearch, QStringLiteral("NOME"));
        test::whenShown(&f, [&] {
            indicator();
            f.dispatchKey(ui::vk::Escape);
        });
        f.Open(kPessoas, 1, 2, 3, pgWordSearch, QString());
        using I = std::pair<int, Qt::SortOrder>;
        // The four entries are the opening sorted by NOME (column 1), the first and second click
        // on NASC (column 2), and the next opening without an order field, which must clear the
        // indicator.
        QCOMPARE(indicators,
                 (QList<I> { { 1, Qt::AscendingOrder },
                             { 2, Qt::AscendingOrder },
                             { 2, Qt::AscendingOrder },
                             { -1, Qt::AscendingOrder } }));
        QVERIFY(marked);
        QVERIFY(highlightKept);
    }

    // Over ten thousand rows read in blocks, the ways to the last row read to
    // the result's end first (with the wait cursor); paging reads one block.
    void lastRowReadsToTheEnd_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("toEnd");
        QTest::addColumn<bool>("moves"); // the current row goes to the last
        QTest::newRow("Ctrl+End") << "Ctrl+End" << true << true;
        QTest::newRow("Ctrl+Page Down") << "Ctrl+PgDown" << true << true;
        QTest::newRow("scroll box dragged to the end") << "drag" << true << false;
        QTest::newRow("scroll bar's Bottom") << "bottom" << true << false;
        QTest::newRow("Page Down") << "PgDown" << false << false;
    }
    void lastRowReadsToTheEnd()
    {
        QFETCH(QString, how);
        QFETCH(bool, toEnd);
        QFETCH(bool, moves);
        constexpr int total = 10013;
        TF_PesquisaGlobal5 &f = form();
        int readBefore = 0, read = 0, rows = 0, current = -1;
        bool lastVisible = false, cursorLeft = true;
        QList<bool> waiting;
        QVariant lastValue;
        test::whenShown(&f, [&] {
            f.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&f));
            f.setActiveControl(f.DBGrid1);
            ui::DBGrid *grid = f.DBGrid1;
            readBefore = f.Query->recordCount();
            // The connection lasts only as long as this object, so the lambda cannot run after the
            // variables it refers to are gone.
            QObject guard;
            // Every block that reaches the grid inserts rows in its model, so this samples the
            // cursor in the middle of the reading.
            connect(grid->model(), &QAbstractItemModel::rowsInserted, &guard, [&] {
                const QCursor *c = QApplication::overrideCursor();
                waiting << (c && c->shape() == Qt::WaitCursor);
            });
            QScrollBar *bar = grid->verticalScrollBar();
            if (how == QLatin1String("drag")) {
                // Pressing and releasing the slider around the new value makes the grid see a drag
                // and not a plain change of value.
                bar->setSliderDown(true);
                bar->setValue(bar->maximum());
                bar->setSliderDown(false);
            } else if (how == QLatin1String("bottom")) {
                bar->triggerAction(QAbstractSlider::SliderToMaximum);
            } else {
                const QKeySequence key(how);
                QTest::keyClick(grid, key[0].key(), key[0].keyboardModifiers());
            }
            // Gives the event loop a moment to finish work that the key or scroll bar may have
            // queued before anything is measured.
            QTest::qWait(20);
            read = f.Query->recordCount();
            rows = grid->model()->rowCount();
            current = f.Query->recNo();
            lastValue = f.Query->fieldByName(QStringLiteral("N")).value();
            lastVisible = grid->viewport()->rect().intersects(
                grid->visualRect(grid->model()->index(total - 1, 0)));
            cursorLeft = QApplication::overrideCursor() == nullptr;
            f.dispatchKey(ui::vk::Escape);
        });
        f.Open(QStringLiteral("select g \"N\" from generate_series(1, %1) g order by g").arg(total),
               1, 1, 1, pgWordSearch, QString());
        // Some rows must still be unread before the action; otherwise reading to the end would
        // prove nothing.
        QVERIFY(readBefore > 0 && readBefore < total);
        QVERIFY(cursorLeft);
        if (!toEnd) {
            QVERIFY2(read < total, qPrintable(QString::number(read)));
            return;
        }
        QCOMPARE(read, total);
        QCOMPARE(rows, total);
        QVERIFY(lastVisible);
        // An empty list would pass the next check without a single sample, so at least one
        // insertion is required first.
        QVERIFY(!waiting.isEmpty());
        QVERIFY(!waiting.contains(false));
        // The scroll bar moves only the view, so the current row is checked just for the keys.
        // Rows count from 0 and values from 1: the last row is 10012 and holds 10013.
        if (moves) {
            QCOMPARE(current, total - 1);
            QCOMPARE(lastValue.toInt(), total);
        }
    }

    void errorsOfTheCallGoToTheCaller()
    {
        TF_PesquisaGlobal5 &f = form();
        // No steps are queued, because the statement fails before the dialog is shown.
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 f.Open(QStringLiteral("select nada from tst_lookup5.nenhuma"), 1,
                                        1, 1, pgWordSearch, QString()));
        QVERIFY(!f.isVisible());

        // A result field beyond the last field fails when the user confirms.
        test::whenShown(&f, [&] { f.B_OK->click(); });
        // The statement has three fields, so asking for field 4 goes unnoticed until OK reads the
        // result. The exception then leaves Open(), and the query must be closed all the same.
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 f.Open(kPessoas, 4, 2, 3, pgWordSearch, QString()));
        QVERIFY(!f.Query->isActive());
    }

    // A lookup over a million rows reads only what the grid shows.
    void largeResultIsFetchedOnDemand()
    {
        TF_PesquisaGlobal5 &f = form();
        int read = -1, shown = -1;
        test::whenShown(&f, [&] {
            read = f.Query->recordCount();
            shown = f.DBGrid1->model()->rowCount();
            f.dispatchKey(ui::vk::Escape);
        });
        f.Open(QStringLiteral("select g \"N\" from generate_series(1, 1000000) g"), 1, 1, 1,
               pgWordSearch, QString());
        // The limit of 1000 leaves room for the size of a block while still ruling out a read of
        // the full million. The grid may show fewer rows than were read, but never more.
        QVERIFY2(read > 0 && read <= 1000, qPrintable(QString::number(read)));
        QVERIFY(shown > 0 && shown <= read);
    }
};

QTEST_MAIN(TstPesquisaGlobal5)
#include "tst_pesquisaglobal5.moc"
