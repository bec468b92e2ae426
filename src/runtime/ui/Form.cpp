#include "Form.h"

#include "Application.h"
#include "ComponentSupport.h"
#include "Control.h"
#include "Menus.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>

namespace korva::ui {

namespace {

// Hands each key press to the form of the window it is meant for. It is one
// application filter that stays installed: Qt walks its list of application
// filters by position, so a filter installed while a key handler runs (a
// dialog shown from it, such as a lookup on F3) would move the running form's
// filter down the list and have the same key handled by it a second time.
class KeyRouter : public QObject
{
public:
    using QObject::QObject;

    static void install()
    {
        static QPointer<KeyRouter> router;
        if (!router && qApp) {
            router = new KeyRouter(qApp);
            qApp->installEventFilter(router);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        Form *form = qobject_cast<Form *>(static_cast<QWidget *>(watched)->window());
        if (!form || !form->isVisible())
            return false;
        return static_cast<QObject *>(form)->eventFilter(watched, event); // the form's own filter
    }
};

// A control that checks its value on leaving (a numeric edit's range) keeps
// the focus when the check fails. The check runs its own out-of-range
// handling (handler or beep, text selected, focus taken back).
bool mayLeave(QWidget *control)
{
    if (!control || control->metaObject()->indexOfMethod("CheckRange()") < 0)
        return true;
    bool ok = true;
    QMetaObject::invokeMethod(control, "CheckRange", Qt::DirectConnection, Q_RETURN_ARG(bool, ok));
    return ok;
}

QKeySequence normalisedSequence(const QKeyEvent *e)
{
    int key = e->key();
    if (key == Qt::Key_Enter)
        key = Qt::Key_Return;
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(mods, Qt::Key(key)));
}

} // namespace

Form *formOf(const QWidget *w)
{
    return w ? qobject_cast<Form *>(w->window()) : nullptr;
}

Form::Form(QWidget *parent)
    : QDialog(parent)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_focusConn = connect(qApp, &QApplication::focusChanged, this, &Form::onFocusChanged);
}

Form::~Form()
{
    // The base destructor hides the window and moves the focus: no more
    // calls into this (half destroyed) form.
    disconnect(m_focusConn);
    if (m_loop)
        m_loop->quit();
}

void Form::loadDefinition(const QString &pathOrClassName)
{
    FormLoader::load(this, pathOrClassName);
    create();
}

void Form::loadDefinition(const QJsonObject &definition)
{
    FormLoader::load(this, definition);
    create();
}

void Form::create()
{
    callEvent(this, "OnCreate");
}

void Form::release()
{
    callEvent(this, "OnDestroy");
    hide();
    deleteLater();
}

void Form::setClientWidth(int w)
{
    resize(w, height());
}
void Form::setClientHeight(int h)
{
    resize(width(), h);
}

PopupMenu *Form::popupMenu() const
{
    return m_popupMenu;
}

void Form::setPopupMenu(PopupMenu *menu)
{
    m_popupMenu = menu;
    ui::setPopupMenu(this, menu);
}

int Form::showModal()
{
    // A second modal run of the same window would stack its loop over the
    // running one, and closing the window would end only the inner loop.
    if (m_loop)
        throw std::logic_error("The window \"" + objectName().toStdString()
                               + "\" is already shown modally.");
    setResult(0);
    setWindowModality(Qt::ApplicationModal);
    m_inShow = true;
    show();
    m_inShow = false;
    activateWindow();
    try {
        callEvent(this, "OnShow");
    } catch (...) {
        hide();
        setWindowModality(Qt::NonModal);
        throw;
    }
    if (isVisible()) {
        QPointer<Form> self(this);
        QEventLoop loop;
        m_loop = &loop;
        loop.exec(QEventLoop::DialogExec);
        if (!self)
            return mrCancel; // deleted while it ran
        m_loop = nullptr;
    }
    setWindowModality(Qt::NonModal);
    return result();
}

void Form::showNonModal()
{
    setResult(0);
    m_inShow = true;
    show();
    m_inShow = false;
    activateWindow();
    try {
        callEvent(this, "OnShow");
    } catch (...) {
        hide();
        throw;
    }
}

void Form::setModalResult(int r)
{
    setResult(r);
    if (r != 0)
        close();
}

bool Form::closeForm()
{
    return close();
}

void Form::done(int r)
{
    QDialog::done(r);
    if (m_loop)
        m_loop->quit();
}

void Form::closeEvent(QCloseEvent *event)
{
    EventArgs args;
    args.closeAction = CloseHide;
    if (!fireEvent(this, "OnClose", args) || args.closeAction == CloseNone) {
        event->ignore();
        return;
    }
    event->accept();
    if (args.closeAction == CloseMinimize) {
        showMinimized();
        event->ignore();
        return;
    }
    if (isVisible())
        done(result() != 0 ? result() : int(mrCancel));
    emit formClosed();
    if (args.closeAction == CloseFree)
        deleteLater();
}

void Form::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    KeyRouter::install();
    realignChildren(this);
    // A plain show() (not through showModal/showNonModal) still runs OnShow.
    if (!m_inShow && !event->spontaneous())
        fireEvent(this, "OnShow");
}

void Form::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    realignChildren(this);
}

void Form::keyPressEvent(QKeyEvent *event)
{
    // No default button on Return and no closing on Esc: forms decide that
    // through their handlers and pop-up menu shortcuts.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
        || event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QWidget::keyPressEvent(event);
}

QWidget *Form::controlFor(QWidget *w) const
{
    for (QWidget *c = w; c && c != this; c = c->parentWidget())
        if (!c->property("korvaClass").isNull())
            return c;
    return w == this ? nullptr : w;
}

QWidget *Form::activeControl() const
{
    if (m_active)
        return m_active;
    return controlFor(focusWidget());
}

void Form::moveFocus(QWidget *control, bool propagateExitErrors)
{
    QWidget *current = activeControl();
    if (control == current) {
        if (control)
            control->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (current && current->window() == this && !mayLeave(current)) {
        // The focus stays where it is: no exit, no enter; a caller that
        // wanted the focus gone (the print guard) ends quietly.
        if (propagateExitErrors)
            abort();
        return;
    }
    if (current) {
        if (propagateExitErrors)
            callEvent(current, "OnExit");
        else if (!fireEvent(current, "OnExit"))
            return;
    }
    m_active = control;
    m_movingFocus = true;
    if (control)
        control->setFocus(Qt::OtherFocusReason);
    else if (QWidget *f = focusWidget())
        f->clearFocus();
    m_movingFocus = false;
    if (control) {
        if (propagateExitErrors)
            callEvent(control, "OnEnter");
        else
            fireEvent(control, "OnEnter");
    }
}

void Form::setActiveControl(QWidget *control)
{
    moveFocus(control, true);
}

void Form::onFocusChanged(QWidget *old, QWidget *now)
{
    if (m_movingFocus || !now || now->window() != this)
        return;
    QWidget *control = controlFor(now);
    QWidget *current = m_active ? m_active.data() : nullptr;
    if (control == current)
        return;
    if (current && current->window() == this) {
        if (!fireEvent(current, "OnExit")) {
            // The exit handler refused: the focus goes back.
            m_movingFocus = true;
            current->setFocus(Qt::OtherFocusReason);
            m_movingFocus = false;
            return;
        }
    }
    m_active = control;
    fireEvent(control, "OnEnter");
}

QWidget *Form::nextControl(QWidget *from, bool forward) const
{
    // Widgets inside a compound control (the buttons of a radio group, the
    // edit of a combo box) belong to it: the next control is the first one
    // outside it. The focus chain is a ring, so the last control wraps to
    // the first.
    QWidget *start = from ? from : const_cast<Form *>(this);
    QWidget *self = from ? controlFor(from) : nullptr;
    QWidget *w = start;
    for (int guard = 0; guard < 10000; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start)
            break;
        if (w->window() != this || w == this || !w->isEnabled() || !w->isVisibleTo(this)
            || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
            continue;
        QWidget *control = controlFor(w);
        if (control && control != self && !(self && self->isAncestorOf(control)))
            return control;
    }
    return nullptr;
}

void Form::selectNext(QWidget *from, bool forward)
{
    if (QWidget *next = nextControl(from, forward))
        moveFocus(next, false);
}

QObject *Form::findComponent(const QString &name) const
{
    return ui::findComponent(this, name);
}

QList<QObject *> Form::components() const
{
    return ui::components(this);
}

void Form::throwMissing(const QString &name, const char *type) const
{
    throw FormDefinitionError(QStringLiteral("Form \"%1\": no component \"%2\" of type %3")
                                  .arg(objectName(), name, QString::fromLatin1(type)));
}

void Form::dispatchKey(int vkey, Qt::KeyboardModifiers mods)
{
    const QKeyCombination combination = qtKeyOf(vkey);
    const int key = combination.key();
    mods |= combination.keyboardModifiers(); // keypad codes come from the keypad
    QString text;
    if (vkey == vk::Return)
        text = QStringLiteral("\r");
    else if (vkey == vk::Escape)
        text = QString(QChar(27));
    else if (vkey >= 'A' && vkey <= 'Z' && !(mods & Qt::ControlModifier))
        text = QString(QChar(vkey + ((mods & Qt::ShiftModifier) ? 0 : 32)));
    else if (key >= Qt::Key_0 && key <= Qt::Key_9) // main row and keypad
        text = QString(QChar(key));
    QWidget *target = focusWidget() ? focusWidget() : this;
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &release);
}

bool Form::tryShortcuts(QWidget *target, const QKeySequence &seq)
{
    for (QWidget *w = target; w; w = w->parentWidget()) {
        if (PopupMenu *menu = popupMenuOf(w)) {
            if (MenuItem *item = menu->itemForShortcut(seq)) {
                item->click();
                return true;
            }
        }
        if (w == this)
            break;
    }
    return false;
}

bool Form::handleKey(QWidget *target, QKeyEvent *event)
{
    if (tryShortcuts(target, normalisedSequence(event)))
        return true;
    QWidget *control = controlFor(target);
    const int vkey = toVirtualKey(event->key(), event->modifiers());
    if (vkey) {
        EventArgs args;
        args.key = vkey;
        args.shift = event->modifiers() & ~Qt::KeypadModifier;
        if (m_keyPreview && hasHandler(this, "OnKeyDown")) {
            if (!fireEvent(this, "OnKeyDown", args) || args.key == 0)
                return true;
        }
        if (control && hasHandler(control, "OnKeyDown")) {
            if (!fireEvent(control, "OnKeyDown", args) || args.key == 0)
                return true;
        }
    }
    const QString text = event->text();
    if (text.size() != 1)
        return false;
    EventArgs args;
    args.keyChar = text.at(0);
    const QChar original = args.keyChar;
    if (m_keyPreview && hasHandler(this, "OnKeyPress")) {
        if (!fireEvent(this, "OnKeyPress", args) || args.keyChar.isNull())
            return true;
    }
    if (control && hasHandler(control, "OnKeyPress")) {
        if (!fireEvent(control, "OnKeyPress", args) || args.keyChar.isNull())
            return true;
    }
    if (args.keyChar != original && target) {
        // A handler replaced the character: the control gets the new one.
        QKeyEvent replaced(QEvent::KeyPress, 0, event->modifiers(), QString(args.keyChar));
        m_redelivering = true;
        QApplication::sendEvent(target, &replaced);
        m_redelivering = false;
        return true;
    }
    return false;
}

bool Form::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || m_redelivering || !watched->isWidgetType())
        return QDialog::eventFilter(watched, event);
    auto *w = static_cast<QWidget *>(watched);
    if (w->window() != this)
        return false;
    QWidget *target = focusWidget() ? focusWidget() : this;
    if (w != target)
        return false;
    return handleKey(target, static_cast<QKeyEvent *>(event));
}

namespace {

// A window's border as the definition gives it: bsSizeable (the default)
// and bsSizeToolWin can be resized, every other style keeps the size the
// form has when it is shown. BorderIcons ("biSystemMenu", "biMinimize",
// "biMaximize"; all three by default) choose the title-bar buttons; the
// system menu brings the close button. bsNone has no title bar at all.
class BorderKeeper : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show && o == parent()) {
            auto *w = static_cast<QWidget *>(o);
            if (!(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
                w->setFixedSize(w->size());
        }
        return false;
    }
};

void applyBorder(QWidget *form)
{
    const QString style = form->property("korvaBorderStyle").toString();
    const QVariant iconsValue = form->property("korvaBorderIcons");
    const QStringList icons = iconsValue.isValid()
        ? iconsValue.toStringList()
        : QStringList { "biSystemMenu", "biMinimize", "biMaximize" };
    const bool sizeable = style.isEmpty() || style == QLatin1String("bsSizeable")
        || style == QLatin1String("bsSizeToolWin");
    const bool tool
        = style == QLatin1String("bsToolWindow") || style == QLatin1String("bsSizeToolWin");
    const bool dialog = style == QLatin1String("bsDialog") || tool;
    Qt::WindowFlags flags = tool ? Qt::Tool : (form->windowFlags() & Qt::WindowType_Mask);
    flags |= Qt::CustomizeWindowHint;
    if (style == QLatin1String("bsNone")) {
        flags |= Qt::FramelessWindowHint;
    } else {
        flags |= Qt::WindowTitleHint;
        if (icons.contains(QLatin1String("biSystemMenu")))
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (!dialog && icons.contains(QLatin1String("biMinimize")))
            flags |= Qt::WindowMinimizeButtonHint;
        if (!dialog && icons.contains(QLatin1String("biMaximize")))
            flags |= Qt::WindowMaximizeButtonHint;
    }
    form->setWindowFlags(flags);
    const QString keeperName = QStringLiteral("korvaBorderKeeper");
    QObject *keeper = form->findChild<QObject *>(keeperName, Qt::FindDirectChildrenOnly);
    if (!sizeable && !keeper) {
        keeper = new BorderKeeper(form);
        keeper->setObjectName(keeperName);
        form->installEventFilter(keeper);
    } else if (sizeable && keeper) {
        delete keeper;
        form->setMinimumSize(0, 0);
        form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

// Border settings take effect once, after every property of the form is set.
void deferBorder(QObject *o, LoadContext &ctx)
{
    if (o->property("korvaBorderPending").toBool())
        return;
    o->setProperty("korvaBorderPending", true);
    ctx.defer([o] {
        o->setProperty("korvaBorderPending", QVariant());
        if (auto *w = qobject_cast<QWidget *>(o))
            applyBorder(w);
    });
}

} // namespace

void registerFormClasses(ComponentRegistry &r)
{
    const QString F = QStringLiteral("Form");
    r.registerClass(F, nullptr, QStringLiteral("Control"),
                    { "OnCreate", "OnShow", "OnClose", "OnDestroy", "OnKeyDown", "OnKeyPress",
                      "OnActivate", "OnResize" });
    r.registerProperty(F, QStringLiteral("ActiveControl"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           reference<QWidget>(o, v, ctx, [](QObject *f, QWidget *w) {
                               if (w)
                                   w->setFocus(Qt::OtherFocusReason);
                           });
                       });
    r.registerProperty(
        F, QStringLiteral("BorderStyle"), [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
            static const QStringList known { "bsNone",   "bsSingle",     "bsSizeable",
                                             "bsDialog", "bsToolWindow", "bsSizeToolWin" };
            if (!known.contains(v.toString()))
                ctx.fail(QStringLiteral("unknown border style \"%1\"").arg(v.toString()));
            o->setProperty("korvaBorderStyle", v.toString());
            deferBorder(o, ctx);
        });
    r.registerProperty(F, QStringLiteral("BorderIcons"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           o->setProperty("korvaBorderIcons", stringList(v));
                           deferBorder(o, ctx);
                       });
    ignoreProperties(r, F,
                     { "Position", "Scaled", "OldCreateOrder", "PixelsPerInch", "TextHeight",
                       "FormStyle", "WindowState", "Icon" });
    // The form's own Left/Top are the screen position: not applied.
    ignoreProperties(r, F, { "Left", "Top" });
    r.registerClass(QStringLiteral("DataModule"), nullptr, {}, { "OnCreate", "OnDestroy" });
    ignoreProperties(r, QStringLiteral("DataModule"),
                     { "OldCreateOrder", "Height", "Width", "Left", "Top" });
}

} // namespace korva::ui
