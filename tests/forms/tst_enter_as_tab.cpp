// Enter as Tab on the real received-products form: Enter walks the controls
// in tab order, leaves compound controls (the radio group of the kind of
// reception), and wraps from the last control to the first.
#include "ModuleSession.h"
#include "ReceivedProductsForm.h"

#include "controls/NumEdit.h"

#include "ui/Buttons.h"
#include "ui/DataControls.h"
#include "ui/Editors.h"

#include <QtTest>
#include <optional>

using namespace korva;
using Form = TF_RRelacaoProdutosRecepcionados;

class TestEnterAsTab : public QObject
{
    Q_OBJECT
    std::optional<test::ModuleSession> m_session;

private slots:
    void initTestCase() { m_session.emplace(1); }
    void cleanupTestCase() { m_session.reset(); }

    void enterWalksTheReportFormAndWraps()
    {
        auto f = test::openReceivedProductsForm();
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.get()));
        const QList<QWidget *> order { f->DBLookupComboBox1(), f->cxDateEdit1(), f->cxDateEdit2(),
                                       f->EdtRecepcao(), f->cxRadioGroup1() };
        f->setActiveControl(order.first());
        QStringList visited;
        for (int i = 0; i < order.size(); ++i) {
            QWidget *focused = QApplication::focusWidget();
            QVERIFY(focused);
            QTest::keyClick(focused, Qt::Key_Return);
            QTest::qWait(1);
            visited << (f->activeControl() ? f->activeControl()->objectName() : QString());
        }
        // From the radio group (the last control in tab order) back to the first.
        QCOMPARE(visited,
                 (QStringList { "cxDateEdit1", "cxDateEdit2", "EdtRecepcao", "cxRadioGroup1",
                                "DBLookupComboBox1" }));
        QVERIFY(f->DBLookupComboBox1()->isAncestorOf(QApplication::focusWidget())
                || QApplication::focusWidget() == f->DBLookupComboBox1());
        // Enter changed no choice on the way.
        QCOMPARE(f->cxRadioGroup1()->itemIndex(), 9);
    }
};

QTEST_MAIN(TestEnterAsTab)
#include "tst_enter_as_tab.moc"
