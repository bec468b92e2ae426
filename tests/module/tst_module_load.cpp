// The module as a host uses it: loaded with dlopen, bound to the host's
// connection through the C exports, released with LibExit and unloaded,
// many times in one process.
#include "ModuleLoader.h"
#include "PgTest.h"

#include <QtTest>

using namespace korva;

class TestModuleLoad : public QObject
{
    Q_OBJECT
private slots:
    void loadBindReleaseRepeatedly()
    {
        const db::Handle h = test::openPgHandle();
        for (int i = 0; i < 20; ++i) {
            host::ModuleLoader module;
            module.load();
            module.dbSync(h, int32_t(0xDEADBEEF), -1); // the outer arguments are ignored
            // An unknown handle leaves the export as an exception the host can
            // catch, naming the handle; the bound connection stays.
            bool refused = false;
            try {
                module.dbSync(77);
            } catch (const std::exception &e) {
                refused = QString::fromUtf8(e.what()).contains(QStringLiteral("77"));
            }
            QVERIFY(refused);
            module.dbSync(h);
            if (i == 0) {
                // Only the low byte of the modal flag counts: 256 opens the window
                // non-modally, so the call returns at once; LibExit releases it.
                try {
                    module.showReport(256);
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
            module.libExit();
            for (QWidget *w : QApplication::topLevelWidgets())
                QVERIFY(w->objectName() != QLatin1String("F_RRelacaoProdutosRecepcionados"));
            QCOMPARE(module.unload(), 0);
        }
        QVERIFY(db::isHandleOpen(h)); // the module never closes a borrowed handle
        db::closeHandle(h);
    }
};

QTEST_MAIN(TestModuleLoad)
#include "tst_module_load.moc"
