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
            auto report = reinterpret_cast<ReportFn>(dlsym(lib, "Ex_F_RRelacaoProdutosRecepcionados"));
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
            libExit();
            QCOMPARE(dlclose(lib), 0);
        }
        QVERIFY(db::isHandleOpen(h)); // the module never closes a borrowed handle
        db::closeHandle(h);
    }
};

QTEST_MAIN(TestModuleLoad)
#include "tst_module_load.moc"
