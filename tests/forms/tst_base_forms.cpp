// Base forms: Enter as Tab, Esc, the guarded click chain of the print form,
// translations and the consult form's sort on title click.

#include "PgTest.h"

#include "forms/base/C_Consult_Form5.h"
#include "forms/base/C_Form5.h"
#include "forms/base/C_Print_Form5.h"

#include "ui/Application.h"
#include "ui/Buttons.h"
#include "ui/DataControls.h"
#include "ui/Dialogs.h"
#include "ui/Editors.h"
#include "ui/Language.h"
#include "ui/Messages.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace korva;

// Adds nothing to the base class. Its controls and its query are not C++ members; the tests look
// them up by name through component().
class TST_SingleTeste : public TF_Single_Form5
{
    Q_OBJECT
public:
    using TF_Single_Form5::TF_Single_Form5;
};

// A consult form that can be told to refuse leaving its filter field, and that counts the searches
// that got through.
class TST_ConsultaTeste : public TF_Consult_Form5
{
    Q_OBJECT
public:
    using TF_Consult_Form5::TF_Consult_Form5;
    bool refuseExit = false;
    // Goes up only after the base handler has returned, so a search stopped by an exception is not
    // counted.
    int searches = 0;

public slots:
    void EdtFiltroExit(QObject *)
    {
        if (refuseExit)
            throw std::runtime_error("Filtro inválido");
    }
    void B_LocalizaClick(QObject *Sender)
    {
        // The base call comes first, as in the print form below. When it throws, the line after it
        // is skipped.
        TF_Consult_Form5::B_LocalizaClick(Sender);
        ++searches;
    }
};

// A report form as derived forms write them: both buttons reach
// B_VisualizaClick, which calls the base first.
class TST_RelatorioTeste : public TF_Print_Form5
{
    Q_OBJECT
public:
    using TF_Print_Form5::TF_Print_Form5;
    // What the handler does once the base call has let it through: return, raise an error, refuse
    // with a message, or receive more clicks while still running.
    enum class Then { Return, Throw, Abort, ClickAgainWhileRunning };
    Then then = Then::Return;
    bool refuseExit = false;
    // Holds "exit" for each run of the field's exit handler and the button's name for each click
    // that reached the report code, in the order they happened.
    QStringList log;

public slots:
    void EdtCodigoExit(QObject *)
    {
        // Logged before the possible throw, so a refused exit still shows that the check ran.
        log << QStringLiteral("exit");
        if (refuseExit)
            throw std::runtime_error("Recepção não encontrada");
    }
    void B_VisualizaClick(QObject *Sender)
    {
        // If the exit check fails, the exception leaves from here and no button name is logged.
        // That is how the tests tell a stopped click from one that ran.
        TF_Print_Form5::B_VisualizaClick(Sender);
        // Logged before the switch, so clicks that end in an error or an abort leave their entry
        // too.
        log << Sender->objectName();
        switch (then) {
        case Then::Return:
            break;
        case Then::Throw:
            throw std::runtime_error("falhou");
        case Then::Abort:
            ui::messageBox(QStringLiteral("Data inicial maior que a data final! "));
            // Leaves the handler, so no break is needed. The user has already seen the message
            // above.
            ui::abort();
        case Then::ClickAgainWhileRunning: {
            // A second click delivered while this one processes messages, as
            // under a modal preview.
            QEventLoop loop;
            // The timer fires inside loop.exec(), while this handler is still on the stack.
            // Capturing the loop by reference is fine because exec() does not return before the
            // lambda has called quit().
            QTimer::singleShot(0, this, [this, &loop] {
                component<ui::SpeedButton>(QStringLiteral("B_Visualiza"))->click();
                component<ui::SpeedButton>(QStringLiteral("B_Imprime"))->click();
                loop.quit();
            });
            loop.exec();
            break;
        }
        }
    }
};

// The caller owns the form, which is destroyed when the pointer goes out of scope at the end of
// the test.
template<typename T> std::unique_ptr<T> make()
{
    return std::unique_ptr<T>(CreateForm<T>());
}

// Has to return void, because QVERIFY expands to a plain return when it fails. The window is
// activated as the tests go on to work with focus and keys.
template<typename T> void showAndWait(T *form)
{
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(form));
}

// All tests share one database connection, one application object and the language dispatcher. A
// test that changes the language or installs a hook has to put it back for the next one.
class TestBaseForms : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::AttachedDatabase> m_db;
    std::unique_ptr<ui::Application> m_app;
    // Messages of the exceptions that reached the application's handler, oldest first. A silent
    // abort must not appear here.
    QStringList m_routed;

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<test::AttachedDatabase>();
        m_app = std::make_unique<ui::Application>();
        // Records the text instead of showing it, so a raised error never opens a box that would
        // wait for an answer.
        m_app->setExceptionHandler([this](QObject *, const std::exception &e) {
            m_routed << QString::fromUtf8(e.what());
        });
        // Dropping first clears what an interrupted run may have left. The rows are chosen so that
        // the orders differ: by a the keys are 1, 2, 3, by b they are 2, 3, 1.
        test::psql(QStringLiteral(
            "drop schema if exists tst_base_forms cascade; create schema tst_base_forms;"
            "create table tst_base_forms.t (a numeric, b text);"
            "insert into tst_base_forms.t values (1, 'c'), (2, 'a'), (3, 'b');"));
    }

    void cleanupTestCase()
    {
        test::psql(QStringLiteral("drop schema if exists tst_base_forms cascade"));
        // The application object goes before the database, the reverse of the order they were
        // created in.
        m_app.reset();
        m_db.reset();
    }

    // Qt Test calls this before each test function and each data row, so the counts of routed
    // errors start at zero.
    void init() { m_routed.clear(); }

    void enterMovesOnWrapsWalksGridColumnsAndBreaksMemoLines()
    {
        auto f = make<TST_SingleTeste>();
        // The grid takes its columns from this query, and the Enter check below needs them.
        f->component<db::Query>("Q_Teste")->open();
        showAndWait(f.get());
        auto *codigo = f->component<ui::Edit>("EdtCodigo");
        auto *memo = f->component<ui::Memo>("MemoObs");
        auto *grid = f->component<ui::DBGrid>("DBGrid1");
        auto *nome = f->component<ui::Edit>("EdtNome");

        f->setActiveControl(codigo);
        QTest::keyClick(codigo, Qt::Key_Return);
        QCOMPARE(f->activeControl(), memo);

        // A memo keeps the Enter: a new line, the focus stays.
        QTest::keyClicks(memo, QStringLiteral("a"));
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, QStringLiteral("b"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("a\nb"));
        QCOMPARE(f->activeControl(), memo);

        // A data-aware grid: next column, from the last back to the first.
        f->setActiveControl(grid);
        QCOMPARE(grid->fieldCount(), 3);
        // Starting on the middle of three columns covers both moves: 1 to 2 is an ordinary step, 2
        // to 0 is the wrap.
        grid->setSelectedIndex(1);
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(grid->selectedIndex(), 2);
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(grid->selectedIndex(), 0);
        QCOMPARE(f->activeControl(), grid);

        // The last control wraps to the first.
        f->setActiveControl(nome);
        QTest::keyClick(nome, Qt::Key_Return);
        QCOMPARE(f->activeControl(), codigo);
        QVERIFY(f->isVisible()); // no default button, nothing closed

        // The print form moves on the same way, running the exit handler.
        auto p = make<TST_RelatorioTeste>();
        showAndWait(p.get());
        auto *pCodigo = p->component<ui::Edit>("EdtCodigo");
        p->setActiveControl(pCodigo);
        QTest::keyClick(pCodigo, Qt::Key_Return);
        QCOMPARE(p->activeControl(), p->component<ui::Edit>("EdtNome"));
        // One entry, so the move left the field exactly once.
        QCOMPARE(p->log, QStringList { "exit" });
    }

    void escClosesSingleFormsButNotPrintForms()
    {
        auto single = make<TST_SingleTeste>();
        showAndWait(single.get());
        auto *codigo = single->component<ui::Edit>("EdtCodigo");
        single->setActiveControl(codigo);
        QTest::keyClick(codigo, Qt::Key_Escape);
        QVERIFY(!single->isVisible());

        // A modal run ends with the cancel result; descendants close too.
        auto consult = make<TST_ConsultaTeste>();
        // showModal() blocks, so the key press has to be queued beforehand and is delivered by the
        // modal loop. The references stay valid because the call returns before the locals go.
        QTimer::singleShot(0, consult.get(), [&] {
            QTest::keyClick(consult->component<ui::Edit>("EdtFiltro"), Qt::Key_Escape);
        });
        QCOMPARE(consult->showModal(), int(ui::Form::mrCancel));

        auto print = make<TST_RelatorioTeste>();
        showAndWait(print.get());
        auto *pCodigo = print->component<ui::Edit>("EdtCodigo");
        print->setActiveControl(pCodigo);
        QTest::keyClick(pCodigo, Qt::Key_Escape);
        // Esc must leave a print form open. Its exit button, clicked next, does close it.
        QVERIFY(print->isVisible());
        print->component<ui::SpeedButton>("B_Sair")->click();
        QVERIFY(!print->isVisible());
    }

    void secondClickWhileTheFirstRunsDoesNothing()
    {
        ui::MessageSink sink;
        auto f = make<TST_RelatorioTeste>();
        showAndWait(f.get());
        // With no active control the click has no field to leave, so no "exit" entry mixes with
        // the button names. The log is then cleared of anything written while the form was shown.
        f->setActiveControl(nullptr);
        f->log.clear();
        f->then = TST_RelatorioTeste::Then::ClickAgainWhileRunning;
        f->component<ui::SpeedButton>("B_Visualiza")->click();
        // Three clicks were sent, the outer one and two from inside its handler, but only the
        // outer one is logged. The inner ones are dropped without a message or an error.
        QCOMPARE(f->log, QStringList { "B_Visualiza" });
        QVERIFY(sink.entries().isEmpty());
        QVERIFY(m_routed.isEmpty());
        QVERIFY(!f->isClickRunning());

        // Both buttons reach the derived handler, told apart by Sender.
        f->then = TST_RelatorioTeste::Then::Return;
        // The log is not cleared here, so the second entry also proves that the form accepts
        // clicks again after the nested run.
        f->component<ui::SpeedButton>("B_Imprime")->click();
        QCOMPARE(f->log, (QStringList { "B_Visualiza", "B_Imprime" }));
    }

    void exitHandlerThatRaisesStopsTheClick()
    {
        auto f = make<TST_RelatorioTeste>();
        showAndWait(f.get());
        auto *codigo = f->component<ui::Edit>("EdtCodigo");
        // The exit check runs only when there is a field to leave, so the field has to be active
        // before the click.
        f->setActiveControl(codigo);
        f->refuseExit = true;
        f->component<ui::SpeedButton>("B_Visualiza")->click();
        QCOMPARE(f->log, QStringList { "exit" }); // no report code ran
        QCOMPARE(m_routed, QStringList { "Recepção não encontrada" });
        // The focus stays on the rejected field, where the user can correct it.
        QCOMPARE(f->activeControl(), codigo);
        QVERIFY(!f->isClickRunning());

        // Once the code is valid the same click runs, after the exit check.
        f->refuseExit = false;
        f->log.clear();
        f->component<ui::SpeedButton>("B_Visualiza")->click();
        QCOMPARE(f->log, (QStringList { "exit", "B_Visualiza" }));
        // A click that goes through leaves no control active, which is what makes the field's exit
        // handler run before the report code.
        QCOMPARE(f->activeControl(), nullptr);

        // The same for "&Localizar" of a consult form.
        auto c = make<TST_ConsultaTeste>();
        showAndWait(c.get());
        c->setActiveControl(c->component<ui::Edit>("EdtFiltro"));
        c->refuseExit = true;
        c->component<ui::SpeedButton>("B_Localiza")->click();
        // The exception leaves the base handler, so the counter behind it is not reached.
        QCOMPARE(c->searches, 0);
        c->refuseExit = false;
        c->component<ui::SpeedButton>("B_Localiza")->click();
        QCOMPARE(c->searches, 1);
    }

    void handlerThatRaisesLeavesTheFormReadyForTheNextClick()
    {
        ui::MessageSink sink;
        auto f = make<TST_RelatorioTeste>();
        showAndWait(f.get());
        auto *visualiza = f->component<ui::SpeedButton>("B_Visualiza");
        f->setActiveControl(nullptr);
        f->log.clear();

        f->then = TST_RelatorioTeste::Then::Throw;
        visualiza->click();
        QCOMPARE(m_routed, QStringList { "falhou" });
        // The running flag has to be released on the exception path as well. If it stayed set,
        // every later click on this form would be ignored.
        QVERIFY(!f->isClickRunning());

        // A refusal: its own message, then the silent abort (no second message).
        f->then = TST_RelatorioTeste::Then::Abort;
        visualiza->click();
        QCOMPARE(sink.texts(), QStringList { "Data inicial maior que a data final! " });
        // Still only "falhou" from the first click: the abort ended the second one without
        // reaching the error handler.
        QCOMPARE(m_routed.size(), 1);

        f->then = TST_RelatorioTeste::Then::Return;
        visualiza->click();
        QCOMPARE(f->log, (QStringList { "B_Visualiza", "B_Visualiza", "B_Visualiza" }));
    }

    void configureRunsThePrintSetupDialog()
    {
        auto f = make<TST_RelatorioTeste>();
        int runs = 0;
        // The hook runs in place of the dialog, so the test does not wait for a user.
        ui::PrintDialog::setTestHook([&](QPrinter *) {
            ++runs;
            return true;
        });
        f->B_ConfiguraClick(f.get());
        // Must be removed before the test ends, because the hook refers to the local counter.
        ui::PrintDialog::setTestHook({});
        QCOMPARE(runs, 1);
        QVERIFY(f->component<ui::PrintDialog>("PrintDialog1")->pageNumbersOption());
        // The form is never shown here, so isVisible() would be false for every button.
        // isVisibleTo() tells whether the button would appear if the form did.
        QVERIFY(!f->component<ui::SpeedButton>("B_Exportar")->isVisibleTo(f.get()));
        QVERIFY(!f->component<ui::SpeedButton>("B_Envia")->isVisibleTo(f.get()));
    }

    void thirdLanguageShowsEnglishCaptions()
    {
        auto print = make<TST_RelatorioTeste>();
        auto single = make<TST_SingleTeste>();
        auto caption = [](ui::Form *f, const char *name) {
            return f->component<ui::SpeedButton>(QString::fromLatin1(name))->caption();
        };
        QCOMPARE(caption(print.get(), "B_Visualiza"), QStringLiteral("&Visualiza"));
        auto *dispatcher = ui::LanguageDispatcher::main();
        // Languages are numbered: 1 is Portuguese, 2 Spanish and 3 English. The captions checked
        // below belong to forms created before the switch, so open forms have to be updated in
        // place.
        dispatcher->setActiveLanguage(3);
        QCOMPARE(caption(print.get(), "B_Visualiza"), QStringLiteral("&View"));
        QCOMPARE(caption(print.get(), "B_Imprime"), QStringLiteral("&Print"));
        QCOMPARE(caption(print.get(), "B_Sair"), QStringLiteral("E&xit"));
        QCOMPARE(print->component<ui::SpeedButton>("B_Sair")->toolTip(),
                 QStringLiteral("Close the window"));
        QCOMPARE(caption(single.get(), "B_Sair"), QStringLiteral("E&xit"));
        // A form created while the language is English starts in English.
        auto later = make<TST_RelatorioTeste>();
        QCOMPARE(caption(later.get(), "B_Visualiza"), QStringLiteral("&View"));
        dispatcher->setActiveLanguage(2);
        QCOMPARE(caption(print.get(), "B_Visualiza"), QStringLiteral("&Ver"));
        QCOMPARE(caption(print.get(), "B_Sair"), QStringLiteral("&Salir"));
        // Also restores the language the following tests expect, as the dispatcher is shared.
        dispatcher->setActiveLanguage(1);
        QCOMPARE(caption(print.get(), "B_Sair"), QStringLiteral("&Sair"));
    }

    // The standard message boxes take their titles and button captions from
    // the stored translation table: Portuguese keeps the English words.
    void messageBoxTextsFollowTheStoredTable_data()
    {
        QTest::addColumn<int>("language");
        // The order is fixed: the test reads the title from position 3, Yes from 5 and No from 6.
        QTest::addColumn<QStringList>("texts"); // Information, Warning, Error, Confirm, OK, Yes, No
        QTest::newRow("Portuguese")
            << 1
            << QStringList { "Information", "Warning", "Error", "Confirm", "OK", "&Yes", "&No" };
        QTest::newRow("Spanish") << 2 << QStringList { "Información", "Advertencia", "Error",
                                                       "Confirmar",   "OK",          "&Sí",
                                                       "&No" };
        QTest::newRow("English") << 3 << QStringList { "Information", "Warning", "Error", "Confirm",
                                                       "OK",          "&Yes",    "&No" };
    }
    void messageBoxTextsFollowTheStoredTable()
    {
        QFETCH(int, language);
        QFETCH(QStringList, texts);
        using ui::MessageKind;
        using ui::MessageResult;
        // Built in the same order as the texts column, so the two lists can be compared as a
        // whole.
        const QStringList got {
            ui::messageTitle(MessageKind::Information, language),
            ui::messageTitle(MessageKind::Warning, language),
            ui::messageTitle(MessageKind::Error, language),
            ui::messageTitle(MessageKind::Question, language),
            ui::buttonCaption(MessageResult::Ok, language),
            ui::buttonCaption(MessageResult::Yes, language),
            ui::buttonCaption(MessageResult::No, language),
        };
        QCOMPARE(got, texts);

        // A real box in that language.
        ui::LanguageDispatcher::main()->setActiveLanguage(language);
        QString title;
        QStringList buttons;
        // messageBox() blocks until it is answered, so the box is read and clicked from a timer
        // that fires in its loop.
        QTimer::singleShot(50, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            title = box->windowTitle();
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
            // The caption is compared with its ampersand, as stored in the table. Clicking No
            // makes the call below return MessageResult::No.
            for (QAbstractButton *b : box->buttons())
                if (b->text() == texts.at(6))
                    QTest::mouseClick(b, Qt::LeftButton);
        });
        const auto answer = ui::messageBox(QStringLiteral("Confirma?"), MessageKind::Question,
                                           ui::MessageButtons::YesNo);
        // Reset before the checks, not after them: a failed QCOMPARE returns at once and would
        // leave the next tests in this language.
        ui::LanguageDispatcher::main()->setActiveLanguage(1);
        QCOMPARE(answer, MessageResult::No);
        QCOMPARE(title, texts.at(3));
        // The order of the buttons depends on the platform style, so both lists are sorted before
        // they are compared.
        buttons.sort();
        QStringList expected { texts.at(5), texts.at(6) };
        expected.sort();
        QCOMPARE(buttons, expected);
    }

    // Export operations handed no report or no data set end in a clear,
    // catchable error (the window's handler shows it), never a crash, and
    // write nothing.
    void exportsWithoutReportOrDataSetFailClearly()
    {
        auto f = make<TST_RelatorioTeste>();
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
        const QString xlsx = dir.filePath(QStringLiteral("r.xlsx"));
        ui::MessageSink sink;
        const QList<std::function<void()>> calls {
            [&] { f->exportar_pdf(nullptr, pdf); },
            [&] { f->exportar_excel(nullptr, xlsx, 0); },
            [&] { f->exportar_excel2(nullptr, xlsx); },
            [&] { f->exportar_relatorio(nullptr, nullptr, 0); },
        };
        // guarded() returns false when the call threw, after passing the exception to the handler
        // that fills m_routed. The messages therefore appear in the order of the calls.
        for (const auto &call : calls)
            QVERIFY(!ui::guarded(f.get(), call));
        QCOMPARE(
            m_routed,
            (QStringList { "There is no report to export.", "There is no data set to export.",
                           "There is no data set to export.", "There is no data set to export." }));
        QVERIFY(sink.entries().isEmpty()); // no overwrite question, no "exported"
        QVERIFY(!QFile::exists(pdf));
        QVERIFY(!QFile::exists(xlsx));
        // The exceptions carry English text, and the translation is looked up when the message is
        // prepared for the user. Language 1 gives the Portuguese wording.
        QCOMPARE(ui::userMessage(m_routed.first(), 1),
                 QStringLiteral("Não há relatório para exportar."));
    }

    void sortedStatementReplacesTheSortPart_data()
    {
        QTest::addColumn<QStringList>("sql");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("expected");
        const QString w = QStringLiteral("/* Clausula WHERE */");
        const QString o = QStringLiteral("/* Clausula ORDER BY */");
        // Without a marker nothing is removed: both marker lines and the sort are appended, so two
        // lines become five.
        QTest::newRow("no marker")
            << QStringList { "select a, b", "from t" } << "B"
            << QStringList { "select a, b", "from t", w, o, "ORDER BY \"B\"" };
        // Everything after the marker is replaced, and no WHERE marker is added when the sort
        // marker is already there.
        QTest::newRow("marker on the third line")
            << QStringList { "select a, b", "from t", o, "order by a" } << "B"
            << QStringList { "select a, b", "from t", o, "ORDER BY \"B\"" };
        // The last marker has leading blanks and trailing text. It is still recognised, and the
        // whole line is rewritten as the plain marker.
        QTest::newRow("two markers: the last one counts")
            << QStringList { "select a", o, "from t", "  " + o + " x", "order by 1" } << "a"
            << QStringList { "select a", o, "from t", o, "ORDER BY \"a\"" };
        // A marker at index 0 is left where it is and a new block is appended, as if there were
        // none.
        QTest::newRow("marker on the first line is not found")
            << QStringList { o, "select a from t" } << "a"
            << QStringList { o, "select a from t", w, o, "ORDER BY \"a\"" };
        // The name x"y becomes "x""y", the SQL way of writing a quote inside a quoted identifier.
        QTest::newRow("quotes in the name are doubled")
            << QStringList { "select 1 \"x\"\"y\"" } << "x\"y"
            << QStringList { "select 1 \"x\"\"y\"", w, o, "ORDER BY \"x\"\"y\"" };
    }

    void sortedStatementReplacesTheSortPart()
    {
        QFETCH(QStringList, sql);
        QFETCH(QString, field);
        QFETCH(QStringList, expected);
        // SortedStatement() works on the text alone, so these cases need neither a form nor a
        // database.
        QCOMPARE(TF_Consult_Form5::SortedStatement(sql, field), expected);
        // Sorting again by the same column gives the same text.
        QCOMPARE(TF_Consult_Form5::SortedStatement(expected, field), expected);
    }

    void titleClickReopensTheQuerySorted()
    {
        auto f = make<TST_ConsultaTeste>();
        auto *q = f->component<db::Query>("Q_Consulta");
        q->open();
        showAndWait(f.get());
        auto *grid = f->component<ui::DBGrid>("DBGrid1");
        // Reads one column over all rows in their current order, then returns to the first row so
        // that the next call and the grid start from the top.
        auto column = [&](const QString &field) {
            QStringList values;
            for (q->first(); !q->eof(); q->next())
                values << q->fieldByName(field).asString();
            q->first();
            return values;
        };
        QCOMPARE(column("a"), (QStringList { "1", "2", "3" }));

        // PostgreSQL names unquoted columns in lower case.
        grid->clickTitle(grid->columnOfField(QStringLiteral("b")));
        QVERIFY(m_routed.isEmpty());
        // Only the part after the marker has changed and no WHERE marker was added, so the form's
        // own statement already contained the sort marker.
        QCOMPARE(q->sql(),
                 (QStringList { "select a, b", "from tst_base_forms.t", "/* Clausula ORDER BY */",
                                "ORDER BY \"b\"" }));
        QVERIFY(q->isActive());
        QCOMPARE(column("b"), (QStringList { "a", "b", "c" }));
        // The rows were reordered as a whole: sorted by b they are (2, a), (3, b) and (1, c).
        QCOMPARE(column("a"), (QStringList { "2", "3", "1" }));

        // A failing statement reaches the error handler; the cursor is back.
        q->setSql({ QStringLiteral("select a, b from tst_base_forms.t order by a") });
        q->open();
        // The new statement has no marker, so the sort is appended after its own "order by a". Two
        // ORDER BY clauses are a syntax error in PostgreSQL, which makes the reopening fail.
        grid->clickTitle(0);
        QCOMPARE(m_routed.size(), 1);
        // A wait cursor left behind after the error would cover the whole application, so none may
        // remain set.
        QVERIFY(!QApplication::overrideCursor());
    }
};

QTEST_MAIN(TestBaseForms)
#include "tst_base_forms.moc"
