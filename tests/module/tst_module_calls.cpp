// The real module as a host drives it (dlopen and the C exports): what exists
// after load and after LibExit, and the report call in its modal and
// non-modal forms, normal and failing.
#include "ModuleLoader.h"
#include "ModuleTest.h"
#include "PgTest.h"
#include "WindowWatch.h"

#include "ui/ComponentRegistry.h"
#include "ui/Messages.h"

#include <QtTest>

using namespace korva;
using test::findModuleObject;

namespace {

// A host's calls are replayed here against the loaded library: load, dbSync, showReport, unload,
// with the connection opened before and closed after. Objects are looked up by name from outside,
// which shows what the module creates and what it leaves behind. For report calls, a session
// setting on the host's own handle provokes the failure, and a window watcher plays the user.
const QString kReportForm = QStringLiteral("F_RRelacaoProdutosRecepcionados");

// Session settings of the host's connection, as the module sees them.
void setSessionSetting(db::Handle h, const QString &name, const QString &value)
{
    // The setting must land in the very session the module uses, so a temporary Database borrows
    // the same handle under a name of its own.
    db::Database probe;
    probe.setDatabaseName(QStringLiteral("Probe_Base"));
    probe.attachHandle(h);
    db::Query q;
    q.setDatabaseName(QStringLiteral("Probe_Base"));
    q.setSql({ QStringLiteral("select set_config(:n, :v, false)") });
    q.paramByName(QStringLiteral("n")).setAsString(name);
    q.paramByName(QStringLiteral("v")).setAsString(value);
    q.open();
    q.close();
    // Detached only after the query is closed, so the handle goes back to the caller still open.
    probe.detachHandle();
}

} // namespace

class TestModuleCalls : public QObject
{
    Q_OBJECT
private slots:
    void objectsInCreationOrder()
    {
        // The order matters: each object carries its place, counted from 1, in modulePlace, so
        // F_PesquisaGlobal has 1 and DataModule_Library 6. Loading alone creates them; no
        // connection is bound in this test.
        const QStringList names { QStringLiteral("F_PesquisaGlobal"),
                                  QStringLiteral("F_PesquisaGlobal2"),
                                  QStringLiteral("F_PesquisaGlobal5"),
                                  QStringLiteral("F_PesquisaGlobal5Report"),
                                  QStringLiteral("F_Erro"),
                                  QStringLiteral("DataModule_Library") };
        // Component classes whose factories live in the module.
        const QStringList classes { QStringLiteral("TNumEdit"), QStringLiteral("ReportViewer") };
        auto &registry = ui::ComponentRegistry::instance();
        // Checked before the load as well, so that what is found later can only come from it.
        for (const QString &name : names)
            QVERIFY2(!findModuleObject(name), qPrintable(name));
        for (const QString &name : classes)
            QVERIFY2(!registry.hasClass(name), qPrintable(name));
        host::ModuleLoader m;
        m.load();
        for (const QString &name : classes)
            QVERIFY2(registry.hasClass(name), qPrintable(name));
        for (int i = 0; i < names.size(); ++i) {
            QObject *o = findModuleObject(names[i]);
            QVERIFY2(o, qPrintable(names[i]));
            QCOMPARE(o->property("modulePlace").toInt(), i + 1);
            // The cast to QWidget is valid only for widgets, hence the check first. The forms
            // exist from the load on but stay hidden.
            if (o->isWidgetType())
                QVERIFY(!static_cast<QWidget *>(o)->isVisible());
        }
        // LibExit is called apart from the unload, so the clean-up is checked while the library is
        // still loaded.
        m.libExit();
        for (const QString &name : names)
            QVERIFY2(!findModuleObject(name), qPrintable(name));
        // Forgotten with the module: none may point into unloaded code.
        for (const QString &name : classes)
            QVERIFY2(!registry.hasClass(name), qPrintable(name));
        QCOMPARE(m.unload(), 0);
    }

    void reportCall_data()
    {
        QTest::addColumn<int>("modal");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("message");

        const QString warning
            = QStringLiteral("Data/hora do servidor é muito diferente do computador local.");
        // Four hours is past the 3 h limit for modal windows, with an hour to spare for the time
        // the test itself takes.
        const QString fourHoursAhead = QDateTime::currentDateTime().addSecs(4 * 3600).toString(
            QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QTest::newRow("modal, closed by the user")
            << 1 << QString() << QString() << false << true << QString();
        QTest::newRow("modal, server clock 4 h off")
            << 1 << QStringLiteral("korva.sysdate") << fourHoursAhead << false << false << warning;
        QTest::newRow("modal, company list fails")
            << 1 << QStringLiteral("korva.permissao_falha") << QStringLiteral("1") << true << false
            << QString();
        // A non-modal window may open with clocks far apart, but a server time that cannot be read
        // still makes the call fail.
        QTest::newRow("non-modal, clock query fails")
            << 0 << QStringLiteral("korva.sysdate") << QStringLiteral("not a time") << true << false
            << QString();
    }
    void reportCall()
    {
        QFETCH(int, modal);
        QFETCH(QString, setting);
        QFETCH(QString, value);
        QFETCH(bool, fails);
        QFETCH(bool, shown);
        QFETCH(QString, message);

        const db::Handle h = test::openPgHandle();
        host::ModuleLoader m;
        m.load();
        m.dbSync(h);
        // Set after binding and before the report call, on the handle just handed to the module.
        if (!setting.isEmpty())
            setSessionSetting(h, setting, value);

        // Watches the windows while the call runs: closes the report window
        // once it is up, and any error dialog (which must not come up).
        QPointer<QWidget> window;
        bool closeAsked = false;
        bool errorDialog = false;
        // A modal showReport returns only when its window closes, so the closing has to come from
        // this callback while the call is still running. closeAsked limits it to one close and
        // later tells whether the window ever appeared.
        test::WindowWatch watch([&](QWidget *w) {
            if (w->objectName() == kReportForm && !closeAsked) {
                window = w;
                closeAsked = true;
                w->close();
            } else if (w->objectName() == QLatin1String("F_Erro")) {
                errorDialog = true;
                w->close();
            }
        });

        ui::MessageSink sink;
        QString error;
        // Failures cross the library border as exceptions, and the text is kept for the checks
        // below. A refusal over the clock is no failure: it gives a warning and no exception.
        try {
            m.showReport(modal);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        // The callback refers to local variables and is stopped before the results are read.
        watch.stop();

        QCOMPARE(!error.isEmpty(), fails);
        QCOMPARE(closeAsked, shown);
        QVERIFY(!errorDialog);
        QCOMPARE(sink.texts(), message.isEmpty() ? QStringList() : QStringList { message });
        if (shown)
            QVERIFY(!window); // closed and destroyed before the call returned
        // No report window is left behind, hidden or not.
        QVERIFY(!findModuleObject(kReportForm));

        if (!setting.isEmpty())
            setSessionSetting(h, setting, QString());
        // The module is still bound to the handle, so it is unloaded before the handle is closed.
        QCOMPARE(m.unload(), 0);
        db::closeHandle(h);
    }
};

// A widget application is required: under a plain QCoreApplication the exports only report an
// error.
QTEST_MAIN(TestModuleCalls)
#include "tst_module_calls.moc"
