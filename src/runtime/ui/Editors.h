#pragma once

// Editors. Class names used in definitions and their own properties and
// events:
//
//   Edit         Text, MaxLength, ReadOnly, CharCase, PasswordChar, AutoSelect; OnChange
//   Memo         Lines, ReadOnly, WordWrap, ScrollBars, WantReturns; OnChange
//   ComboBox     Style ("csDropDown" free text / "csDropDownList" list only), Items,
//                ItemIndex, Text, DropDownCount; OnChange, OnSelect
//   DateEdit     Date ("dd/mm/yyyy" text or day count); OnChange. Masked input, a
//                drop-down calendar (button, Alt+Down, F4).

#include "korva_export.h"

#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAction;

namespace korva::ui {

class ComponentRegistry;

// How an editor is entered: focus that a form or code moves (Enter as Tab,
// setFocus) prepares it for typing as Tab does; a click, a pop-up closing
// and a window coming back keep their own behaviour.
KORVA_EXPORT Qt::FocusReason entryReason(Qt::FocusReason reason);

// A one-line editor ready for typing however it is entered: from the
// keyboard or by code as Tab prepares it (Qt selects the text, or puts a
// masked field's caret on its first position); by a click, the whole text is
// selected once the click ends, unless the click drags a selection of its own.
class KORVA_EXPORT EntryLineEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    bool m_selectOnRelease = false;
};

// One-line text. Entered from the keyboard or by code, the whole text is
// selected (typing replaces it); entered by a click, too, unless the click
// drags a selection of its own.
class KORVA_EXPORT Edit : public EntryLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ text WRITE setText)
public:
    explicit Edit(QWidget *parent = nullptr);
    void setCharCase(const QString &charCase); // "ecNormal", "ecUpperCase", "ecLowerCase"

private:
    int m_case = 0;
};

class KORVA_EXPORT Memo : public QPlainTextEdit
{
    Q_OBJECT
    Q_PROPERTY(QStringList Lines READ lines WRITE setLines)
public:
    explicit Memo(QWidget *parent = nullptr);
    QStringList lines() const;
    void setLines(const QStringList &l);
    QString text() const { return toPlainText(); }
    void setText(const QString &t) { setPlainText(t); }
};

class KORVA_EXPORT ComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(int ItemIndex READ currentIndex WRITE setCurrentIndex)
    Q_PROPERTY(QStringList Items READ items WRITE setItems)
    Q_PROPERTY(QString Text READ text WRITE setText)
public:
    explicit ComboBox(QWidget *parent = nullptr);
    // "csDropDownList": choose from the list only; "csDropDown": free text too.
    void setStyleName(const QString &style);
    QStringList items() const;
    void setItems(const QStringList &items);
    QString text() const { return currentText(); }
    void setText(const QString &t);

protected:
    void focusInEvent(QFocusEvent *e) override;
};

// Date editor: dd/mm/yyyy with masked input. An empty or impossible date is
// invalid: date() is null and validateEdit() returns false. A button at the
// right, Alt+Down and F4 drop a calendar down; choosing a day there sets it.
// Entered from the keyboard or by code, the caret stands on the first digit
// (typing overwrites the date); entered by a click, the whole text is
// selected. Left with a text that is no date (31/02/2026, a partial date),
// the editor is marked invalid until the text is a date again or empty.
class KORVA_EXPORT DateEdit : public EntryLineEdit
{
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr);
    ~DateEdit() override;
    QDate date() const; // null when the text is not a valid date
    void setDate(const QDate &d); // a null date clears the editor
    double dateValue() const; // day count; 0 when invalid
    void setDateValue(double dayCount);
    bool isEmpty() const;
    // Checks the content; false for an empty, partial or impossible date.
    bool validateEdit() const;
    static QString displayFormat() { return QStringLiteral("dd/MM/yyyy"); }

    // The drop-down calendar; null while it is closed.
    void showCalendar();
    QWidget *calendarPopup() const;
    void closeCalendar();
    bool isMarkedInvalid() const { return m_marked; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void setMarked(bool on);
    QAction *m_button = nullptr;
    QPointer<QWidget> m_popup;
    bool m_marked = false;
};

// Registers the classes above (the built-in set does it once).
void registerEditorClasses(ComponentRegistry &r);

} // namespace korva::ui
