// The error dialog on the real PostgreSQL: accounting errors list the
// recorded inconsistencies and clear them, every other error is shown in the
// module's language (the runtime's texts translated, the database's function
// for the rest), its technical text can be copied, and a lost connection
// says what to do.
#include "FormTestHelpers.h"
#include "PgTest.h"
#include "UserLanguage.h"

#include "datamodule/RuntimeNames.h"
#include "forms/dialogs/U_Erro.h"
#include "forms/dialogs/U_ProcessarContabilizacaoInconsistencia.h"
#include "lifecycle/Lifecycle.h"

#include "db/DbError.h"
#include "db/Query.h"
#include "ui/Application.h"
#include "ui/Buttons.h"
#include "ui/DataControls.h"
#include "ui/Display.h"
#include "ui/Editors.h"
#include "ui/Language.h"
#include "ui/Menus.h"
#include "ui/Messages.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QtTest>
#include <memory>
#include <stdexcept>

void korvaInitFormResources();

using namespace korva;

namespace {

// Counts through psql and not through db::Query, so the check uses its own connection and adds
// nothing to the recorded statements.
int inconsistencyRows()
{
    return test::psql(
               QStringLiteral("select count(*) from korva_fis.inconsistencia_contabilizacao"))
        .toInt();
}

// Raises an error the way a handler of a window does.
template<typename E> void raise(const E &error)
{
    // The throw copies the error with its static type, so a DbError reaches the exception handler
    // as a DbError and an invalid_argument as itself. The call returns only once the dialog it
    // opens is closed, so a test must set up whenModal or its timer before calling it.
    ui::guarded(nullptr, [&] { throw error; });
}

} // namespace

class TestErrorDialog : public QObject
{
    Q_OBJECT
private slots:
    // Resources and names are set up before the first window is made, and the application object
    // before the dialog. The one dialog then serves all the tests, so its last technical message
    // stays from one test to the next.
    void initTestCase()
    {
        korvaInitFormResources();
        korva::module::handNamesToRuntime(); // as the module does at load
        m_app = std::make_unique<ui::Application>();
        m_erro = std::make_unique<TF_Erro>();
        // What DBSync does: the module's windows report to the error dialog.
        QVERIFY(module::errorDialogHandler());
        m_app->setExceptionHandler(module::errorDialogHandler());
        // Records the text and parameters of each statement the module runs, so the tests can
        // check what the error handling asked of the database. The callback holds this object and
        // has to be removed before the object goes.
        m_observer = db::addStatementObserver([this](const db::StatementEvent &e) {
            m_statements << e.builtText;
            m_params << e.params;
        });
    }
    // Takes things down in the reverse order of initTestCase: the observer first, then the dialog,
    // then the application it needs.
    void cleanupTestCase()
    {
        db::removeStatementObserver(m_observer);
        m_erro.reset();
        m_app.reset();
    }
    void init()
    {
        // A new connection for each test, because some of them end theirs on purpose. The lists
        // are cleared after attaching, so statements run while connecting do not count;
        // lowerCaseMarkerIsTranslated compares the whole list.
        m_db = std::make_unique<test::AttachedDatabase>();
        m_statements.clear();
        m_params.clear();
    }
    void cleanup() { m_db.reset(); }

    // The marker lists the recorded inconsistencies, shows no error dialog
    // and leaves the table empty.
    void accountingErrorListsInconsistencies()
    {
        // Starts from an empty table, so the two rows found later are the ones the error handling
        // recorded itself.
        test::psql(QStringLiteral("delete from korva_fis.inconsistencia_contabilizacao"));
        // The dialog may still hold the message of an earlier test. Comparing with this value at
        // the end shows that the accounting error never reached it.
        const QString before = m_erro->mensagemTecnica();
        bool listed = false, erroShown = false;
        // Starts at -1, so a callback that never ran cannot be mistaken for an empty list.
        int rows = -1;
        QString footer, caption, header0, header5;
        // The callback runs inside raise, while the list is open. It only copies values into
        // locals, because a failed QVERIFY in it would leave the callback and not the test; the
        // checks follow once raise has returned.
        test::whenModal<TF_ProcessarContabilizacaoInconsistencia>(
            [&](TF_ProcessarContabilizacaoInconsistencia *f) {
                listed = true;
                // Read while the list is up, since afterwards both windows are closed and an error
                // dialog behind the list would go unnoticed.
                erroShown = m_erro->isVisible();
                rows = f->cxGrid1()->model()->rowCount();
                footer = f->rodape();
                caption = f->caption();
                auto *grid = f->cxGrid1();
                // Turns the position on screen into the model's column, so the test checks the
                // headings as the user sees them: the first and the sixth.
                header0
                    = grid->model()
                          ->headerData(grid->horizontalHeader()->logicalIndex(0), Qt::Horizontal)
                          .toString();
                header5
                    = grid->model()
                          ->headerData(grid->horizontalHeader()->logicalIndex(5), Qt::Horizontal)
                          .toString();
                // Closes the list, which lets the handler go on to clear the table and raise
                // return.
                f->component<ui::SpeedButton>(QStringLiteral("B_Sair"))->performClick();
            });
        // The upper-case CTB_ONLINE inside the text is what picks the list instead of the error
        // dialog.
        raise(db::DbError(QStringLiteral("ORA-20100: CTB_ONLINE - lançamento sem conta")));

        QVERIFY(listed);
        QVERIFY(!erroShown);
        QVERIFY(!m_erro->isVisible());
        QCOMPARE(rows, 2);
        QCOMPARE(footer, QStringLiteral("Total:2"));
        QCOMPARE(caption, QStringLiteral("Inconsistências Contábeis"));
        QCOMPARE(header0, QStringLiteral("Empresa"));
        QCOMPARE(header5, QStringLiteral("Descrição"));
        QCOMPARE(inconsistencyRows(), 0);
        QCOMPARE(m_erro->mensagemTecnica(), before);
        // Looks for the whole statement, double space included, anywhere in the list, as the
        // window's own queries may be recorded around it.
        QVERIFY(m_statements.contains(QStringLiteral(
            "BEGIN  KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;")));
        // Clearing must come last: the rows have to stay until the user has seen them and closed
        // the list.
        QCOMPARE(m_statements.last(),
                 QStringLiteral("BEGIN  KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;"
                                "  DELETE KORVA_FIS.INCONSISTENCIA_CONTABILIZACAO;END;"));
        QVERIFY(!m_statements.contains(TF_Erro::mensagemErroSql()));
    }

    // The inconsistency report prints its heading and rows (printer redirected to PDF).
    void inconsistencyReportPrints()
    {
        test::psql(QStringLiteral("delete from korva_fis.inconsistencia_contabilizacao"));
        // Fills the table with the same statement the error handling uses, but without raising an
        // error, so only the printing is under test.
        db::Query grava;
        grava.setDatabaseName(QStringLiteral("Data_Base"));
        grava.setSqlText(TF_Erro::gravaInconsistenciaSql());
        grava.execSql();
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("lista.pdf"));
        // Has to be set before the button is clicked, and is removed straight after, so that later
        // printing in this process is not redirected.
        qputenv("KORVA_PRINTER_PDF", pdf.toLocal8Bit());
        {
            // The block destroys the form before the PDF is read. The button is clicked directly;
            // the form is never shown here.
            std::unique_ptr<TF_ProcessarContabilizacaoInconsistencia> f(
                CreateForm<TF_ProcessarContabilizacaoInconsistencia>());
            f->component<ui::SpeedButton>(QStringLiteral("B_Imprime"))->performClick();
        }
        qunsetenv("KORVA_PRINTER_PDF");
        // Nobody closes the list in this test, so the rows are deleted by hand.
        test::psql(QStringLiteral("delete from korva_fis.inconsistencia_contabilizacao"));
        QProcess p;
        // The layout option keeps the text in its printed columns, and the dash sends it to
        // standard output. If the tool cannot start, or needs more than 30 seconds, the wait
        // returns false and the test fails.
        p.start(QStringLiteral("pdftotext"),
                { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
        QVERIFY(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(text.contains(QStringLiteral("Relação Inconsistências Contabilização")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Período:")));
        QVERIFY(text.contains(QStringLiteral(" a ")));
        // This text would appear if the heading had nothing between the label and the dash.
        QVERIFY(!text.contains(QStringLiteral("Empresa: -")));
        // These two texts come from the recorded rows, so they show that the body was printed as
        // well as the heading.
        QVERIFY(text.contains(QStringLiteral("Centro de custo inválido")));
        QVERIFY(text.contains(QStringLiteral("NF Entrada")));
    }

    // The marker is case-sensitive: in lower case the error is translated.
    // Enter (the shortcut of "Fechar") closes the dialog.
    void lowerCaseMarkerIsTranslated()
    {
        const QString raw = QStringLiteral("ctb_online: falha na contabilização");
        QString shown;
        bool frameless = false, pictures = false;
        // In this class, false is passed for TF_Erro when the callback closes the dialog itself,
        // here with Enter. The callbacks that only read the memo leave it out.
        test::whenModal<TF_Erro>(
            [&](TF_Erro *f) {
                auto *memo = f->component<ui::Memo>(QStringLiteral("Memo1"));
                shown = memo->toPlainText();
                frameless = f->windowFlags().testFlag(Qt::FramelessWindowHint);
                pictures = !f->component<ui::Image>(QStringLiteral("Image1"))->picture().isNull()
                    && !f->component<ui::Image>(QStringLiteral("Image2"))->picture().isNull();
                // The memo has the focus when the dialog opens, so Enter is pressed there and must
                // still reach the button instead of being kept by the text field.
                QCOMPARE(f->activeControl(), memo);
                QTest::keyClick(memo, Qt::Key_Return);
            },
            false);
        raise(db::DbError(raw));

        QVERIFY(!m_erro->isVisible());
        QCOMPARE(m_erro->modalResult(), int(ui::Form::mrOk));
        QCOMPARE(shown, QStringLiteral("Erro: ") + raw);
        QVERIFY(frameless);
        QVERIFY(pictures);
        // Comparing the whole list shows that the database's function was asked exactly once and
        // that none of the accounting statements ran.
        QCOMPARE(m_statements, QStringList { TF_Erro::mensagemErroSql() });
        // The raw text goes to that function as the first parameter. If nothing was recorded,
        // value(0) gives an empty pair and the comparison fails without a crash.
        QCOMPARE(m_params.value(0).second, raw);
        QCOMPARE(m_erro->mensagemTecnica(), raw);
    }

    // "Copiar informações técnicas": banner, the memo's lines each ended by
    // CR LF, an empty line, banner, the raw message, a final CR LF.
    void copiedTechnicalText_data()
    {
        // The second row shows the two line endings. The shown text has two memo lines, so each
        // gets its own CR LF, while the raw message keeps its single LF between "connection reset"
        // and "by peer" and only gets a CR LF at the end.
        QTest::addColumn<bool>("dbError");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected");
        QTest::newRow("conversion error")
            << false << QStringLiteral("'12,3x' is not a valid floating point value")
            << QStringLiteral("****** Mensagem Exibida ******\r\n"
                              "Erro: '12,3x' is not a valid floating point value\r\n"
                              "\r\n"
                              "\r\n"
                              "****** Mensagem Técnica ******\r\n"
                              "'12,3x' is not a valid floating point value\r\n");
        QTest::newRow("two-line user text")
            << true << QStringLiteral("connection reset\nby peer")
            << QStringLiteral("****** Mensagem Exibida ******\r\n"
                              "A conexão com o banco de dados foi perdida. connection reset\r\n"
                              "by peer\r\n"
                              "\r\n"
                              "\r\n"
                              "****** Mensagem Técnica ******\r\n"
                              "connection reset\nby peer\r\n");
    }
    void copiedTechnicalText()
    {
        QFETCH(bool, dbError);
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        // Text left by the row before must not be able to satisfy the comparison.
        QGuiApplication::clipboard()->clear();
        test::whenModal<TF_Erro>(
            [](TF_Erro *f) {
                // Copies while the dialog is open, then closes it with the button so that raise
                // returns and the clipboard can be read.
                f->component<ui::MenuItem>(QStringLiteral("Copiarinformaestcnicas1"))->click();
                f->component<ui::SpeedButton>(QStringLiteral("SpeedButton1"))->performClick();
            },
            false);
        // The flag picks the type thrown: a database error, or the standard exception that stands
        // for a failed conversion.
        if (dbError)
            raise(db::DbError(raw));
        else
            raise(std::invalid_argument(raw.toStdString()));
        QVERIFY(!m_erro->isVisible());
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    }

    // A lost connection (the routine cannot be asked) reads in the module's
    // language and says what to do; the driver's text is the technical one.
    void lostConnectionReadsInTheModuleLanguage_data()
    {
        // The first two rows differ only in the raw text, the driver's or the runtime's, and
        // expect the same sentence. The raw text is not part of what the user reads.
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected");
        const QString server = QStringLiteral("server closed the connection unexpectedly");
        const QString object = QStringLiteral("The database connection of \"Data_Base\" was lost.");
        const QString pt = QStringLiteral(
            "A conexão com o banco de dados foi perdida. Feche esta janela e abra-a novamente; o "
            "sistema se conecta de novo ao banco de dados.");
        QTest::newRow("Portuguese, driver text") << 1 << server << pt;
        QTest::newRow("Portuguese, runtime text") << 1 << object << pt;
        QTest::newRow("Spanish")
            << 2 << object
            << QStringLiteral(
                   "Se perdió la conexión con la base de datos. Cierre esta ventana y "
                   "ábrala de nuevo; el sistema vuelve a conectarse a la base de datos.");
        QTest::newRow("English")
            << 3 << object
            << QStringLiteral("The connection to the database was lost. Close this window and "
                              "open it again; the system connects to the database again.");
    }
    void lostConnectionReadsInTheModuleLanguage()
    {
        QFETCH(int, language);
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        // Ends the connection first, so the database's function cannot supply the text and the
        // wording has to come from the module.
        terminateConnection();
        QString shown;
        test::whenModal<TF_Erro>([&](TF_Erro *f) {
            shown = f->component<ui::Memo>(QStringLiteral("Memo1"))->toPlainText();
        });
        ui::MessageSink sink; // nothing else may be shown
        ui::LanguageDispatcher::main()->setActiveLanguage(language);
        raise(db::DbError(raw));
        // Set back to 1 before the checks, because a failed check leaves the test at once and the
        // later tests would run in the wrong language.
        ui::LanguageDispatcher::main()->setActiveLanguage(1);
        QCOMPARE(shown, expected);
        QCOMPARE(m_erro->mensagemTecnica(), raw);
        QVERIFY(sink.entries().isEmpty());
    }

    // Real failures in each language: what the dialog shows has no English
    // word for a Portuguese or Spanish user and names nothing internal; the
    // raw text stays the technical one. The runtime's text is translated
    // first; the server's text only reaches the technical detail.
    void failuresReadInTheUsersLanguage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("language");
        // Three kinds of failure in three languages give nine rows.
        for (const char *kind : { "unwritable file", "lost connection", "database error" }) {
            for (int language = 1; language <= 3; ++language)
                QTest::addRow("%s, language %d", kind, language)
                    << QString::fromLatin1(kind) << language;
        }
    }
    void failuresReadInTheUsersLanguage()
    {
        QFETCH(QString, kind);
        QFETCH(int, language);
        QString shown;
        test::whenModal<TF_Erro>([&](TF_Erro *f) {
            shown = f->component<ui::Memo>(QStringLiteral("Memo1"))->toPlainText();
        });
        ui::LanguageDispatcher::main()->setActiveLanguage(language);
        QString raw;
        // The inner catch only notes the raw text. The bare throw passes on the same exception
        // with its full type, so the handler sees what it would have seen without the catch.
        ui::guarded(nullptr, [&] {
            try {
                if (kind == QLatin1String("unwritable file")) {
                    // The PDF writer's text for a target it cannot create.
                    throw std::runtime_error("The file \"/proc/relatorio.pdf\" cannot be written.");
                }
                // Both remaining kinds run the query below. With the connection ended it fails for
                // that reason; otherwise the server answers that the table does not exist.
                if (kind == QLatin1String("lost connection"))
                    terminateConnection();
                db::Query q;
                q.setDatabaseName(QStringLiteral("Data_Base"));
                q.setSqlText(QStringLiteral("select coluna from tabela_que_nao_existe"));
                q.open();
            } catch (const std::exception &e) {
                raw = QString::fromUtf8(e.what());
                throw;
            }
        });
        ui::LanguageDispatcher::main()->setActiveLanguage(1);
        // Stays empty if nothing was thrown, so this check keeps the row from passing without a
        // failure.
        QVERIFY(!raw.isEmpty());
        // Gives a description of what is wrong with the text, empty when there is nothing; it is
        // added to the failure message.
        const QString faults = test::languageFaults(shown, language);
        QVERIFY2(faults.isEmpty(), qPrintable(shown + QStringLiteral(" -- ") + faults));
        QCOMPARE(m_erro->mensagemTecnica(), raw);
        // The translation has to keep the path, as it tells the user which file could not be
        // written.
        if (kind == QLatin1String("unwritable file"))
            QVERIFY2(shown.contains(QLatin1String("/proc/relatorio.pdf")), qPrintable(shown));
    }

    // Two failures queued while the dialog is up (two handlers run from its
    // loop): each is shown in turn, every handler returns, and the dialog
    // ends hidden.
    void errorsWhileTheDialogIsShownAreShownInTurn()
    {
        QStringList shown, technical;
        QTimer clicker;
        clicker.setInterval(20);
        // Plays the user: every 20 ms it looks for a dialog that is both visible and in its modal
        // loop. It notes the texts before clicking, because after the click the dialog may already
        // be showing the next error.
        connect(&clicker, &QTimer::timeout, this, [&] {
            if (!m_erro->isVisible() || !m_erro->isModalRunning())
                return;
            shown << m_erro->component<ui::Memo>(QStringLiteral("Memo1"))->toPlainText();
            technical << m_erro->mensagemTecnica();
            QTest::mouseClick(m_erro->component<ui::SpeedButton>(QStringLiteral("SpeedButton1")),
                              Qt::LeftButton);
        });
        clicker.start();
        int returned = 0;
        // Both timers are due at once. The first handler opens the dialog and waits in its loop,
        // and that loop runs the second handler, so the second error is raised while the first is
        // still on screen.
        QTimer::singleShot(0, this, [&] {
            raise(db::DbError(QStringLiteral("primeira falha")));
            ++returned;
        });
        QTimer::singleShot(0, this, [&] {
            raise(db::DbError(QStringLiteral("segunda falha")));
            ++returned;
        });
        // Runs the event loop, without which none of the timers would fire, until both handlers
        // have returned or 10 seconds have passed.
        QTRY_COMPARE_WITH_TIMEOUT(returned, 2, 10000);
        clicker.stop();
        // Exactly two entries, in this order, show that no error was lost, shown twice or
        // overwritten by the other.
        QCOMPARE(shown,
                 (QStringList { QStringLiteral("Erro: primeira falha"),
                                QStringLiteral("Erro: segunda falha") }));
        QCOMPARE(
            technical,
            (QStringList { QStringLiteral("primeira falha"), QStringLiteral("segunda falha") }));
        QVERIFY(!m_erro->isVisible());
        QVERIFY(!m_erro->isModalRunning());
    }

private:
    // The server ends the attached connection; the module learns it on its
    // next statement.
    void terminateConnection()
    {
        // Asks for the process number over the attached connection itself, so it is the number of
        // the very server process to end. The query is closed before psql, on a connection of its
        // own, ends that process.
        db::Query pid;
        pid.setDatabaseName(QStringLiteral("Data_Base"));
        pid.setSqlText(QStringLiteral("select pg_backend_pid() pid from dual"));
        pid.open();
        const QString backend = pid.fieldByName(QStringLiteral("pid")).asString();
        pid.close();
        test::psql(QStringLiteral("select pg_terminate_backend(%1)").arg(backend));
    }

    // Declared before the dialog, so that the application also outlives it if the members are
    // destroyed without cleanupTestCase.
    std::unique_ptr<ui::Application> m_app;
    std::unique_ptr<TF_Erro> m_erro;
    std::unique_ptr<test::AttachedDatabase> m_db;
    int m_observer = 0;
    // Filled by the observer and emptied in init, so both lists cover one test only.
    QStringList m_statements;
    QList<QPair<QString, QString>> m_params;
};

QTEST_MAIN(TestErrorDialog)
#include "tst_error_dialog.moc"
