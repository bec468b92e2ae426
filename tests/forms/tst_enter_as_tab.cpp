// Enter as Tab on the real received-products form: Enter walks the controls
// in tab order, leaves compound controls (the radio group of the kind of
// reception), and wraps from the last control to the first. Every editor
// takes what is typed after any way the focus reaches it.
#include "ModuleSession.h"
#include "ReceivedProductsForm.h"
#include "WindowWatch.h"

#include "controls/NumEdit.h"
#include "forms/base/C_Global_Form5.h"
#include "forms/dialogs/U_Preview.h"
#include "forms/dialogs/U_RelatorioExportar.h"

#include "ui/Buttons.h"
#include "ui/DataControls.h"
#include "ui/Editors.h"
#include "ui/Messages.h"

#include <QtTest>
#include <functional>
#include <optional>

using namespace korva;
using Form = TF_RRelacaoProdutosRecepcionados;

namespace {

// How the focus reaches a field.
enum class Arrival { Enter, Tab, Backtab, ActiveControl, SetFocus, Mouse };

// A field on a real form, with its value as text and a way to give it one.
struct Field
{
    // Owns the form. The widget below and the pointer that the read function captures point into
    // this form, so they are valid only while some copy of the Field still holds it.
    std::shared_ptr<ui::Form> form;
    QWidget *widget = nullptr;
    std::function<QString()> read;
};

Field reportDate(int which)
{
    // The release hands the form over from its single owner to a shared one, so that a Field can
    // be returned and copied together with its form.
    std::shared_ptr<Form> f(test::openReceivedProductsForm().release());
    // 1 selects the start of the period; any other number selects its end.
    ui::DateEdit *edit = which == 1 ? f->cxDateEdit1() : f->cxDateEdit2();
    return { f, edit, [edit] { return edit->text(); } };
}

Field reportNumber()
{
    std::shared_ptr<Form> f(test::openReceivedProductsForm().release());
    TNumEdit *edit = f->EdtRecepcao();
    // A value is set first because typingAfterEveryFocusMove needs old text to replace. If the
    // typed digits were added to it, the result would be 4512345 or 1234545 instead of 12345.
    edit->SetValue(45);
    // Format 'f' with 0 decimals gives plain digits, so the number can be compared with the typed
    // keys as text.
    return { f, edit, [edit] { return QString::number(edit->GetValue(), 'f', 0); } };
}

Field exportPath()
{
    std::shared_ptr<TF_RelatorioExportar> f(CreateForm<TF_RelatorioExportar>());
    // Shown without a modal loop, since this function has to return before the test can move the
    // focus and type.
    f->showNonModal();
    auto *edit = f->component<ui::Edit>(QStringLiteral("caminho"));
    // The old path has an accent, a space and another folder, so any part of it left after typing
    // shows up in the comparison.
    edit->setText(QStringLiteral("/tmp/relatório antigo.xlsx"));
    return { f, edit, [edit] { return edit->text(); } };
}

// Types text as the keyboard does, accented letters included (QTest's own
// typing takes ASCII only).
void typeText(QWidget *w, const QString &text)
{
    // Goes through the text one UTF-16 unit at a time, so each accented letter must be a single
    // precomposed character, as ç, õ and ñ are in the export path.
    for (const QChar ch : text) {
        if (ch.unicode() < 128) {
            QTest::keyClick(w, ch.toLatin1());
            continue;
        }
        // There is no key code for the letter; the editor gets it from the event's text. sendEvent
        // delivers at once, so both events can live on the stack.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}

} // namespace

// The test data columns store these two types in a QVariant, which needs the declarations. They
// must stand at global scope, after Arrival and Field are defined.
Q_DECLARE_METATYPE(Arrival)
Q_DECLARE_METATYPE(std::function<Field()>)

class TestEnterAsTab : public QObject
{
    Q_OBJECT
    std::optional<test::ModuleSession> m_session;

private slots:
    // One session serves all the tests. The optional lets it start here and end in
    // cleanupTestCase, rather than with the test object's own construction and destruction.
    void initTestCase() { m_session.emplace(1); }
    void cleanupTestCase() { m_session.reset(); }

    // Presses Enter once for each of the five controls, starting on the first, and notes the
    // active control after each press. The names noted are therefore the other four in order and
    // then the first again.
    void enterWalksTheReportFormAndWraps()
    {
        auto f = test::openReceivedProductsForm();
        f->activateWindow();
        // Without an active window QApplication has no focus widget, and there would be nothing to
        // send the keys to.
        QVERIFY(QTest::qWaitForWindowActive(f.get()));
        const QList<QWidget *> order { f->DBLookupComboBox1(), f->cxDateEdit1(), f->cxDateEdit2(),
                                       f->EdtRecepcao(), f->cxRadioGroup1() };
        f->setActiveControl(order.first());
        QStringList visited;
        for (int i = 0; i < order.size(); ++i) {
            // The focus may sit on an inner widget, such as one button of the radio group. The key
            // goes to that widget, while the form's active control names the whole compound
            // control.
            QWidget *focused = QApplication::focusWidget();
            QVERIFY(focused);
            QTest::keyClick(focused, Qt::Key_Return);
            QTest::qWait(1);
            // No active control gives an empty name, so a lost focus appears in the compared list
            // instead of crashing the test.
            visited << (f->activeControl() ? f->activeControl()->objectName() : QString());
        }
        // From the radio group (the last control in tab order) back to the first.
        QCOMPARE(visited,
                 (QStringList { "cxDateEdit1", "cxDateEdit2", "EdtRecepcao", "cxRadioGroup1",
                                "DBLookupComboBox1" }));
        // The combo box may hold the focus itself or pass it to a child; both count as being back
        // on the first control.
        QVERIFY(f->DBLookupComboBox1()->isAncestorOf(QApplication::focusWidget())
                || QApplication::focusWidget() == f->DBLookupComboBox1());
        // Enter changed no choice on the way.
        QCOMPARE(f->cxRadioGroup1()->itemIndex(), 9);
    }

    // Each row carries the function that makes the form, not the form, so every row starts with a
    // new form and its old value. The dates are typed as eight digits and expected with slashes:
    // 01012026 becomes 01/01/2026.
    void typingAfterEveryFocusMove_data()
    {
        using Make = std::function<Field()>;
        QTest::addColumn<Make>("make");
        QTest::addColumn<Arrival>("arrival");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        const struct
        {
            const char *name;
            Make make;
            const char *keys;
            const char *expected;
        } fields[] = {
            { "start date", [] { return reportDate(1); }, "01012026", "01/01/2026" },
            { "end date", [] { return reportDate(2); }, "31032026", "31/03/2026" },
            { "reception number", reportNumber, "12345", "12345" },
            { "export path", exportPath, "/srv/relatórios/açougue ñ.xlsx",
              "/srv/relatórios/açougue ñ.xlsx" },
        };
        const struct
        {
            const char *name;
            Arrival arrival;
        } arrivals[] = {
            { "Enter", Arrival::Enter },       { "Tab", Arrival::Tab },
            { "Shift+Tab", Arrival::Backtab }, { "active control", Arrival::ActiveControl },
            { "setFocus", Arrival::SetFocus }, { "click", Arrival::Mouse },
        };
        // Four fields by six arrivals give 24 rows, named like "end date after Shift+Tab".
        for (const auto &field : fields)
            for (const auto &a : arrivals)
                QTest::addRow("%s after %s", field.name, a.name)
                    << field.make << a.arrival << QString::fromUtf8(field.keys)
                    << QString::fromUtf8(field.expected);
    }
    void typingAfterEveryFocusMove()
    {
        QFETCH(std::function<Field()>, make);
        QFETCH(Arrival, arrival);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        // Set up before the form is made, so that messages raised while it opens are collected
        // too.
        ui::MessageSink sink;
        const Field field = make();
        ui::Form *f = field.form.get();
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f));
        QWidget *target = field.widget;
        const QString before = field.read();
        // An empty old value, or one equal to the expected text, would let the row pass without
        // showing that typing replaced anything.
        QVERIFY(!before.isEmpty() && before != expected);

        // The control the focus comes from, for the keyboard's moves.
        QWidget *from = f->nextControl(target, arrival == Arrival::Backtab);
        // Enter and Tab must start on the control before the target, Shift+Tab on the one after
        // it; the flag picks the side. The other arrivals start there too, so the target does not
        // already have the focus.
        QVERIFY(from && from != target);
        f->setActiveControl(from);
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        switch (arrival) {
        case Arrival::Enter:
            QTest::keyClick(focused, Qt::Key_Return);
            break;
        case Arrival::Tab:
            QTest::keyClick(focused, Qt::Key_Tab);
            break;
        case Arrival::Backtab:
            QTest::keyClick(focused, Qt::Key_Backtab, Qt::ShiftModifier);
            break;
        case Arrival::ActiveControl:
            f->setActiveControl(target);
            break;
        case Arrival::SetFocus:
            target->setFocus();
            break;
        case Arrival::Mouse:
            // A plain click puts the caret inside the text, yet the typed keys must still replace
            // the whole old value.
            QTest::mouseClick(target, Qt::LeftButton, {},
                              QPoint(target->width() / 3, target->height() / 2));
            break;
        }
        QTest::qWait(1);
        // The keys are sent straight to the target below, so these two checks are what prove that
        // the focus really got there.
        QCOMPARE(QApplication::focusWidget(), target);
        QCOMPARE(f->activeControl(), target);
        typeText(target, keys);
        QCOMPARE(field.read(), expected);
        QVERIFY2(sink.texts().isEmpty(), qPrintable(sink.texts().join('|')));
    }

    // The whole path a user takes: Enter to the start date, the period typed
    // with Enter between, and the report runs for exactly that period.
    void periodTypedAfterEnterRunsTheReport()
    {
        // Looks up the focus widget again for each step instead of naming the editors. If Enter
        // failed to move on, the digits would land in the wrong control and the date checks would
        // fail.
        auto f = test::openReceivedProductsForm();
        ui::MessageSink sink;
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.get()));
        f->setActiveControl(f->DBLookupComboBox1());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("01012026"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("31032026"));
        // No Enter follows the second date, so its value must already be readable while the focus
        // is still in that editor.
        QCOMPARE(f->cxDateEdit1()->date(), QDate(2026, 1, 1));
        QCOMPARE(f->cxDateEdit2()->date(), QDate(2026, 3, 31));
        QCOMPARE(QApplication::focusWidget(), f->cxDateEdit2());

        bool previewed = false;
        // Must be in place before the click: it answers the preview with mrOk, and the result is
        // checked as soon as clickButton returns. Other windows are ignored.
        test::WindowWatch closePreview([&](QWidget *w) {
            if (w == F_Preview) {
                previewed = true;
                F_Preview->setModalResult(ui::Form::mrOk);
            }
        });
        test::clickButton(f.get(), "B_Visualiza");
        closePreview.stop();
        QVERIFY2(sink.texts().isEmpty(), qPrintable(sink.texts().join('|')));
        QVERIFY(previewed);
        db::Query *q = f->Q_Relatorio();
        // The query is still open after the preview closes. Its own period column shows that the
        // typed dates reached the report, not just the editors.
        QVERIFY(q->isActive() && q->recordCount() > 0);
        QCOMPARE(q->fieldByName(QStringLiteral("periodo")).asString(),
                 QStringLiteral("01/01/2026 a 31/03/2026"));
    }
};

QTEST_MAIN(TestEnterAsTab)
#include "tst_enter_as_tab.moc"
