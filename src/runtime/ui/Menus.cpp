/*
 * Keeps menu items as plain objects, each backed by a QAction, and builds a QMenu from them on
 * demand. Choosing an entry triggers its action, which runs click() and so the OnClick event; for
 * shortcuts, itemForShortcut() finds the item for its caller. The registration function at the end
 * makes both classes and their properties known to definitions.
 */
#include "Menus.h"

#include "ComponentSupport.h"
#include "Events.h"

#include <QAction>
#include <QMenu>

namespace korva::ui {

MenuItem::MenuItem(QObject *parent)
    : QObject(parent)
    , m_action(new QAction(this))
{
    // The shortcut is shown in the menu; the form dispatches it itself.
    m_action->setShortcutContext(Qt::WidgetShortcut);
    connect(m_action, &QAction::triggered, this, [this] { click(); });
}

void MenuItem::setCaption(const QString &c)
{
    m_caption = c;
    m_action->setText(c);
    m_action->setSeparator(c == QLatin1String("-"));
}

void MenuItem::setShortCut(const QKeySequence &k)
{
    m_shortcut = k;
    m_action->setShortcut(k);
}

void MenuItem::setShortCut(const QString &text)
{
    const QString t = text.trimmed();
    // Qt reads "Enter" as the keypad key, so both names are mapped to the main Return key by hand.
    if (t.compare(QLatin1String("Enter"), Qt::CaseInsensitive) == 0
        || t.compare(QLatin1String("Return"), Qt::CaseInsensitive) == 0)
        setShortCut(QKeySequence(Qt::Key_Return));
    else if (t.compare(QLatin1String("Esc"), Qt::CaseInsensitive) == 0
             || t.compare(QLatin1String("Escape"), Qt::CaseInsensitive) == 0)
        setShortCut(QKeySequence(Qt::Key_Escape));
    else
        setShortCut(QKeySequence::fromString(t, QKeySequence::PortableText));
}

void MenuItem::setEnabled(bool e)
{
    m_enabled = e;
    m_action->setEnabled(e);
}

void MenuItem::setVisible(bool v)
{
    m_visible = v;
    m_action->setVisible(v);
}

void MenuItem::click()
{
    if (m_enabled)
        fireEvent(this, "OnClick");
}

PopupMenu::PopupMenu(QObject *parent)
    : QObject(parent)
{ }

// Defined here, where QMenu is a complete type, because the unique_ptr member needs that to delete
// it.
PopupMenu::~PopupMenu() = default;

QList<MenuItem *> PopupMenu::items() const
{
    return findChildren<MenuItem *>(QString(), Qt::FindDirectChildrenOnly);
}

MenuItem *PopupMenu::itemForShortcut(const QKeySequence &k) const
{
    if (k.isEmpty())
        return nullptr;
    // The first match in child order wins when two items share a shortcut.
    for (MenuItem *i : items())
        if (i->isEnabled() && i->isVisible() && !i->shortCut().isEmpty() && i->shortCut() == k)
            return i;
    return nullptr;
}

QMenu *PopupMenu::menu()
{
    if (!m_menu)
        m_menu = std::make_unique<QMenu>();
    // Refilled on each call, so items added or removed in the meantime are followed. clear()
    // leaves the actions alive, because they belong to the items and not to the menu.
    m_menu->clear();
    for (MenuItem *i : items())
        m_menu->addAction(i->action());
    return m_menu.get();
}

void PopupMenu::popup(const QPoint &globalPos)
{
    // OnPopup runs before the menu is filled, so its handler can still change the items; a false
    // result keeps the menu closed.
    if (!fireEvent(this, "OnPopup"))
        return;
    menu()->popup(globalPos);
}

void registerMenuClasses(ComponentRegistry &r)
{
    r.registerClass(QStringLiteral("PopupMenu"), objectFactory<PopupMenu>(), {}, { "OnPopup" });
    ignoreProperties(r, QStringLiteral("PopupMenu"), { "Images", "AutoPopup", "Alignment" });
    const QString MI = QStringLiteral("MenuItem");
    r.registerClass(
        MI, [](const QJsonObject &, QObject *owner) -> QObject * { return new MenuItem(owner); },
        {}, { "OnClick" });
    r.registerProperty(
        MI, QStringLiteral("ShortCut"), [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
            auto *m = as<MenuItem>(o, ctx);
            m->setShortCut(v.toString());
            // Blanks alone are an error too: "  " is not empty, but trims to an empty sequence.
            if (!v.toString().isEmpty() && m->shortCut().isEmpty())
                ctx.fail(QStringLiteral("unknown shortcut \"%1\"").arg(v.toString()));
        });
    r.registerProperty(MI, QStringLiteral("Checked"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           auto *m = as<MenuItem>(o, ctx);
                           // Even a false value makes the item checkable, so choosing it in the
                           // menu flips the mark before OnClick runs.
                           m->action()->setCheckable(true);
                           m->action()->setChecked(toBool(v, ctx));
                       });
    r.registerProperty(MI, QStringLiteral("Hint"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<MenuItem>(o, ctx)->action()->setToolTip(v.toString());
                       });
    ignoreProperties(r, MI, { "ImageIndex", "GroupIndex", "RadioItem" });
}

} // namespace korva::ui
