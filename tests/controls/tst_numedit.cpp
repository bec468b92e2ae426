// The numeric edit driven by real key, mouse and focus events under the
// offscreen platform, with a comma-decimal and a point-decimal locale.

#include "controls/NumEdit.h"
#include "ui/Form.h"
#include "ui/FormLoader.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Checks TNumEdit from its number parsing and formatting up to its behaviour inside a form loaded
// from JSON. The static functions are called directly, while typing, focus and range tests send
// events to a small dialog that holds the edit and a plain QLineEdit, and read back text, caret,
// signals and counted beeps. Form-level tests bind slots by name and compare the ordered list of
// calls they log. Gaining the focus rewrites the edit's text, so tests give it the focus first and
// set the text under test afterwards.
const QLocale ptBR(QLocale::Portuguese, QLocale::Brazil);
const QLocale enUS(QLocale::English, QLocale::UnitedStates);

// A name other than pt_BR falls back to the US locale, so a misspelt name in a data row would
// silently test with a decimal point.
QLocale localeNamed(const QString &name)
{
    return name == u"pt_BR" ? ptBR : enUS;
}

// Counts the beeps instead of sounding them.
class CountingNumEdit : public TNumEdit
{
public:
    using TNumEdit::TNumEdit;
    int beeps = 0;

protected:
    // A refused key is visible to the tests only through this count, since the text just stays as
    // it was.
    void Beep() override { ++beeps; }
};

// A window with the numeric edit and a plain edit to move the focus to.
struct Form
{
    // Declared first because the two edits below take it as their parent while the members are
    // initialised. The window then owns and deletes them.
    QDialog window;
    CountingNumEdit *edit = new CountingNumEdit(&window);
    QLineEdit *other = new QLineEdit(&window);

    // Leaves the focus on the plain edit, so a later move to the numeric edit is a real entry.
    // Signal spies connected after this do not count the entry made on show.
    explicit Form(const QLocale &locale = ptBR)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        edit->setObjectName("NumEdit1");
        edit->setLocale(locale);
        window.resize(240, 90);
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("window not active");
        other->setFocus(); // the edit got it first, on show
    }

    // Gives the edit the focus as a user's Tab would, then puts `text` in it
    // with the caret at `caret` (-1: end) or the given selection.
    void focusWith(const QString &text, int caret = -1, int selStart = -1, int selLen = 0)
    {
        // Focus comes before the text: on entry the edit rewrites its text in fixed form, so a
        // "12" set earlier would become "12,00" with two decimals.
        edit->setFocus(Qt::TabFocusReason);
        edit->setText(text);
        // A selection start of 0 or more takes precedence, and the caret argument is then ignored.
        if (selStart >= 0)
            edit->setSelection(selStart, selLen);
        else
            edit->setCursorPosition(caret < 0 ? int(text.size()) : caret);
        // Beeps from the preparation are dropped, so a test counts those of its own keys.
        edit->beeps = 0;
    }
};

// Types `keys` into `w`: \b is Backspace, \r is Enter, anything else the
// character itself.
void typeKeys(QWidget *w, const QString &keys)
{
    // One press and release per character, so the edit judges each against the text left by the
    // one before. Characters outside Latin-1 would be sent as 0.
    for (QChar c : keys) {
        if (c == u'\b')
            QTest::keyClick(w, Qt::Key_Backspace);
        else if (c == u'\r')
            QTest::keyClick(w, Qt::Key_Return);
        else
            QTest::keyClick(w, c.toLatin1());
    }
}

QImage grabbed(QWidget *w)
{
    // QImage comparison also looks at the format, so both pictures are brought to one format
    // without alpha before their pixels are compared.
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A form built from a stored definition, with the handlers it binds.
class TT_NumEditForm : public korva::ui::Form
{
    Q_OBJECT
public:
    // One list for all handlers, so a comparison checks their order and that none ran twice.
    QStringList calls;

public slots:
    void NumEdit1Enter(QObject *) { calls << "enter"; }
    void NumEdit1Exit(QObject *) { calls << "exit"; }
    void NumEdit1Change(QObject *) { calls << "change"; }
    // The sender's name is logged too, which proves that the signal passes the edit itself.
    void NumEdit1OutOfRange(QObject *sender) { calls << "range " + sender->objectName(); }
    void NumEdit1KeyDown(QObject *, int &key, Qt::KeyboardModifiers)
    {
        // The key is left unchanged, so it goes on to the edit after being logged.
        calls << QString("down %1").arg(key);
    }
};

// A form whose focus moves in every way the framework knows: Tab, Enter as
// Tab (key preview), a tool button that takes the focus away before its
// work (the print form's guard) and a menu-like command that puts the focus
// on another control ("Localizar").
class TT_FocusForm : public korva::ui::Form
{
    Q_OBJECT
public:
    QStringList calls;

public slots:
    void NumEdit1Enter(QObject *) { calls << "enter"; }
    void NumEdit1Exit(QObject *) { calls << "exit"; }
    void NumEdit1OutOfRange(QObject *) { calls << "out of range"; }
    void Edit1Enter(QObject *) { calls << "edit1 enter"; }
    // Gets keys before the focused control does because the definition sets KeyPreview. Enter (13)
    // is cleared so the edit does not refuse it with a beep, and the focus then moves on as with
    // Tab.
    void FormKeyPress(QObject *, QChar &key)
    {
        if (key != QChar(13))
            return;
        key = QChar();
        selectNext(activeControl());
    }
    // Taking the focus away first forces the edit's exit and range check before the work. For an
    // out-of-range value the test expects no "click" entry, so the append must not be reached
    // then.
    void B_GuardClick(QObject *)
    {
        setActiveControl(nullptr);
        calls << "click";
    }
    // Moves the focus by code instead of by key; the edit's range check has to hold here as well.
    void B_LocalizarClick(QObject *)
    {
        setActiveControl(component<QWidget>(QStringLiteral("Edit1")));
    }
};

// The handler names must match the slots of TT_FocusForm. TabOrder puts NumEdit1 before Edit1, so
// Tab and Enter both lead to Edit1, and the range of 1 to 10 makes 5 valid and 11 not.
QJsonObject focusFormDefinition()
{
    return QJsonDocument::fromJson(R"({
      "class": "TT_FocusForm", "name": "F_Focus",
      "properties": { "ClientWidth": 240, "ClientHeight": 120, "KeyPreview": true },
      "events": { "OnKeyPress": "FormKeyPress" },
      "components": [
        { "class": "TNumEdit", "name": "NumEdit1",
          "properties": { "Left": 8, "Top": 8, "Width": 90, "Height": 24, "Decimals": 0,
                          "MinValue": 1, "MaxValue": 10, "Value": 1, "TabOrder": 0 },
          "events": { "OnEnter": "NumEdit1Enter", "OnExit": "NumEdit1Exit",
                      "OnOutOfRange": "NumEdit1OutOfRange" } },
        { "class": "Edit", "name": "Edit1",
          "properties": { "Left": 8, "Top": 40, "Width": 90, "Height": 24, "TabOrder": 1 },
          "events": { "OnEnter": "Edit1Enter" } },
        { "class": "SpeedButton", "name": "B_Guard",
          "properties": { "Left": 8, "Top": 80, "Width": 65, "Height": 26, "Caption": "Guard" },
          "events": { "OnClick": "B_GuardClick" } },
        { "class": "SpeedButton", "name": "B_Localizar",
          "properties": { "Left": 80, "Top": 80, "Width": 65, "Height": 26,
                          "Caption": "Localizar" },
          "events": { "OnClick": "B_LocalizarClick" } }
      ] })")
        .object();
}

// The alignment is a parameter so that one definition serves both the valid case and the one that
// must fail to load.
QJsonObject numEditDefinition(const QString &alignment)
{
    const QString json = QStringLiteral(R"({
      "class": "TT_NumEditForm", "name": "F_NumEdit",
      "properties": { "ClientWidth": 200, "ClientHeight": 80 },
      "components": [
        { "class": "TNumEdit", "name": "NumEdit1",
          "properties": { "Left": 8, "Top": 8, "Width": 90, "Height": 24,
                          "Alignment": "%1", "Decimals": 0, "ShowSeparator": true,
                          "MinValue": 1, "MaxValue": 10, "Value": 1, "TabOrder": 0 },
          "events": { "OnEnter": "NumEdit1Enter", "OnExit": "NumEdit1Exit",
                      "OnChange": "NumEdit1Change", "OnKeyDown": "NumEdit1KeyDown",
                      "OnOutOfRange": "NumEdit1OutOfRange" } },
        { "class": "Edit", "name": "Edit1",
          "properties": { "Left": 8, "Top": 40, "Width": 90, "Height": 24, "TabOrder": 1 } }
      ] })");
    // The placeholder is filled in before parsing, so the alignment must not contain a quote or a
    // backslash.
    return QJsonDocument::fromJson(json.arg(alignment).toUtf8()).object();
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the one it is named after. The class has no members: each test builds its own controls,
// and those that load a definition register the component themselves, so a test can run alone.
class TestNumEdit : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void parseHostileText();
    void format_data();
    void format();
    void keys_data();
    void keys();
    void keyEventsReachHandlersFirst();
    void enterKeyIsDroppedNotDefaultButton();
    void enterRewritesTextAndSelectsAll();
    void otherWindowIsNoExit();
    void clickThatEntersSelectsAll();
    void range_data();
    void range();
    void paintsFormattedValueUnfocused_data();
    void paintsFormattedValueUnfocused();
    void propertiesByName();
    void takesCharactersOnlyWhileTheyFit();
    void storedDefinition();
    void storedDefinitionBadAlignment();
    void focusMovesKeepTheRangeCheck_data();
    void focusMovesKeepTheRangeCheck();
};

// The rows fix how text is read: a minus counts only as the first character, the first decimal
// separator counts and later ones are skipped, and so is whatever else is not a digit. "1,2,3"
// therefore reads as 1.23, "12-3" as 123 and " -5" as 5, since the space comes before the sign.
void TestNumEdit::parse_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    QTest::newRow("pt grouped") << "pt_BR"
                                << "1.234,56" << 1234.56;
    QTest::newRow("pt negative grouped") << "pt_BR"
                                         << "-1.234,56" << -1234.56;
    QTest::newRow("pt inner minus") << "pt_BR"
                                    << "12-3" << 123.0;
    QTest::newRow("pt minus then separator") << "pt_BR"
                                             << "-,5" << -0.5;
    QTest::newRow("pt second separator") << "pt_BR"
                                         << "1,2,3" << 1.23;
    QTest::newRow("pt minus not first") << "pt_BR"
                                        << " -5" << 5.0;
    QTest::newRow("pt empty") << "pt_BR"
                              << "" << 0.0;
    QTest::newRow("pt lone minus") << "pt_BR"
                                   << "-" << 0.0;
    QTest::newRow("pt letters") << "pt_BR"
                                << "abc" << 0.0;
    QTest::newRow("pt minus zero") << "pt_BR"
                                   << "-0,00" << 0.0;
    // A text equal to the control's object name reads as 0, although its last digit would
    // otherwise give 1. The row depends on parse() naming the edit NumEdit1.
    QTest::newRow("pt name of the control") << "pt_BR"
                                            << "NumEdit1" << 0.0;
    QTest::newRow("en grouped") << "en_US"
                                << "1,234.56" << 1234.56;
    QTest::newRow("en negative") << "en_US"
                                 << "-.5" << -0.5;
    // In the US locale the comma is a group mark and is skipped, which joins the digits to 125.
    QTest::newRow("en comma is a group") << "en_US"
                                         << "12,5" << 125.0;
}

void TestNumEdit::parse()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(double, expected);

    TNumEdit edit;
    edit.setObjectName("NumEdit1");
    edit.setLocale(localeNamed(locale));
    edit.setText(text);
    QCOMPARE(edit.GetValue(), expected);
    // -0.0 equals 0.0 in a comparison, so only the sign bit can expose a negative zero from "-" or
    // "-0,00".
    if (expected == 0)
        QVERIFY(!std::signbit(edit.GetValue())); // zero never reads as -0
    QCOMPARE(edit.property("Value").toDouble(), expected);
}

void TestNumEdit::parseHostileText()
{
    // Pasted text is not filtered: whatever it holds, reading it must not fail.
    const QString huge = QString(400, u'9') + u',';
    // 400 nines exceed the largest double, about 1.8e308, and must give infinity. The next line
    // goes the other way: 1e-401 is below the smallest double and becomes 0.
    QVERIFY(std::isinf(TNumEdit::ParseNumber(huge, u',')));
    QCOMPARE(TNumEdit::ParseNumber(QString("0,") + QString(400, u'0') + "1", u','), 0.0);
    // The minus is not the first character and is dropped, the accented letters are skipped and
    // the full stops are group marks here, so 1 is left of some 200,000 characters.
    const QString mixed = QString(100000, QChar(0xe9)) + "-1" + QString(100000, u'.');
    QCOMPARE(TNumEdit::ParseNumber(mixed, u','), 1.0);
}

// The rows fix rounding half away from zero: 0.125 gives 0,13 and -2.5 gives -3, where rounding to
// even would give 0,12 and -2. The sign goes when the rounded result is zero, as for -0.001 with
// two decimals.
void TestNumEdit::format_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("fixedPt");
    QTest::addColumn<QString>("numberPt");
    QTest::addColumn<QString>("numberEn");

    QTest::newRow("thousands") << 1234.5 << 2 << "1234,50"
                               << "1.234,50"
                               << "1,234.50";
    QTest::newRow("zero") << 0.0 << 2 << "0,00"
                          << "0,00"
                          << "0.00";
    QTest::newRow("millions negative") << -1234567.891 << 3 << "-1234567,891"
                                       << "-1.234.567,891"
                                       << "-1,234,567.891";
    // Exactly three digits after a sign: grouping must count digits only, or it would give
    // "-.100".
    QTest::newRow("three digits negative") << -100.0 << 0 << "-100"
                                           << "-100"
                                           << "-100";
    QTest::newRow("half away from zero") << 0.125 << 2 << "0,13"
                                         << "0,13"
                                         << "0.13";
    QTest::newRow("half away negative") << -2.5 << 0 << "-3"
                                        << "-3"
                                        << "-3";
    // Rounding carries into a fourth integer digit, so groups have to be formed from the rounded
    // number, not from 999.
    QTest::newRow("carry into integer") << 999.995 << 2 << "1000,00"
                                        << "1.000,00"
                                        << "1,000.00";
    QTest::newRow("tiny negative loses sign") << -0.001 << 2 << "0,00"
                                              << "0,00"
                                              << "0.00";
    QTest::newRow("more decimals than digits") << 0.1 << 5 << "0,10000"
                                               << "0,10000"
                                               << "0.10000";
    // 1e20 does not fit a 64-bit integer, so formatting cannot go through one.
    QTest::newRow("beyond precision") << 1e20 << 0 << "100000000000000000000"
                                      << "100.000.000.000.000.000.000"
                                      << "100,000,000,000,000,000,000";
}

void TestNumEdit::format()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, fixedPt);
    QFETCH(QString, numberPt);
    QFETCH(QString, numberEn);

    QCOMPARE(TNumEdit::FormatFixed(value, decimals, u','), fixedPt);
    // The decimal separator is passed before the group separator; the next line swaps the two for
    // the US form.
    QCOMPARE(TNumEdit::FormatNumber(value, decimals, u',', u'.'), numberPt);
    QCOMPARE(TNumEdit::FormatNumber(value, decimals, u'.', u','), numberEn);

    // The control formats with its locale and reads its own output back.
    TNumEdit edit;
    edit.setLocale(ptBR);
    edit.SetDecimals(decimals);
    edit.SetValue(value);
    QCOMPARE(edit.text(), fixedPt);
    QCOMPARE(edit.FormattedText(), numberPt);
    // Without group separators the displayed form and the fixed form are the same text.
    edit.SetShowSeparator(false);
    QCOMPARE(edit.FormattedText(), fixedPt);
    // Compared as text because the control holds the rounded number: 0.125 comes back as 0.13,
    // which no longer equals the value set but formats the same.
    QCOMPARE(TNumEdit::FormatFixed(edit.GetValue(), decimals, u','), fixedPt);
}

// Each row starts from a text with a caret or a selection, types its keys in turn and states the
// text, the caret and the number of beeps. A beep stands for a refused key; keys that change the
// text or just move the caret make none.
void TestNumEdit::keys_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret"); // -1: end of text
    QTest::addColumn<int>("selStart"); // -1: no selection
    QTest::addColumn<int>("selLen");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("expectedCaret");
    QTest::addColumn<int>("beeps");

    // Separators: either key gives the locale's separator.
    QTest::newRow("pt full stop gives comma") << "pt_BR" << 2 << "12" << -1 << -1 << 0 << "."
                                              << "12," << 3 << 0;
    QTest::newRow("en comma gives point") << "en_US" << 2 << "12" << -1 << -1 << 0 << ","
                                          << "12." << 3 << 0;
    // With no decimals allowed there is no place for a separator, so the key is refused and the
    // text stays.
    QTest::newRow("separator with decimals 0") << "pt_BR" << 0 << "12" << -1 << -1 << 0 << ","
                                               << "12" << 2 << 1;
    // The comma typed at position 0 moves the caret to 2, just after the existing comma. The 7
    // then goes in there: "1,75" with the caret at 3.
    QTest::newRow("second separator jumps after the first")
        << "pt_BR" << 2 << "1,5" << 0 << -1 << 0 << ",7"
        << "1,75" << 3 << 0;
    // The comma splits "12345" after two digits, and the 345 that follows is cut to the two
    // decimals allowed: "12,34".
    QTest::newRow("separator cuts to Decimals digits")
        << "pt_BR" << 2 << "12345" << 2 << -1 << 0 << ","
        << "12,34" << 3 << 0;
    QTest::newRow("en separator cuts to Decimals digits")
        << "en_US" << 1 << "12345" << 1 << -1 << 0 << "."
        << "1.2" << 2 << 0;
    // The selection "-2" goes together with its sign, so ",7" is left and the value turns
    // positive.
    QTest::newRow("separator replaces a selection with the sign")
        << "pt_BR" << 2 << "-27" << -1 << 0 << 2 << ","
        << ",7" << 1 << 0;
    // The selected 2 is replaced first, giving "1,3456"; the cut to two decimals comes after that.
    QTest::newRow("separator over a selection cuts what follows it")
        << "pt_BR" << 2 << "123456" << -1 << 1 << 1 << ","
        << "1,34" << 2 << 0;
    // The old comma is inside the selection, so it does not count as an existing separator and the
    // caret does not jump to it.
    QTest::newRow("separator over whole selection")
        << "pt_BR" << 2 << "12,5" << -1 << 0 << 4 << ",5"
        << ",5" << 2 << 0;

    // Sign.
    QTest::newRow("minus in the middle") << "pt_BR" << 2 << "123" << 1 << -1 << 0 << "-"
                                         << "-123" << 2 << 0;
    // Minus is a toggle wherever the caret stands. The caret shifts with the text, 1 to 2 and back
    // to 1, so it stays between the same digits.
    QTest::newRow("minus twice") << "pt_BR" << 2 << "123" << 1 << -1 << 0 << "--"
                                 << "123" << 1 << 0;
    // A zero takes no sign, yet the key makes no beep. The next row shows that an empty field does
    // take one, or a negative number could not be typed from the start.
    QTest::newRow("minus on zero") << "pt_BR" << 2 << "0" << 1 << -1 << 0 << "-"
                                   << "0" << 1 << 0;
    QTest::newRow("minus into empty") << "pt_BR" << 2 << "" << -1 << -1 << 0 << "-5"
                                      << "-5" << 2 << 0;
    // With everything selected the minus replaces the text instead of toggling the sign of 123.
    QTest::newRow("minus over whole selection") << "pt_BR" << 2 << "123" << -1 << 0 << 3 << "-4"
                                                << "-4" << 2 << 0;
    // A digit in front of the sign would give "5-12", so it is refused with a beep.
    QTest::newRow("digit before the sign") << "pt_BR" << 2 << "-12" << 0 << -1 << 0 << "5"
                                           << "-12" << 0 << 1;
    // Unlike a digit, a minus is accepted in front of the sign, where it removes it; the caret
    // stays at 0.
    QTest::newRow("minus before the sign") << "pt_BR" << 2 << "-12" << 0 << -1 << 0 << "-"
                                           << "12" << 0 << 0;
    QTest::newRow("digit before a sign alone") << "pt_BR" << 2 << "-" << 0 << -1 << 0 << "5"
                                               << "-" << 0 << 1;
    // In front of the sign the comma does not jump to the existing separator, as it does in an
    // unsigned text. Both keys are refused, hence two beeps.
    QTest::newRow("separator before the sign of a zero")
        << "pt_BR" << 2 << "-0," << 0 << -1 << 0 << ",5"
        << "-0," << 0 << 2;

    // Decimal part full.
    QTest::newRow("digit at end of full decimals")
        << "pt_BR" << 2 << "12,34" << -1 << -1 << 0 << "5"
        << "12,34" << 5 << 1;
    // With the decimals full, a digit typed inside them overwrites the next one: 9 replaces the 4
    // and the caret ends at 5.
    QTest::newRow("digit inside full decimals") << "pt_BR" << 2 << "12,34" << 4 << -1 << 0 << "9"
                                                << "12,39" << 5 << 0;
    QTest::newRow("backspace at end of full decimals")
        << "pt_BR" << 2 << "12,34" << -1 << -1 << 0 << "\b"
        << "12,3" << 4 << 0;
    // Backspace removes the 3 before the caret, and the 4 moves up into its place.
    QTest::newRow("backspace inside full decimals keeps last digit")
        << "pt_BR" << 2 << "12,34" << 4 << -1 << 0 << "\b"
        << "12,4" << 3 << 0;
    // The limit applies to the decimal part only, so the integer part still takes a digit by
    // insertion.
    QTest::newRow("digit into integer part with full decimals")
        << "pt_BR" << 2 << "12,34" << 0 << -1 << 0 << "7"
        << "712,34" << 1 << 0;

    // Rejected characters.
    QTest::newRow("letter and space") << "pt_BR" << 2 << "1" << -1 << -1 << 0 << "a 2"
                                      << "12" << 2 << 2;
    QTest::newRow("enter") << "pt_BR" << 2 << "1" << -1 << -1 << 0 << "\r"
                           << "1" << 1 << 1;
}

void TestNumEdit::keys()
{
    QFETCH(QString, locale);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(int, selStart);
    QFETCH(int, selLen);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    QFETCH(int, expectedCaret);
    QFETCH(int, beeps);

    Form f(localeNamed(locale));
    // Set before the text, because a change of Decimals rewrites the text from its value and would
    // spoil the row's starting text.
    f.edit->SetDecimals(decimals);
    f.focusWith(text, caret, selStart, selLen);
    typeKeys(f.edit, keys);
    QCOMPARE(f.edit->text(), expected);
    QCOMPARE(f.edit->cursorPosition(), expectedCaret);
    QCOMPARE(f.edit->beeps, beeps);
}

void TestNumEdit::keyEventsReachHandlersFirst()
{
    Form f;
    f.focusWith("");
    QList<int> downs;
    // 0 matches no key of interest; later steps set it to the code that the handler is to swallow.
    int consumeKey = 0;
    connect(f.edit, &TNumEdit::OnKeyDown, this,
            [&](QObject *sender, int &key, Qt::KeyboardModifiers) {
                QCOMPARE(sender, f.edit);
                downs << key;
                if (key == consumeKey)
                    key = 0;
            });
    // Runs after key-down and before the edit judges the character, so what it leaves in key is
    // what the edit sees.
    connect(f.edit, &TNumEdit::OnKeyPress, this, [](QObject *, QChar &key) {
        if (key == u'x')
            key = u'7'; // a handler may change the typed key...
        else if (key == u'y')
            key = QChar(); // ...or drop it
    });

    QTest::keyClick(f.edit, Qt::Key_F3);
    QTest::keyClick(f.edit, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(f.edit, "1xy");
    // Control is pressed as a key of its own, which puts 17 before the 36 of Home. Letters report
    // their upper-case code, although lower-case ones were typed.
    QCOMPARE(downs, (QList<int> { 114, 17, 36, '1', 'X', 'Y' }));
    // The 1 is kept, x arrives as 7 and y is dropped. No letter reaches the edit's own check, so
    // nothing beeps.
    QCOMPARE(f.edit->text(), QString("17"));
    QCOMPARE(f.edit->beeps, 0);

    // A consumed key goes no further: no beep for the letter, no caret move.
    consumeKey = 'A';
    QTest::keyClick(f.edit, Qt::Key_A);
    consumeKey = 36;
    QTest::keyClick(f.edit, Qt::Key_Home);
    QCOMPARE(f.edit->beeps, 0);
    // The caret stands after "17"; had Home gone through, it would be at 0.
    QCOMPARE(f.edit->cursorPosition(), 2);

    // Tab reaches the key-down handler before it moves the focus.
    downs.clear();
    QTest::keyClick(f.edit, Qt::Key_Tab);
    QCOMPARE(downs, QList<int> { 9 });
    QVERIFY(f.other->hasFocus());
}

// A dialog presses its default button when the focused control lets Enter pass. The edit has to
// keep the key for itself, with a beep, while its key-down handler still sees it.
void TestNumEdit::enterKeyIsDroppedNotDefaultButton()
{
    Form f;
    auto *ok = new QPushButton("OK", &f.window);
    ok->setDefault(true);
    f.window.layout()->addWidget(ok);
    QSignalSpy clicked(ok, &QPushButton::clicked);
    QList<int> downs;
    connect(f.edit, &TNumEdit::OnKeyDown, this,
            [&](QObject *, int &key, Qt::KeyboardModifiers) { downs << key; });
    f.focusWith("5");
    QTest::keyClick(f.edit, Qt::Key_Return);
    QCOMPARE(downs, QList<int> { 13 });
    QCOMPARE(f.edit->beeps, 1);
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(f.edit->text(), QString("5"));
}

void TestNumEdit::enterRewritesTextAndSelectsAll()
{
    Form f;
    QSignalSpy entered(f.edit, &TNumEdit::OnEnter);
    QSignalSpy exited(f.edit, &TNumEdit::OnExit);
    // Set without the focus, so the group mark stays in the text until entry rewrites it.
    f.edit->setText("1.234,5");

    // The plain edit is last in the tab chain, so Tab wraps round to the numeric edit.
    QTest::keyClick(f.other, Qt::Key_Tab);
    QVERIFY(f.edit->hasFocus());
    QCOMPARE(entered.count(), 1);
    // The value 1234.5 is written without group marks and with two decimals, then selected so that
    // typing replaces it.
    QCOMPARE(f.edit->text(), QString("1234,50"));
    QCOMPARE(f.edit->selectedText(), QString("1234,50"));

    // Leaving keeps the text as typed; painting shows it formatted.
    QTest::keyClicks(f.edit, "-7,5");
    QTest::keyClick(f.edit, Qt::Key_Tab);
    QCOMPARE(exited.count(), 1);
    QCOMPARE(exited.first().first().value<QObject *>(), f.edit);
    // Leaving does not complete the text to "-7,50"; only the painted form has both decimals.
    QCOMPARE(f.edit->text(), QString("-7,5"));
    QCOMPARE(f.edit->FormattedText(), QString("-7,50"));

    // An empty field reads 0 and enters as the fixed form of 0.
    f.edit->clear();
    QCOMPARE(f.edit->FormattedText(), QString("0,00"));
    f.edit->setFocus(Qt::TabFocusReason);
    QCOMPARE(f.edit->text(), QString("0,00"));
    QCOMPARE(entered.count(), 2);
}

// Switching to another window takes the keyboard focus away but is not a move to another control.
// Treating it as one would run the exit handler and, on return, rewrite what the user was typing.
void TestNumEdit::otherWindowIsNoExit()
{
    Form f;
    QSignalSpy entered(f.edit, &TNumEdit::OnEnter);
    QSignalSpy exited(f.edit, &TNumEdit::OnExit);
    f.focusWith("12");
    QCOMPARE(entered.count(), 1);

    // A separate top-level window without a parent, so activating it deactivates the form's
    // window.
    QWidget popupWindow;
    popupWindow.show();
    popupWindow.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&popupWindow));
    QVERIFY(!f.edit->hasFocus());
    popupWindow.close();
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QTRY_VERIFY(f.edit->hasFocus());

    // Neither exit nor a new enter: the text stays as typed.
    QCOMPARE(exited.count(), 0);
    QCOMPARE(entered.count(), 1);
    // Had the return counted as an entry, the text would now read "12,00".
    QCOMPARE(f.edit->text(), QString("12"));
}

void TestNumEdit::clickThatEntersSelectsAll()
{
    Form f;
    f.edit->SetValue(42);
    f.other->setFocus();
    // A line edit normally puts the caret where it is pressed, which would undo the selection made
    // on entry. The click that brings the focus must leave that selection alone.
    QTest::mouseClick(f.edit, Qt::LeftButton, {}, QPoint(5, f.edit->height() / 2));
    QVERIFY(f.edit->hasFocus());
    QCOMPARE(f.edit->selectedText(), QString("42,00"));

    // A click into the focused field just places the caret.
    QTest::mouseClick(f.edit, Qt::LeftButton, {}, QPoint(f.edit->width() - 4, 5));
    QVERIFY(!f.edit->hasSelectedText());
}

// Both bounds belong to the range, and 0 to 0 means that no range is set. As soon as one bound is
// not zero both count, so with 0 to 10 the minimum of 0 refuses -1.
void TestNumEdit::range_data()
{
    QTest::addColumn<double>("minValue");
    QTest::addColumn<double>("maxValue");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("passes");

    QTest::newRow("above") << 1.0 << 10.0 << "11" << false;
    QTest::newRow("below") << 1.0 << 10.0 << "0" << false;
    QTest::newRow("inside") << 1.0 << 10.0 << "5" << true;
    QTest::newRow("upper bound") << 1.0 << 10.0 << "10" << true;
    QTest::newRow("lower bound") << 1.0 << 10.0 << "1" << true;
    QTest::newRow("no range") << 0.0 << 0.0 << "-99999999" << true;
    QTest::newRow("only a maximum refuses negatives") << 0.0 << 10.0 << "-1" << false;
}

void TestNumEdit::range()
{
    QFETCH(double, minValue);
    QFETCH(double, maxValue);
    QFETCH(QString, text);
    QFETCH(bool, passes);

    // Run twice because a connected out-of-range handler takes the place of the beep: without one
    // a refusal beeps once, with one it makes no beep and calls the handler once.
    for (bool withHandler : { false, true }) {
        Form f;
        f.edit->setProperty("MinValue", minValue);
        f.edit->setProperty("MaxValue", maxValue);
        QSignalSpy exited(f.edit, &TNumEdit::OnExit);
        QList<QObject *> outOfRange;
        if (withHandler)
            connect(f.edit, &TNumEdit::OnOutOfRange, this,
                    [&](QObject *sender) { outOfRange << sender; });
        // The text is set after entry, so it is checked and selected exactly as the row gives it.
        f.focusWith(text);

        QTest::keyClick(f.edit, Qt::Key_Tab);
        // A refused value keeps the focus in the edit, and the exit signal is then not sent.
        QCOMPARE(f.edit->hasFocus(), !passes);
        QCOMPARE(exited.count(), passes ? 1 : 0);
        const int failures = passes ? 0 : 1;
        QCOMPARE(f.edit->beeps, withHandler ? 0 : failures);
        QCOMPARE(outOfRange.size(), withHandler ? failures : 0);
        if (!outOfRange.isEmpty())
            QCOMPARE(outOfRange.first(), f.edit);
        if (passes)
            continue;
        // The refused text is selected so that the correction replaces it. In the first row, 5
        // added to "11" would give 115 and be refused again.
        QCOMPARE(f.edit->selectedText(), text);

        // Clicking elsewhere is refused the same way; a value in range leaves.
        QTest::mouseClick(f.other, Qt::LeftButton);
        QVERIFY(f.edit->hasFocus());
        QCOMPARE(exited.count(), 0);
        QTest::keyClicks(f.edit, "5");
        QTest::keyClick(f.edit, Qt::Key_Tab);
        QVERIFY(f.other->hasFocus());
        // The single exit belongs to the corrected value; neither of the two refused moves added
        // one.
        QCOMPARE(exited.count(), 1);
    }
}

void TestNumEdit::paintsFormattedValueUnfocused_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("showSeparator");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("shown");

    QTest::newRow("right, separators")
        << int(TNumEdit::taRightJustify) << true << true << "-1.234,50";
    QTest::newRow("left, no separators")
        << int(TNumEdit::taLeftJustify) << false << true << "-1234,50";
    QTest::newRow("centre, separators") << int(TNumEdit::taCenter) << true << true << "-1.234,50";
    QTest::newRow("disabled") << int(TNumEdit::taRightJustify) << true << false << "-1.234,50";
}

void TestNumEdit::paintsFormattedValueUnfocused()
{
    QFETCH(int, alignment);
    QFETCH(bool, showSeparator);
    QFETCH(bool, enabled);
    QFETCH(QString, shown);

    // Unfocused, the edit must look exactly like a plain edit holding the
    // formatted text, so the number stands where typing puts it.
    Form f;
    // Alignment, separators and enabled state are set before painting, since all of them change
    // the picture that is compared.
    f.edit->SetAlignment(TNumEdit::TAlignment(alignment));
    f.edit->SetShowSeparator(showSeparator);
    // Raw text, different from the formatted form, so the comparison fails if the edit paints its
    // text as typed.
    f.edit->setText("-1234,5");
    f.edit->setEnabled(enabled);
    QVERIFY(!f.edit->hasFocus());

    QLineEdit *plain = f.other;
    // The plain edit serves as the reference picture. Alignment, font and enabled state are copied
    // because a difference in one of them would show in the pixels, and the caret is put at 0 so
    // that the text is shown from its start.
    plain->setAlignment(f.edit->alignment());
    plain->setText(shown);
    plain->setCursorPosition(0);
    plain->setEnabled(enabled);
    plain->setFont(f.edit->font());
    QCOMPARE(plain->size(), f.edit->size());
    // The plain edit has had the focus since the form was built, and its focused look would spoil
    // the comparison. This widget is declared after the form, so it is destroyed first and leaves
    // its parent before the window deletes its own children.
    QWidget sink(&f.window); // somewhere for the focus to be
    sink.setFocusPolicy(Qt::StrongFocus);
    sink.show();
    sink.setFocus();

    const QImage painted = grabbed(f.edit);
    QCOMPARE(painted, grabbed(plain));
    // Painting must not write the formatted form into the text.
    QCOMPARE(f.edit->text(), QString("-1234,5"));

    // Focused, the raw text is painted.
    if (enabled) {
        f.edit->setFocus();
        QVERIFY(grabbed(f.edit) != painted);
    }
}

void TestNumEdit::propertiesByName()
{
    // What a stored form definition does: properties by name, Value last.
    TNumEdit edit;
    edit.setLocale(ptBR);
    // The enum is given by its name, as a definition holds it; setProperty returns false if the
    // text cannot be converted.
    QVERIFY(edit.setProperty("Alignment", "taCenter"));
    QVERIFY(edit.setProperty("Decimals", 0));
    QVERIFY(edit.setProperty("ShowSeparator", false));
    QVERIFY(edit.setProperty("Value", 1));
    QCOMPARE(edit.Alignment(), TNumEdit::taCenter);
    QVERIFY(edit.alignment() & Qt::AlignHCenter);
    QCOMPARE(edit.text(), QString("1"));
    QCOMPARE(edit.property("Value").toDouble(), 1.0);

    // Changing Decimals rewrites the text from the value.
    edit.setText("2,5");
    // The text "2,5" is read as 2.5 and written anew with two decimals. Going back to none rounds
    // it to 3, and the fraction is lost because the text holds the value.
    edit.SetDecimals(2);
    QCOMPARE(edit.text(), QString("2,50"));
    edit.SetDecimals(0);
    QCOMPARE(edit.text(), QString("3"));
    // The number of decimals is held at an upper limit of 255, not refused.
    edit.SetDecimals(300);
    QCOMPARE(edit.Decimals(), 255);

    // Value set while focused leaves the whole text selected.
    Form f;
    f.focusWith("1");
    f.edit->SetValue(7);
    QCOMPARE(f.edit->selectedText(), QString("7,00"));
}

void TestNumEdit::takesCharactersOnlyWhileTheyFit()
{
    // A narrow page field: typing stops, with a beep, when the next
    // character would not fit.
    Form f;
    f.edit->setMaximumWidth(34);
    // Without decimals there is no limit on digits, so only the width of the field can stop the
    // typing.
    f.edit->SetDecimals(0);
    QFont bold = f.edit->font();
    bold.setBold(true);
    bold.setPointSize(10);
    f.edit->setFont(bold);
    f.focusWith("");
    // The layout applies the new width later; typing before that would be measured against the
    // wider field.
    QTRY_COMPARE(f.edit->width(), 34);

    QTest::keyClicks(f.edit, "1234567890");
    const qsizetype typed = f.edit->text().size();
    // How many digits fit depends on the font at hand, so the test asks for at least one and fewer
    // than ten instead of an exact number.
    QVERIFY(typed >= 1 && typed < 10);
    // What is kept must be the beginning of the sequence: once a digit is refused, no later one
    // may slip in.
    QCOMPARE(f.edit->text(), QString("1234567890").left(typed));
    // One beep for each refused digit; if four fit, six beeps are expected.
    QCOMPARE(f.edit->beeps, 10 - typed);
}

void TestNumEdit::storedDefinition()
{
    // Must come before loadDefinition, which can build a TNumEdit only after the class is
    // registered.
    TNumEdit::registerComponent();
    TT_NumEditForm form;
    form.loadDefinition(numEditDefinition("taCenter"));
    auto *edit = form.component<TNumEdit>("NumEdit1");
    edit->setLocale(ptBR);
    QCOMPARE(edit->Alignment(), TNumEdit::taCenter);
    QCOMPARE(edit->text(), QString("1"));
    QCOMPARE(edit->MaxValue(), 10.0);

    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTRY_VERIFY(edit->hasFocus());
    // Drops the calls made by loading and by the first focus, so the lists below start with the
    // keys sent here.
    form.calls.clear();

    // The value entered selected; a typed digit replaces it. Handlers run once.
    QTest::keyClick(edit, Qt::Key_F3);
    QTest::keyClicks(edit, "12");
    QCOMPARE(edit->text(), QString("12"));
    // For each digit the key-down handler (49, 50) runs before the change it causes. F3 (114)
    // changes no text, and replacing the selected text counts as one change.
    QCOMPARE(form.calls, (QStringList { "down 114", "down 49", "change", "down 50", "change" }));

    // Out of range: the bound handler runs, the focus stays, no exit.
    form.calls.clear();
    QTest::keyClick(edit, Qt::Key_Tab);
    QVERIFY(edit->hasFocus());
    // Tab (9) is reported first, then 12 is refused against the maximum of 10, and no exit
    // follows.
    QCOMPARE(form.calls, (QStringList { "down 9", "range NumEdit1" }));

    form.calls.clear();
    QTest::keyClick(edit, Qt::Key_7); // replaces the selected text
    QTest::keyClick(edit, Qt::Key_Tab);
    QVERIFY(form.component<QLineEdit>("Edit1")->hasFocus());
    // With 7 in range the same Tab now leads to the exit handler instead.
    QCOMPARE(form.calls, (QStringList { "down 55", "change", "down 9", "exit" }));
    QCOMPARE(edit->GetValue(), 7.0);
}

void TestNumEdit::storedDefinitionBadAlignment()
{
    TNumEdit::registerComponent();
    TT_NumEditForm form;
    try {
        form.loadDefinition(numEditDefinition("alRight"));
        // Reached only if the load did not throw; a definition with an unknown alignment must not
        // end in a default.
        QFAIL("a bad alignment loaded");
    } catch (const korva::ui::FormDefinitionError &e) {
        // The message has to name both the control and the bad value, so that the faulty entry can
        // be found in a large definition.
        QVERIFY2(e.message().contains("NumEdit1") && e.message().contains("alRight"),
                 qPrintable(e.message()));
    }
}

void TestNumEdit::focusMovesKeepTheRangeCheck_data()
{
    QTest::addColumn<QString>("move");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QStringList>("firstCalls");
    QTest::addColumn<QStringList>("correctedCalls"); // empty: no second move

    // The exit comes before the entry of the next control. Tab, Enter and the search button all
    // end on Edit1 and share this list.
    const QStringList toEdit1 { "exit", "edit1 enter" };
    // The guard clears the active control instead of choosing another, so no entry follows the
    // exit and the button's own work comes next.
    const QStringList guarded { "exit", "click" };
    const QStringList refused { "out of range" };
    for (const char *move : { "tab", "enter", "localizar" }) {
        QTest::addRow("%s, in range", move) << move << "5" << toEdit1 << QStringList();
        QTest::addRow("%s, out of range then corrected", move)
            << move << "11" << refused << toEdit1;
    }
    QTest::addRow("guard, in range") << "guard"
                                     << "5" << guarded << QStringList();
    QTest::addRow("guard, out of range then corrected") << "guard"
                                                        << "11" << refused << guarded;
}

// Whoever moves the focus, user or code: an out-of-range value keeps it
// (its out-of-range handler runs; no exit, no enter elsewhere, a guarded
// click does nothing), and once corrected the next move runs the exit.
void TestNumEdit::focusMovesKeepTheRangeCheck()
{
    QFETCH(QString, move);
    QFETCH(QString, first);
    QFETCH(QStringList, firstCalls);
    QFETCH(QStringList, correctedCalls);

    TNumEdit::registerComponent();
    TT_FocusForm form;
    form.loadDefinition(focusFormDefinition());
    auto *edit = form.component<TNumEdit>("NumEdit1");
    auto *edit1 = form.component<QWidget>("Edit1");
    edit->setLocale(ptBR);
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Set explicitly so that each move starts from the numeric edit, whichever control got the
    // focus on show.
    form.setActiveControl(edit);
    QTRY_VERIFY(edit->hasFocus());

    // Tab and Enter are sent to the edit; Enter works as a move only through the form's key
    // preview. The other two click a button, and the slot behind it moves the focus.
    auto doMove = [&] {
        if (move == "tab")
            QTest::keyClick(edit, Qt::Key_Tab);
        else if (move == "enter")
            QTest::keyClick(edit, Qt::Key_Return);
        else
            QTest::mouseClick(form.component<QWidget>(move == "guard" ? "B_Guard" : "B_Localizar"),
                              Qt::LeftButton);
        // Lets pending events run, so that calls or focus changes that arrive late are seen by the
        // checks.
        QTest::qWait(1);
    };

    edit->setText(first);
    // Cleared after the entry and the new text, so the list holds what the move itself causes.
    form.calls.clear();
    doMove();
    QCOMPARE(form.calls, firstCalls);
    // Rows that start in range end here: the focus has left, to no control for the guard and to
    // Edit1 for the others.
    if (correctedCalls.isEmpty()) {
        QVERIFY(!edit->hasFocus());
        QCOMPARE(form.activeControl(), move == "guard" ? nullptr : edit1);
        return;
    }
    QVERIFY(edit->hasFocus());
    // The form's own record of the active control must agree with the real focus after a refusal.
    QCOMPARE(form.activeControl(), edit);

    // Corrected without leaving the edit. The same move must now succeed, which shows that the
    // refusal left nothing behind that blocks a later exit.
    edit->setText("5");
    form.calls.clear();
    doMove();
    QCOMPARE(form.calls, correctedCalls);
    QVERIFY(!edit->hasFocus());
    QCOMPARE(form.activeControl(), move == "guard" ? nullptr : edit1);
}

QTEST_MAIN(TestNumEdit)
#include "tst_numedit.moc"
