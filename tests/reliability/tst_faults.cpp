// Faults under the received-products report, its preview, the lookup and the
// exports, on a PostgreSQL cluster of the test's own (stopped and restarted
// here): every failure ends in a clear message, the window stays usable, the
// process does not crash and no partial file passes for a finished one.
#include "../forms/FormTestHelpers.h"
#include "ErrorDialogs.h"
#include "PdfText.h"
#include "ReceivedProductsForm.h"
#include "ScratchCluster.h"

#include "reports/received_products/U_RRelacaoProdutosRecepcionados.h"

#include "controls/NumEdit.h"
#include "datamodule/U_Datamodule_Library.h"
#include "forms/dialogs/U_Erro.h"
#include "forms/dialogs/U_Preview.h"
#include "forms/dialogs/U_RelatorioExportar.h"
#include "lifecycle/Lifecycle.h"
#include "lookup/C_PesquisaGlobal5.h"

#include "db/Database.h"
#include "db/Query.h"
#include "engine/Report.h"
#include "engine/Viewer.h"
#include "ui/Application.h"
#include "ui/Buttons.h"
#include "ui/Editors.h"
#include "ui/Messages.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <linux/capability.h>
#include <memory>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace korva;

namespace {

using Form = TF_RRelacaoProdutosRecepcionados;

const QString kExported = QStringLiteral("Relatório exportado com sucesso");
const QString kSheetError = QStringLiteral("Erro ao Gerar Arquivo! Por favor verifique se esta "
                                           "instalado o programa: Office ou OpenOffice.");

std::unique_ptr<Form> openForm()
{
    return test::openReceivedProductsForm(QDate(2026, 1, 1), QDate(2026, 2, 28));
}

using test::clickButton;
using test::pdfText;

using test::ErrorDialogs;

// While it lives, file permission bits bind this thread even when it runs
// as root: the capabilities that override them leave the effective set
// (they stay permitted and come back afterwards).
class PermissionBitsBind
{
public:
    PermissionBitsBind()
    {
        if (geteuid() != 0)
            return;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = { m_saved[0], m_saved[1] };
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_changed = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~PermissionBitsBind()
    {
        if (m_changed)
            syscall(SYS_capset, &m_header, m_saved);
    }
    bool ok() const { return geteuid() != 0 || m_changed; }

private:
    __user_cap_header_struct m_header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct m_saved[2] {};
    bool m_changed = false;
};

// A folder nobody may write into (its owner included).
struct ReadOnlyFolder
{
    QTemporaryDir dir;
    ReadOnlyFolder()
    {
        QFile::setPermissions(dir.path(),
                              QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }
    ~ReadOnlyFolder()
    {
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString filePath(const QString &name) const { return dir.filePath(name); }
    QStringList entries() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

bool isConnectionError(const QString &text)
{
    // The dialog shows the runtime's text in the module's language (Portuguese here).
    if (text.contains(QStringLiteral("conexão"), Qt::CaseInsensitive)
        && (text.contains(QStringLiteral("perdida"), Qt::CaseInsensitive)
            || text.contains(QStringLiteral("fechada"), Qt::CaseInsensitive)))
        return true;
    return text.contains(QStringLiteral("connection"), Qt::CaseInsensitive)
        && (text.contains(QStringLiteral("lost"), Qt::CaseInsensitive)
            || text.contains(QStringLiteral("closed"), Qt::CaseInsensitive));
}

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT
    test::ScratchCluster m_pg;
    db::Handle m_handle = 0;
    QTemporaryDir m_dir;
    QString m_printed; // where the printer's output goes

    // What the host does after (re)connecting: a new handle handed to the module.
    void connectModule()
    {
        if (m_handle)
            db::closeHandle(m_handle);
        m_handle = db::openHandle(QStringLiteral("POSTGRES"), m_pg.params());
        module::DBSync(m_handle);
        DataModule_Library->SetEmpresa(1);
    }

    void restartAndReconnect()
    {
        QString error;
        QVERIFY2(m_pg.start(&error), qPrintable(error));
        connectModule();
    }

    // The form prints again once the module has a live connection.
    void verifyPrintsAgain()
    {
        QFile::remove(m_printed);
        ErrorDialogs errors;
        ui::MessageSink sink;
        auto f = openForm();
        clickButton(f.get(), "B_Imprime");
        QVERIFY2(errors.shown.isEmpty(), qPrintable(errors.shown.join('|')));
        QVERIFY2(sink.texts().isEmpty(), qPrintable(sink.texts().join('|')));
        QVERIFY(pdfText(m_printed).contains(QStringLiteral("Relação Produtos Recepcionados")));
    }

    // The backend that serves the module's connection.
    QString modulePid()
    {
        db::Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.setSqlText(QStringLiteral("select pg_backend_pid() pid from dual"));
        q.open();
        return q.field(0).asString();
    }

private slots:
    void initTestCase()
    {
        if (!test::ScratchCluster::serverInstalled())
            QSKIP("PostgreSQL 15 server programs are not installed");
        QString error;
        QVERIFY2(m_pg.init(&error), qPrintable(error));
        QVERIFY2(m_pg.loadSchema(&error), qPrintable(error));
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        m_printed = m_dir.filePath(QStringLiteral("printed.pdf"));
        qputenv("KORVA_PRINTER_PDF", m_printed.toLocal8Bit());
        module::LibInit();
        connectModule();
    }

    void cleanupTestCase()
    {
        module::LibExit();
        if (m_handle)
            db::closeHandle(m_handle);
        m_pg.stop();
    }

    void cleanup()
    {
        qputenv("KORVA_PRINTER_PDF", m_printed.toLocal8Bit());
        if (!m_pg.isRunning())
            restartAndReconnect();
    }

    // The server goes down while the report query waits for its rows.
    void serverStopsDuringReportQuery()
    {
        auto f = openForm();
        QFile::remove(m_printed);
        // A session holding the report's main table makes its query wait.
        std::unique_ptr<QProcess> locker(m_pg.startPsql(
            QStringLiteral("begin; lock table korva_ven.recepcao_produto in access exclusive mode;"
                           " select pg_sleep(60)")));
        QVERIFY(QTest::qWaitFor(
            [&] {
                QString held;
                m_pg.psql(QStringLiteral("select count(*) from pg_locks l join pg_class c"
                                         " on c.oid = l.relation where c.relname ="
                                         " 'recepcao_produto' and l.mode = 'AccessExclusiveLock'"
                                         " and l.granted"),
                          &held);
                return held == QLatin1String("1");
            },
            20000));
        std::atomic<bool> waited { false };
        std::thread stopper([&] {
            for (int i = 0; i < 400 && !waited; ++i) {
                QString n;
                m_pg.psql(QStringLiteral("select count(*) from pg_stat_activity where"
                                         " application_name = 'korva' and wait_event_type ="
                                         " 'Lock'"),
                          &n);
                waited = n == QLatin1String("1");
                if (!waited)
                    QThread::msleep(50);
            }
            m_pg.stop();
        });

        ErrorDialogs errors;
        ui::MessageSink sink;
        clickButton(f.get(), "B_Imprime");
        stopper.join();
        locker->waitForFinished(20000);
        QVERIFY(waited);
        QCOMPARE(errors.shown.size(), 1);
        QVERIFY2(isConnectionError(errors.shown.first()), qPrintable(errors.shown.first()));
        QVERIFY(sink.texts().isEmpty());
        QVERIFY(!QFile::exists(m_printed));
        QVERIFY(!f->isClickRunning());
        QVERIFY(f->isVisible());
        QVERIFY(!QApplication::overrideCursor());

        // Each further try says the same, and the window still closes.
        clickButton(f.get(), "B_Visualiza");
        QCOMPARE(errors.shown.size(), 2);
        QVERIFY2(isConnectionError(errors.shown.last()), qPrintable(errors.shown.last()));
        QVERIFY(!F_Preview);
        clickButton(f.get(), "B_Sair");
        QVERIFY(!f->isVisible());

        restartAndReconnect();
        verifyPrintsAgain();
    }

    // The server goes down with the preview open: before its pages are made
    // (right after the report query) or after. Paging, zoom and printing work
    // from what was read; the next run reports the lost connection.
    void serverStopsWithPreviewOpen_data()
    {
        QTest::addColumn<bool>("beforePages");
        QTest::newRow("before the pages are made") << true;
        QTest::newRow("after the pages are made") << false;
    }
    void serverStopsWithPreviewOpen()
    {
        QFETCH(bool, beforePages);
        auto f = openForm();
        QFile::remove(m_printed);
        ErrorDialogs errors;
        ui::MessageSink sink;
        const int observer = db::addStatementObserver([&](const db::StatementEvent &e) {
            if (beforePages && e.ok && e.builtText.contains(QStringLiteral("PRG #8090")))
                m_pg.stop();
        });
        int pages = 0, lastPage = 0;
        bool shown = false;
        QTimer::singleShot(50, [&] {
            if (!QTest::qWaitFor([] { return F_Preview && F_Preview->IsExecuted(); }, 20000)) {
                if (F_Preview)
                    F_Preview->setModalResult(ui::Form::mrCancel);
                return;
            }
            shown = true;
            if (!beforePages)
                m_pg.stop();
            TF_Preview *p = F_Preview;
            pages = p->Viewer()->pageCount();
            p->component<ui::SpeedButton>(QStringLiteral("SpeedButton6"))->performClick();
            lastPage = p->Viewer()->absolutePageNo();
            p->component<ui::SpeedButton>(QStringLiteral("SpeedButton3"))->performClick();
            p->ZoomList()->setCurrentIndex(1);
            ui::fireEvent(p->ZoomList(), "OnChange");
            p->component<ui::SpeedButton>(QStringLiteral("B_Imprime"))->performClick();
            p->component<ui::SpeedButton>(QStringLiteral("B_Sair"))->performClick();
        });
        clickButton(f.get(), "B_Visualiza");
        db::removeStatementObserver(observer);
        QVERIFY(!m_pg.isRunning());
        QVERIFY(shown);
        QVERIFY(!F_Preview);
        QVERIFY(pages >= 1);
        QCOMPARE(lastPage, pages);
        QVERIFY2(errors.shown.isEmpty(), qPrintable(errors.shown.join('|')));
        QVERIFY2(sink.texts().isEmpty(), qPrintable(sink.texts().join('|')));
        const QString printed = pdfText(m_printed);
        QVERIFY(printed.contains(QStringLiteral("Relação Produtos Recepcionados")));
        QVERIFY(printed.contains(QStringLiteral("Total Geral :")));

        clickButton(f.get(), "B_Visualiza");
        QCOMPARE(errors.shown.size(), 1);
        QVERIFY2(isConnectionError(errors.shown.first()), qPrintable(errors.shown.first()));
        QVERIFY(!F_Preview);
        QVERIFY(!f->isClickRunning());

        restartAndReconnect();
        verifyPrintsAgain();
    }

    // The server goes down with the lookup open over a result still being
    // read: scrolling on and searching report it, the dialog stays open and
    // cancels normally.
    void serverStopsDuringLookup()
    {
        TF_PesquisaGlobal5 *f = F_PesquisaGlobal5;
        ErrorDialogs errors;
        ui::MessageSink sink;
        int readBefore = -1, readAfter = -1, gridRows = -1, afterSearch = -1;
        bool openAfterScroll = false, openAfterSearch = false;
        QTimer::singleShot(0, [&] {
            if (!QTest::qWaitForWindowExposed(f))
                return f->setModalResult(ui::Form::mrCancel);
            readBefore = f->Query->recordCount();
            m_pg.stop();
            f->setActiveControl(f->DBGrid1);
            QTest::keyClick(f->DBGrid1, Qt::Key_End, Qt::ControlModifier);
            QTest::qWait(50);
            for (int i = 0; i < 5; ++i)
                QTest::keyClick(f->DBGrid1, Qt::Key_PageDown);
            QTest::qWait(50);
            readAfter = f->Query->recordCount();
            gridRows = f->DBGrid1->model()->rowCount();
            openAfterScroll = f->isVisible();
            const int errorsAfterScroll = errors.shown.size();

            f->setActiveControl(f->Word_Search);
            f->Word_Search->setText(QStringLiteral("7"));
            f->dispatchKey(ui::vk::Return);
            openAfterSearch = f->isVisible();
            afterSearch = errors.shown.size() - errorsAfterScroll;
            f->dispatchKey(ui::vk::Escape);
        });
        const QString sql = QStringLiteral("select g \"N\", 'Linha ' || g \"TEXTO\" from "
                                           "generate_series(1, 5000) g");
        QVariant result;
        try {
            result = f->Open(sql, 1, 1, 3, pgWordSearch, QString());
        } catch (const std::exception &e) {
            QFAIL(qPrintable(QStringLiteral("the lookup let an error through: ")
                             + QString::fromUtf8(e.what())));
        }
        QVERIFY(result.isNull());
        QVERIFY(readBefore > 0 && readBefore < 5000);
        QVERIFY(openAfterScroll);
        QVERIFY(openAfterSearch);
        QCOMPARE(readAfter, readBefore); // nothing more could be read
        QVERIFY(gridRows <= readAfter);
        QVERIFY2(errors.shown.size() == 2 && afterSearch == 1, qPrintable(errors.shown.join('|')));
        for (const QString &text : errors.shown)
            QVERIFY2(isConnectionError(text), qPrintable(text));
        QVERIFY(sink.texts().isEmpty());
        QVERIFY(!f->isVisible());

        // Connected again, the next call reads on as the grid scrolls.
        restartAndReconnect();
        readAfter = -1;
        QTimer::singleShot(0, [&] {
            if (!QTest::qWaitForWindowExposed(f))
                return f->setModalResult(ui::Form::mrCancel);
            f->setActiveControl(f->DBGrid1);
            QTest::keyClick(f->DBGrid1, Qt::Key_End, Qt::ControlModifier);
            readAfter = f->Query->recordCount();
            f->setActiveControl(f->Word_Search);
            f->Word_Search->setText(QStringLiteral("Linha 4321"));
            f->dispatchKey(ui::vk::Return); // one row: the dialog closes with it
        });
        QCOMPARE(f->Open(sql, 1, 2, 4, pgWordSearch, QString()), QVariant(4321.0));
        QVERIFY(readAfter > readBefore);
        QCOMPARE(errors.shown.size(), 2);
        QVERIFY(!QApplication::overrideCursor());
    }

    // The server ends the module's session between two runs: the next run
    // says so, and once the host has connected again the report runs.
    void sessionTerminatedBetweenRuns()
    {
        auto f = openForm();
        ErrorDialogs errors;
        ui::MessageSink sink;
        QFile::remove(m_printed);
        clickButton(f.get(), "B_Imprime");
        QVERIFY(QFile::exists(m_printed));
        QVERIFY(errors.shown.isEmpty());

        QString out;
        QVERIFY2(
            m_pg.psql(QStringLiteral("select pg_terminate_backend(%1, 10000)").arg(modulePid()),
                      &out),
            qPrintable(out));
        QCOMPARE(out, QStringLiteral("t"));
        QFile::remove(m_printed);
        clickButton(f.get(), "B_Imprime");
        QCOMPARE(errors.shown.size(), 1);
        QVERIFY2(isConnectionError(errors.shown.first()), qPrintable(errors.shown.first()));
        QVERIFY(!QFile::exists(m_printed));
        QVERIFY(!f->isClickRunning());
        QVERIFY(sink.texts().isEmpty());

        connectModule();
        verifyPrintsAgain();
    }

    // PDF output that cannot be written: to a full device and into a folder
    // without write permission, by the printer, by the report's PDF device
    // and through the export dialog. Each reports the failure; none leaves a
    // file or a success message behind.
    void pdfOutputFails_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("full"); // /dev/full, else a read-only folder
        for (const char *way : { "printer", "device", "export" }) {
            QTest::addRow("%s, full device", way) << QString::fromLatin1(way) << true;
            QTest::addRow("%s, read-only folder", way) << QString::fromLatin1(way) << false;
        }
    }
    void pdfOutputFails()
    {
        QFETCH(QString, way);
        QFETCH(bool, full);
        auto f = openForm();
        f->PrepareReport(nullptr);
        ReadOnlyFolder folder;
        const QString inFolder = folder.filePath(QStringLiteral("relatorio.pdf"));
        const QString target = full ? QStringLiteral("/dev/full") : inFolder;
        ErrorDialogs errors;
        ui::MessageSink sink;
        bool dialogOpen = false;
        {
            PermissionBitsBind bits;
            QVERIFY(bits.ok());
            if (way == QLatin1String("printer")) {
                qputenv("KORVA_PRINTER_PDF", target.toLocal8Bit());
                clickButton(f.get(), "B_Imprime");
            } else if (way == QLatin1String("device")) {
                f->ppReport1()->setDevice(report::Device::PdfFile);
                f->ppReport1()->outputFileName = target;
                ui::guarded(f.get(), [&] { f->ppReport1()->print(); });
            } else if (full) {
                // The dialog adds ".pdf" to the path; the print form's own
                // operation takes the name as given.
                ui::guarded(f.get(), [&] { f->exportar_pdf(f->ppReport1(), target); });
            } else {
                test::whenModal<TF_RelatorioExportar>([&](TF_RelatorioExportar *d) {
                    d->component<ui::ComboBox>(QStringLiteral("cxComboFormaExportar"))
                        ->setCurrentIndex(1);
                    d->component<ui::Edit>(QStringLiteral("caminho"))
                        ->setText(folder.filePath(QStringLiteral("relatorio")));
                    d->component<ui::SpeedButton>(QStringLiteral("B_Localiza"))->performClick();
                    dialogOpen = d->isModalRunning();
                });
                f->exportar_relatorio(f->Q_Relatorio(), f->ppReport1(), 0);
                QVERIFY(dialogOpen);
            }
        }
        QCOMPARE(errors.shown.size(), 1);
        QVERIFY2(!sink.texts().contains(kExported), qPrintable(sink.texts().join('|')));
        QVERIFY2(
            errors.shown.first().contains(full ? QStringLiteral("/dev/full") : folder.dir.path()),
            qPrintable(errors.shown.first()));
        QVERIFY2(folder.entries().isEmpty(), qPrintable(folder.entries().join('|')));
        QVERIFY(!f->isClickRunning());
    }

    // The spreadsheet export into a folder without write permission (a
    // missing folder and a full device are covered with the export itself).
    void spreadsheetIntoReadOnlyFolder()
    {
        auto f = openForm();
        f->PrepareReport(nullptr);
        ReadOnlyFolder folder;
        ui::MessageSink sink;
        bool dialogOpen = false;
        test::whenModal<TF_RelatorioExportar>([&](TF_RelatorioExportar *d) {
            d->component<ui::Edit>(QStringLiteral("caminho"))
                ->setText(folder.filePath(QStringLiteral("relatorio.xlsx")));
            d->component<ui::SpeedButton>(QStringLiteral("B_Localiza"))->performClick();
            dialogOpen = d->isModalRunning();
        });
        {
            PermissionBitsBind bits;
            QVERIFY(bits.ok());
            f->exportar_relatorio(f->Q_Relatorio(), f->ppReport1(), 0);
        }
        QVERIFY(dialogOpen);
        // The message, then the real cause on a line of its own.
        QCOMPARE(sink.texts().size(), 1);
        QCOMPARE(sink.texts().first().section(QLatin1Char('\n'), 0, 0), kSheetError);
        // The cause names the file and the system's reason, in the module's
        // language (Qt's own texts are translated too).
        const QString cause = sink.texts().first().section(QLatin1Char('\n'), 1);
        QVERIFY2(cause.contains(QStringLiteral("relatorio.xlsx"))
                     && (cause.contains(QStringLiteral("Permission denied"))
                         || cause.contains(QStringLiteral("Permissão negada"))),
                 qPrintable(sink.texts().first()));
        QVERIFY2(folder.entries().isEmpty(), qPrintable(folder.entries().join('|')));
    }
};

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
