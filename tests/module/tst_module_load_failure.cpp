// A module whose load fails stays loadable: the host lives on, and every
// export reports the cause as an exception the host can catch. The test
// carries a broken definition of the error dialog, registered before the
// module's own definitions, so that creating the dialog at load fails.
#include "ModuleLoader.h"
#include "ModuleTest.h"

#include "db/Handles.h"

#include <QtTest>

using korva::test::errorOf;

namespace {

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
        korva::host::ModuleLoader module;
        module.load();

        // The objects made before the failure are gone again.
        QVERIFY(!anyModuleWindow());

        korva::host::ModuleLoader::BatchRequest batch;
        batch.company = 1;
        batch.from = QStringLiteral("01/01/2026");
        batch.to = QStringLiteral("31/01/2026");
        batch.pdfFile = QStringLiteral("/dev/null");
        QString message;
        QCOMPARE(module.batch(batch, message), 1);
        const QStringList errors { errorOf([&] { module.dbSync(1); }),
                                   errorOf([&] { module.showReport(1); }),
                                   errorOf([&] { module.showReport(0); }), message };
        for (const QString &e : errors) {
            QVERIFY2(e.startsWith(QStringLiteral("O módulo de relatórios não pôde ser carregado:")),
                     qPrintable(e));
            QVERIFY2(e.contains(QLatin1String(":/forms/TF_Erro.json")), qPrintable(e));
        }
        QCOMPARE(errorOf([&] { module.libExit(); }), QString());
        QCOMPARE(module.unload(), 0);

        // Without the broken definition the same process loads the module.
        Q_CLEANUP_RESOURCE(broken_definitions);
        module.load();
        QVERIFY(anyModuleWindow());
        // Loaded: the unknown handle is now what DBSync refuses.
        QVERIFY(
            errorOf([&] {
                module.dbSync(1);
            }).contains(QStringLiteral("O identificador de conexão 1 não é uma conexão aberta")));
        module.libExit();
        QVERIFY(!anyModuleWindow());
        QCOMPARE(module.unload(), 0);
    }
};

QTEST_MAIN(TestModuleLoadFailure)
#include "tst_module_load_failure.moc"
