#pragma once

#include "Events.h"
#include "FormLoader.h"
#include "korva_export.h"

#include <QDialog>
#include <QJsonObject>
#include <QPointer>
#include <stdexcept>

class QEventLoop;

namespace korva::ui {

class ComponentRegistry;
class PopupMenu;

// Base of every form. Shown modally (own event loop, returns the modal
// result) or non-modally. The framework tracks the active control and runs
// OnExit/OnEnter of controls itself; with KeyPreview the form sees keys
// before the focused control. Keys go, in order, to: the pop-up menu
// shortcuts of the focused control and its parents (the form's own pop-up
// menu last), the form's OnKeyDown (with KeyPreview), the control's
// OnKeyDown, the form's OnKeyPress (with KeyPreview), the control's
// OnKeyPress, then the control. Return never clicks a default button and Esc
// does not close the form unless a handler or shortcut does it.
//
// Events of the form: OnCreate, OnShow, OnClose, OnDestroy, OnKeyDown,
// OnKeyPress, OnDestroy (run by release()).
class KORVA_EXPORT Form : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(int ClientWidth READ clientWidth WRITE setClientWidth)
    Q_PROPERTY(int ClientHeight READ clientHeight WRITE setClientHeight)
    Q_PROPERTY(bool KeyPreview READ keyPreview WRITE setKeyPreview)
    Q_PROPERTY(int Tag READ tag WRITE setTag)
public:
    enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

    explicit Form(QWidget *parent = nullptr);
    ~Form() override;

    // Loads the stored definition (by class name or path, or a JSON object),
    // then runs OnCreate (its exceptions propagate to the caller).
    void loadDefinition(const QString &pathOrClassName);
    void loadDefinition(const QJsonObject &definition);
    // Runs the OnCreate handler; loadDefinition calls it.
    void create();

    QString caption() const { return windowTitle(); }
    void setCaption(const QString &c) { setWindowTitle(c); }
    int clientWidth() const { return width(); }
    int clientHeight() const { return height(); }
    void setClientWidth(int w);
    void setClientHeight(int h);
    bool keyPreview() const { return m_keyPreview; }
    void setKeyPreview(bool on) { m_keyPreview = on; }
    int tag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }

    PopupMenu *popupMenu() const;
    void setPopupMenu(PopupMenu *menu);

    // Shows the form and runs OnShow. An exception from OnShow hides the form
    // again and propagates. showModal runs its own loop until the form closes
    // and returns the modal result.
    int showModal();
    void showNonModal();
    bool isModalRunning() const { return m_loop != nullptr; }
    int modalResult() const { return result(); }
    // Ends a modal run (or hides a non-modal form) with that result.
    void setModalResult(int r);
    // Asks to close: runs OnClose (through the wrapper); CloseNone keeps it open.
    bool closeForm();

    // The control that has (or will get) the focus in this form.
    QWidget *activeControl() const;
    // Moves the focus. The old control's OnExit runs first, synchronously and
    // outside the wrapper: its exception propagates and the focus stays.
    // nullptr takes the focus away from every control.
    void setActiveControl(QWidget *control);

    // Enter-as-Tab helpers: the next control in tab order (wrapping), and
    // moving the focus there (running OnExit/OnEnter like the user would).
    QWidget *nextControl(QWidget *from, bool forward = true) const;
    void selectNext(QWidget *from, bool forward = true);

    // Components by name (case-insensitive).
    QObject *findComponent(const QString &name) const;
    template<typename T> T *component(const QString &name) const
    {
        T *c = qobject_cast<T *>(findComponent(name));
        if (!c)
            throwMissing(name, T::staticMetaObject.className());
        return c;
    }
    QList<QObject *> components() const;

    // A key pressed as if by the user at the focused control (tests).
    void dispatchKey(int vkey, Qt::KeyboardModifiers mods = Qt::NoModifier);

    // Runs OnDestroy, then deletes the form later.
    void release();

signals:
    void formClosed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void done(int r) override;

private:
    void moveFocus(QWidget *control, bool propagateExitErrors);
    QWidget *controlFor(QWidget *w) const;
    void onFocusChanged(QWidget *old, QWidget *now);
    bool handleKey(QWidget *target, QKeyEvent *event);
    bool tryShortcuts(QWidget *target, const QKeySequence &seq);
    [[noreturn]] void throwMissing(const QString &name, const char *type) const;

    bool m_keyPreview = false;
    int m_tag = 0;
    QPointer<PopupMenu> m_popupMenu;
    QPointer<QWidget> m_active;
    QEventLoop *m_loop = nullptr;
    bool m_movingFocus = false;
    QMetaObject::Connection m_focusConn;
    bool m_inShow = false;
    bool m_redelivering = false;
};

// The form a widget belongs to, or null.
KORVA_EXPORT Form *formOf(const QWidget *w);

// Registers the definition classes "Form" (ActiveControl, BorderStyle,
// BorderIcons; the events above and OnActivate, OnResize) and "DataModule"
// (OnCreate, OnDestroy); the built-in set does it once.
void registerFormClasses(ComponentRegistry &r);

} // namespace korva::ui
