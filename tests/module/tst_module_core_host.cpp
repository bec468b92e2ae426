// A host that runs a plain QCoreApplication: loading the module must not end
// the process (Qt would, on the first window); every export says why the
// module cannot work there.
#include "db/Handles.h"
#include <QCoreApplication>

#include <QtTest>
#include <dlfcn.h>

namespace {
using DBSyncFn = void (*)(int32_t, quint64, int32_t);
using ReportFn = void (*)(int32_t, int32_t);
using ExitFn = void (*)();

template<typename Fn> QString errorOf(Fn fn)
{
    try {
        fn();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}
} // namespace

class TestModuleCoreHost : public QObject
{
    Q_OBJECT
private slots:
    void exportsReportTheMissingWidgetApplication()
    {
        QVERIFY(!qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
        const QByteArray path
            = (qEnvironmentVariable("KORVA_BINARY_DIR") + QStringLiteral("/lib/libkorva_report.so"))
                  .toLocal8Bit();
        // A host links the shared runtime (its handles come from there).
        QVERIFY(!korva::db::isHandleOpen(1));
        void *lib = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(lib, dlerror());
        auto dbSync = reinterpret_cast<DBSyncFn>(dlsym(lib, "DBSync"));
        auto report = reinterpret_cast<ReportFn>(dlsym(lib, "Ex_F_RRelacaoProdutosRecepcionados"));
        auto libExit = reinterpret_cast<ExitFn>(dlsym(lib, "LibExit"));
        QVERIFY(dbSync && report && libExit);
        for (const QString &e :
             { errorOf([&] { dbSync(0, 1, 0); }), errorOf([&] { report(0, 1); }) }) {
            QVERIFY2(e.startsWith(QLatin1String("The report module failed to load:")),
                     qPrintable(e));
            QVERIFY2(e.contains(QLatin1String("QApplication")), qPrintable(e));
        }
        QCOMPARE(errorOf(libExit), QString());
        QCOMPARE(dlclose(lib), 0);
    }
};

QTEST_GUILESS_MAIN(TestModuleCoreHost)
#include "tst_module_core_host.moc"
