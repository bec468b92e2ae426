// The lookup dialogs are module-wide objects, created at load in their
// places of the module's order and released at unload.

#include "lifecycle/Lifecycle.h"
#include "lookup/C_PesquisaGlobal.h"
#include "lookup/C_PesquisaGlobal2.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "lookup/C_PesquisaGlobal5Report.h"

#include <QTest>

using namespace korva;

class TstLookupModule : public QObject
{
    Q_OBJECT
private slots:
    void createdInOrderAndReleased()
    {
        module::LibInit();
        QVERIFY(F_PesquisaGlobal && F_PesquisaGlobal2 && F_PesquisaGlobal5
                && F_PesquisaGlobal5Report);
        QCOMPARE(F_PesquisaGlobal5->objectName(), QStringLiteral("F_PesquisaGlobal5"));
        QCOMPARE(F_PesquisaGlobal5Report->objectName(), QStringLiteral("F_PesquisaGlobal5Report"));
        QVERIFY(F_PesquisaGlobal5->isHidden());
        // Places 1 to 4 of the module's creation order.
        const QList<QObject *> lookups { F_PesquisaGlobal, F_PesquisaGlobal2, F_PesquisaGlobal5,
                                         F_PesquisaGlobal5Report };
        for (int i = 0; i < lookups.size(); ++i)
            QCOMPARE(lookups[i]->property("modulePlace").toInt(), i + 1);
        module::LibExit();
        QVERIFY(!F_PesquisaGlobal && !F_PesquisaGlobal2 && !F_PesquisaGlobal5
                && !F_PesquisaGlobal5Report);
    }
};

QTEST_MAIN(TstLookupModule)
#include "tst_lookup_lifecycle.moc"
