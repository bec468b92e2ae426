// A host that runs a plain QCoreApplication: loading the module must not end
// the process (Qt would, on the first window); every export says why the
// module cannot work there.
#include "ModuleLoader.h"
#include "ModuleTest.h"

#include "db/Handles.h"

#include <QCoreApplication>
#include <QtTest>

using korva::test::errorOf;

class TestModuleCoreHost : public QObject
{
    Q_OBJECT
private slots:
    void exportsReportTheMissingWidgetApplication()
    {
        QVERIFY(!qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
        // A host links the shared runtime (its handles come from there).
        QVERIFY(!korva::db::isHandleOpen(1));
        korva::host::ModuleLoader module;
        module.load();
        for (const QString &e :
             { errorOf([&] { module.dbSync(1); }), errorOf([&] { module.showReport(1); }) }) {
            QVERIFY2(e.startsWith(QStringLiteral("O módulo de relatórios não pôde ser carregado:")),
                     qPrintable(e));
            QVERIFY2(e.contains(QLatin1String("QApplication")), qPrintable(e));
        }
        QCOMPARE(errorOf([&] { module.libExit(); }), QString());
        QCOMPARE(module.unload(), 0);
    }
};

QTEST_GUILESS_MAIN(TestModuleCoreHost)
#include "tst_module_core_host.moc"
