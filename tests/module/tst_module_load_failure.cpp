// A module whose load fails stays loadable: the host lives on, and every
// export reports the cause as an exception the host can catch. The test
// carries a broken definition of the error dialog, registered before the
// module's own definitions, so that creating the dialog at load fails.
#include "db/Handles.h"

#include <QtTest>
#include <dlfcn.h>

namespace {

using DBSyncFn = void (*)(int32_t, quint64, int32_t);
using ReportFn = void (*)(int32_t, int32_t);
using ExitFn = void (*)();
using BatchFn = int32_t (*)(int32_t, const char *, const char *, const char *, double, const char *,
                            const char *, char *, int32_t);

QByteArray modulePath()
{
    return (qEnvironmentVariable("KORVA_BINARY_DIR") + QStringLiteral("/lib/libkorva_report.so"))
        .toLocal8Bit();
}

template<typename Fn> QString errorOf(Fn fn)
{
    try {
        fn();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

bool anyModuleWindow()
{
    for (QWidget *w : QApplication::allWidgets()) {
        if (w->objectName().startsWith(QLatin1String("F_")))
            return true;
    }
    return false;
}

} // namespace

class TestModuleLoadFailure : public QObject
{
    Q_OBJECT
private slots:
    void failedLoadIsReportedByEveryExport()
    {
        // A host links the shared runtime (its handles come from there).
        QVERIFY(!korva::db::isHandleOpen(1));
        void *lib = dlopen(modulePath().constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(lib, dlerror());
        auto dbSync = reinterpret_cast<DBSyncFn>(dlsym(lib, "DBSync"));
        auto report = reinterpret_cast<ReportFn>(dlsym(lib, "Ex_F_RRelacaoProdutosRecepcionados"));
        auto libExit = reinterpret_cast<ExitFn>(dlsym(lib, "LibExit"));
        auto batch = reinterpret_cast<BatchFn>(dlsym(lib, "KorvaReceivedProductsBatch"));
        QVERIFY(dbSync && report && libExit && batch);

        // The objects made before the failure are gone again.
        QVERIFY(!anyModuleWindow());

        const QStringList errors { errorOf([&] { dbSync(0, 1, 0); }),
                                   errorOf([&] { report(0, 1); }), errorOf([&] { report(0, 0); }) };
        char message[512] = { 0 };
        QCOMPARE(batch(1, "01/01/2026", "31/01/2026", "T", 0, "/dev/null", nullptr, message,
                       sizeof message),
                 1);
        for (const QString &e : errors + QStringList { QString::fromUtf8(message) }) {
            QVERIFY2(e.startsWith(QLatin1String("The report module failed to load:")),
                     qPrintable(e));
            QVERIFY2(e.contains(QLatin1String(":/forms/TF_Erro.json")), qPrintable(e));
        }
        QCOMPARE(errorOf(libExit), QString());
        QCOMPARE(dlclose(lib), 0);

        // Without the broken definition the same process loads the module.
        Q_CLEANUP_RESOURCE(broken_definitions);
        lib = dlopen(modulePath().constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(lib, dlerror());
        dbSync = reinterpret_cast<DBSyncFn>(dlsym(lib, "DBSync"));
        libExit = reinterpret_cast<ExitFn>(dlsym(lib, "LibExit"));
        QVERIFY(anyModuleWindow());
        // Loaded: the unknown handle is now what DBSync refuses.
        QVERIFY(
            errorOf([&] { dbSync(0, 1, 0); }).startsWith(QLatin1String("Invalid database handle")));
        libExit();
        QVERIFY(!anyModuleWindow());
        QCOMPARE(dlclose(lib), 0);
    }
};

QTEST_MAIN(TestModuleLoadFailure)
#include "tst_module_load_failure.moc"
