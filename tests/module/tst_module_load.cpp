// The module as a host uses it: loaded with dlopen, bound to the host's
// connection through the C exports, released with LibExit and unloaded,
// many times in one process.
#include "PgTest.h"

#include <QtTest>
#include <dlfcn.h>

using namespace korva;

namespace {
using DBSyncFn = void (*)(int32_t, db::Handle, int32_t);
using ReportFn = void (*)(int32_t, int32_t);
using ExitFn = void (*)();

QString modulePath()
{
    return qEnvironmentVariable("KORVA_BINARY_DIR") + QStringLiteral("/lib/libkorva_report.so");
}
} // namespace

class TestModuleLoad : public QObject
{
    Q_OBJECT
private slots:
    void loadBindReleaseRepeatedly()
    {
        const db::Handle h = test::openPgHandle();
        for (int i = 0; i < 20; ++i) {
            void *lib = dlopen(modulePath().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
            QVERIFY2(lib, dlerror());
            auto dbSync = reinterpret_cast<DBSyncFn>(dlsym(lib, "DBSync"));
            auto report
                = reinterpret_cast<ReportFn>(dlsym(lib, "Ex_F_RRelacaoProdutosRecepcionados"));
            auto libExit = reinterpret_cast<ExitFn>(dlsym(lib, "LibExit"));
            QVERIFY(dbSync && report && libExit);
            dbSync(int32_t(0xDEADBEEF), h, -1); // the outer arguments are ignored
            // An unknown handle leaves the export as an exception the host can catch.
            bool refused = false;
            try {
                dbSync(0, 77, 0);
            } catch (const std::exception &e) {
                refused = QString::fromUtf8(e.what()).contains(QStringLiteral("handle"));
            }
            QVERIFY(refused);
            dbSync(0, h, 0); // the refused call left the database closed
            if (i == 0) {
                // Only the low byte of the modal flag counts: 256 opens the window
                // non-modally, so the call returns at once; LibExit releases it.
                try {
                    report(0, 256);
                } catch (const std::exception &e) {
                    QFAIL(e.what());
                }
                bool open = false;
                for (QWidget *w : QApplication::topLevelWidgets())
                    open = open
                        || (w->isVisible()
                            && w->objectName() == QLatin1String("F_RRelacaoProdutosRecepcionados"));
                QVERIFY(open);
            }
            libExit();
            for (QWidget *w : QApplication::topLevelWidgets())
                QVERIFY(w->objectName() != QLatin1String("F_RRelacaoProdutosRecepcionados"));
            QCOMPARE(dlclose(lib), 0);
        }
        QVERIFY(db::isHandleOpen(h)); // the module never closes a borrowed handle
        db::closeHandle(h);
    }
};

QTEST_MAIN(TestModuleLoad)
#include "tst_module_load.moc"
