// The lookup dialogs are module-wide objects, created at load in their
// places of the module's order and released at unload.

#include "lookup/C_PesquisaGlobal.h"
#include "lookup/C_PesquisaGlobal2.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "lookup/C_PesquisaGlobal5Report.h"
#include "module/Module.h"

#include <QTest>

using namespace korva;

namespace {

// What already existed when the probes at places 3 and 5 were created.
QStringList seenAt3, seenAt5;

// Lists the dialogs that exist at this moment. The order of the names is fixed by the code, so one
// snapshot shows which dialogs exist, not which came first.
QStringList existing()
{
    QStringList names;
    if (F_PesquisaGlobal)
        names << F_PesquisaGlobal->objectName();
    if (F_PesquisaGlobal2)
        names << F_PesquisaGlobal2->objectName();
    if (F_PesquisaGlobal5Report)
        names << F_PesquisaGlobal5Report->objectName();
    return names;
}

QObject *probe3 = nullptr;
QObject *probe5 = nullptr;
// The lambda runs while the program's globals are initialized, so both probes are registered
// before the test calls LibInit().
const bool probesRegistered = [] {
    module::registerModuleObject({ 3, "Probe3",
                                   [](QObject *owner) -> QObject * {
                                       // The snapshot is taken inside the factory, before the
                                       // probe itself exists, so it holds what LibInit() had made
                                       // by then.
                                       seenAt3 = existing();
                                       return new QObject(owner);
                                   },
                                   &probe3 });
    module::registerModuleObject({ 5, "Probe5",
                                   [](QObject *owner) -> QObject * {
                                       seenAt5 = existing();
                                       return new QObject(owner);
                                   },
                                   &probe5 });
    return true;
}();

} // namespace

class TstLookupModule : public QObject
{
    Q_OBJECT
private slots:
    void createdInOrderAndReleased()
    {
        QVERIFY(probesRegistered);
        module::LibInit();
        QVERIFY(F_PesquisaGlobal && F_PesquisaGlobal2 && F_PesquisaGlobal5
                && F_PesquisaGlobal5Report);
        QCOMPARE(F_PesquisaGlobal5->objectName(), QStringLiteral("F_PesquisaGlobal5"));
        QCOMPARE(F_PesquisaGlobal5Report->objectName(), QStringLiteral("F_PesquisaGlobal5Report"));
        QVERIFY(F_PesquisaGlobal5->isHidden());
        // The two snapshots bracket the creation of the report dialog: it is missing at place 3
        // and present at place 5, while the first two dialogs are there both times.
        QCOMPARE(seenAt3, (QStringList { "F_PesquisaGlobal", "F_PesquisaGlobal2" }));
        QCOMPARE(
            seenAt5,
            (QStringList { "F_PesquisaGlobal", "F_PesquisaGlobal2", "F_PesquisaGlobal5Report" }));
        module::LibExit();
        // LibExit() has to set the global pointers back to null as well; deleting the objects
        // alone would leave them dangling and fail here.
        QVERIFY(!F_PesquisaGlobal && !F_PesquisaGlobal2 && !F_PesquisaGlobal5
                && !F_PesquisaGlobal5Report);
    }
};

QTEST_MAIN(TstLookupModule)
#include "tst_lookup_module.moc"
