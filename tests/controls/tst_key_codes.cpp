// One key table for forms and the number edit: a key handler sees the same
// code for a key whether the form routes the key to it or the number edit
// reports the key itself.

#include "controls/NumEdit.h"

#include "ui/Editors.h"
#include "ui/Form.h"
#include "ui/KeyCodes.h"

#include <QJsonDocument>
#include <QTest>

using namespace korva;

// Sends keys to two receivers, an edit on a loaded form and a TNumEdit standing alone, and
// compares the codes their key-down handlers record with what ui::toVirtualKey gives. Both
// receivers are made once in initTestCase and shared by the tests, so a test clears the record
// list before it sends a key. The handlers normally set the key to 0, which consumes it and keeps
// one row's keys from editing text that a later row would meet. Two further tests check the
// reverse mapping and keys sent by code through dispatchKey.
class TT_KeyForm : public ui::Form
{
    Q_OBJECT
public:
    QList<int> downs;
    // While true the handler eats the key. dispatchedKeypadDigit turns it off so that the digits
    // go on into the edit's text.
    bool consume = true;

public slots:
    void Edit1KeyDown(QObject *, int &key, Qt::KeyboardModifiers)
    {
        downs << key;
        if (consume)
            key = 0;
    }
};

class TestKeyCodes : public QObject
{
    Q_OBJECT
    std::unique_ptr<TT_KeyForm> m_form;
    std::unique_ptr<TNumEdit> m_edit; // on its own, no form around it
    QList<int> m_editDowns;

    QWidget *formEdit() const { return m_form->component<QWidget>(QStringLiteral("Edit1")); }

private slots:
    // The order matters: the definition creates Edit1 and binds its handler, and the edit can take
    // the focus only once the window is shown and active.
    void initTestCase()
    {
        m_form = std::make_unique<TT_KeyForm>();
        m_form->loadDefinition(QJsonDocument::fromJson(R"({
          "class": "TT_KeyForm", "name": "F_Key",
          "properties": { "ClientWidth": 200, "ClientHeight": 60 },
          "components": [
            { "class": "Edit", "name": "Edit1",
              "properties": { "Left": 8, "Top": 8, "Width": 90, "Height": 24 },
              "events": { "OnKeyDown": "Edit1KeyDown" } } ] })")
                                   .object());
        m_form->show();
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QTRY_VERIFY(formEdit()->hasFocus());

        m_edit = std::make_unique<TNumEdit>();
        connect(m_edit.get(), &TNumEdit::OnKeyDown, this,
                [this](QObject *, int &key, Qt::KeyboardModifiers) {
                    m_editDowns << key;
                    // Consumed as on the form, so Return, Delete and the digits have no effect on
                    // the edit between rows.
                    key = 0;
                });
    }
    void cleanupTestCase()
    {
        m_edit.reset();
        m_form.reset();
    }

    // The keypad modifier is what separates equal Qt keys: 5 gives 53 on the main row and 96 + 5 =
    // 101 on the keypad, a full stop 190 or 110. Delete gives 46 with or without it.
    void table_data()
    {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::addColumn<int>("code");
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
        QTest::newRow("main-row 5") << int(Qt::Key_5) << none << 53;
        QTest::newRow("keypad 0") << int(Qt::Key_0) << keypad << 96;
        QTest::newRow("keypad 5") << int(Qt::Key_5) << keypad << 101;
        QTest::newRow("keypad 9") << int(Qt::Key_9) << keypad << 105;
        QTest::newRow("keypad decimal") << int(Qt::Key_Period) << keypad << 110;
        QTest::newRow("main-row full stop") << int(Qt::Key_Period) << none << 190;
        QTest::newRow("keypad plus") << int(Qt::Key_Plus) << keypad << 107;
        QTest::newRow("Return") << int(Qt::Key_Return) << none << 13;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << keypad << 13;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << none << 27;
        QTest::newRow("F1") << int(Qt::Key_F1) << none << 112;
        QTest::newRow("F3") << int(Qt::Key_F3) << none << 114;
        QTest::newRow("F12") << int(Qt::Key_F12) << none << 123;
        QTest::newRow("Left") << int(Qt::Key_Left) << none << 37;
        QTest::newRow("Up") << int(Qt::Key_Up) << none << 38;
        QTest::newRow("Right") << int(Qt::Key_Right) << none << 39;
        QTest::newRow("Down") << int(Qt::Key_Down) << none << 40;
        QTest::newRow("keypad Home, NumLock off") << int(Qt::Key_Home) << keypad << 36;
        QTest::newRow("Delete") << int(Qt::Key_Delete) << none << 46;
        QTest::newRow("keypad Delete") << int(Qt::Key_Delete) << keypad << 46;
        QTest::newRow("letter A") << int(Qt::Key_A) << none << 65;
    }
    void table()
    {
        QFETCH(int, qtKey);
        QFETCH(Qt::KeyboardModifiers, mods);
        QFETCH(int, code);
        QCOMPARE(ui::toVirtualKey(qtKey, mods), code);

        // The key as a user presses it, at a form's control and at the edit.
        m_form->downs.clear();
        QTest::keyClick(formEdit(), Qt::Key(qtKey), mods);
        // Comparing the whole list also proves that one press is reported once, not just that the
        // code is right.
        QCOMPARE(m_form->downs, QList<int> { code });
        m_editDowns.clear();
        QTest::keyClick(m_edit.get(), Qt::Key(qtKey), mods);
        QCOMPARE(m_editDowns, QList<int> { code });
    }

    // Every code the table knows comes back from the Qt key it names.
    void roundTrip()
    {
        int known = 0;
        // Codes with no Qt key are skipped, so the loop alone would pass on an empty table; the
        // count below rules that out.
        for (int code = 1; code < 256; ++code) {
            const QKeyCombination key = ui::qtKeyOf(code);
            if (key.key() == 0)
                continue;
            ++known;
            QCOMPARE(ui::toVirtualKey(key.key(), key.keyboardModifiers()), code);
            QCOMPARE(ui::fromVirtualKey(code), int(key.key()));
        }
        QVERIFY2(known > 100, qPrintable(QString::number(known)));
        QCOMPARE(ui::qtKeyOf(101), QKeyCombination(Qt::KeypadModifier, Qt::Key_5));
        // Outside the table both directions answer 0: a Qt key without a code, and code 255
        // without a Qt key.
        QCOMPARE(ui::toVirtualKey(Qt::Key_Launch0), 0);
        QCOMPARE(ui::qtKeyOf(255).key(), Qt::Key(0));
    }

    // A key sent by code arrives as the same key a user would press.
    void dispatchedKeypadDigit()
    {
        m_form->downs.clear();
        m_form->consume = false;
        auto *edit = m_form->component<ui::Edit>(QStringLiteral("Edit1"));
        edit->clear();
        // The keypad code is 96 + 5 = 101 and '7' is 55. Both must reach the handler as those
        // codes and then the edit as the characters 5 and 7.
        m_form->dispatchKey(ui::vk::Numpad0 + 5);
        m_form->dispatchKey('7');
        // Restored before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the shared form not consuming keys.
        m_form->consume = true;
        QCOMPARE(m_form->downs, (QList<int> { 101, 55 }));
        QCOMPARE(edit->text(), QStringLiteral("57"));
    }
};

QTEST_MAIN(TestKeyCodes)
#include "tst_key_codes.moc"
