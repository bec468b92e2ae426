/*
 * Holds the behaviour that controls share: alignment inside a parent, context menus, caption and
 * font helpers, and the properties registered for the "Control" class. Per-widget state such as
 * the alignment, the popup menu and the designed Left is kept in dynamic Qt properties, so it
 * works on plain QWidgets without a common base class. A definition value passes through a
 * registered handler, which converts it and then calls a QWidget setter or one of the helpers
 * here. Containers call realignChildren() again when their size changes.
 */
#include "Control.h"

#include "ComponentSupport.h"
#include "Form.h"
#include "Menus.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>

namespace korva::ui {

// Stores the alignment before realigning, since realignChildren() reads it back through alignOf().
// A widget without a parent just keeps the value.
void setAlign(QWidget *w, Align a)
{
    w->setProperty("korvaAlign", int(a));
    if (QWidget *p = w->parentWidget())
        realignChildren(p);
}

Align alignOf(const QWidget *w)
{
    // A widget that never went through setAlign() has no such property and reads as 0, so the
    // enumerator with the value 0 is what it reports.
    return Align(w->property("korvaAlign").toInt());
}

// Docks the aligned children against the edges of the contents rectangle, shrinking the free area
// after each one. The order of the passes decides who gets the corners: top and bottom children
// span the full width, left and right ones fit between them, and client children take what
// remains. Within a pass the order of children() applies, so the first Top child lies uppermost.
void realignChildren(QWidget *container)
{
    QRect free = container->contentsRect();
    QList<QWidget *> kids;
    // Hidden children give up their space. isHidden() is used rather than isVisible() because
    // children of a container that is not yet on screen are not visible but still need their
    // places.
    for (QObject *o : container->children())
        if (o->isWidgetType() && alignOf(static_cast<QWidget *>(o)) != Align::None
            && !static_cast<QWidget *>(o)->isHidden())
            kids << static_cast<QWidget *>(o);
    for (Align pass : { Align::Top, Align::Bottom, Align::Left, Align::Right, Align::Client }) {
        for (QWidget *w : kids) {
            if (alignOf(w) != pass)
                continue;
            switch (pass) {
            case Align::Top:
                w->setGeometry(free.left(), free.top(), free.width(), w->height());
                free.setTop(free.top() + w->height());
                break;
            case Align::Bottom:
                // QRect::bottom() is the last row inside the rectangle, hence the + 1. If the free
                // area ends at row 99, a child 10 high starts at 90 and the new bottom is 89. The
                // Right case does the same with columns.
                w->setGeometry(free.left(), free.bottom() + 1 - w->height(), free.width(),
                               w->height());
                free.setBottom(free.bottom() - w->height());
                break;
            case Align::Left:
                w->setGeometry(free.left(), free.top(), w->width(), free.height());
                free.setLeft(free.left() + w->width());
                break;
            case Align::Right:
                w->setGeometry(free.right() + 1 - w->width(), free.top(), w->width(),
                               free.height());
                free.setRight(free.right() - w->width());
                break;
            case Align::Client:
                // The free area is not reduced here, so several client children share the same
                // rectangle and overlap.
                w->setGeometry(free);
                break;
            case Align::None:
                break;
            }
        }
    }
}

void setPopupMenu(QWidget *control, PopupMenu *menu)
{
    // The QPointer turns null when the menu is destroyed, so the property never leads to a deleted
    // menu.
    control->setProperty("korvaPopupMenu", QVariant::fromValue(QPointer<QObject>(menu)));
    // Removes the connection of an earlier call, or the menu would pop up once per call. It drops
    // every receiver of this signal on the control, including ones connected elsewhere.
    QObject::disconnect(control, &QWidget::customContextMenuRequested, nullptr, nullptr);
    if (!menu) {
        control->setContextMenuPolicy(Qt::DefaultContextMenu);
        return;
    }
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(control, &QWidget::customContextMenuRequested, control,
                     [control](const QPoint &pos) {
                         // Looks the menu up at the time of the request instead of capturing it,
                         // so a menu destroyed in the meantime simply does not open.
                         if (PopupMenu *m = popupMenuOf(control))
                             m->popup(control->mapToGlobal(pos));
                     });
}

// Returns null when no menu was ever set, when it was cleared with a null menu, and when the menu
// has since been destroyed.
PopupMenu *popupMenuOf(const QWidget *control)
{
    const QVariant v = control->property("korvaPopupMenu");
    if (!v.isValid())
        return nullptr;
    return qobject_cast<PopupMenu *>(v.value<QPointer<QObject>>().data());
}

// Turns a caption with accelerator marks into the text as displayed. A single ampersand is
// dropped, also at the very end, and a doubled one stands for a literal ampersand: "&Save && Exit"
// becomes "Save & Exit".
QString stripAccelerator(const QString &caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&')) {
                out += QLatin1Char('&');
                // Steps over the second ampersand of the pair, which would otherwise be examined
                // again as a mark of its own.
                ++i;
            }
            continue;
        }
        out += caption.at(i);
    }
    return out;
}

void setDesignFamily(QFont &font, const QString &family)
{
    static const QStringList screenFaces {
        QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
        QStringLiteral("MS Shell Dlg"),  QStringLiteral("MS Shell Dlg 2"),
        QStringLiteral("Tahoma"),        QStringLiteral("Arial")
    };
    // These screen faces are replaced by a list that Qt tries in order. The comparison ignores
    // case and surrounding blanks; any other family is passed on exactly as given.
    if (screenFaces.contains(family.trimmed(), Qt::CaseInsensitive))
        font.setFamilies({ QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                           QStringLiteral("Helvetica") });
    else
        font.setFamilies({ family });
}

namespace {

void setBackground(QWidget *w, const QColor &c)
{
    // The colour of the control itself. Text boxes and grids paint with
    // Base; containers (forms, panels) with Window, and leave their
    // children's text boxes white as the design has them.
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Button, c);
    if (qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractScrollArea *>(w)
        || qobject_cast<QComboBox *>(w))
        p.setColor(QPalette::Base, c);
    w->setPalette(p);
    // Many widgets do not paint their own background, so without this the Window colour would not
    // show on them.
    w->setAutoFillBackground(true);
}

Align toAlign(const QJsonValue &v, LoadContext &ctx)
{
    // Names match in any case. A JSON value that is not a string gives an empty string here and so
    // counts as no alignment.
    const QString s = v.toString().toLower();
    if (s == QLatin1String("altop"))
        return Align::Top;
    if (s == QLatin1String("albottom"))
        return Align::Bottom;
    if (s == QLatin1String("alleft"))
        return Align::Left;
    if (s == QLatin1String("alright"))
        return Align::Right;
    if (s == QLatin1String("alclient"))
        return Align::Client;
    if (s == QLatin1String("alnone") || s.isEmpty())
        return Align::None;
    // No return follows, so this relies on fail() not coming back to the caller.
    ctx.fail(QStringLiteral("unknown alignment \"%1\"").arg(v.toString()));
}

} // namespace

void registerControlClass(ComponentRegistry &r)
{
    const QString C = QStringLiteral("Control");
    // The null factory means there is no widget to create for "Control" itself; concrete classes
    // name it as their base when they register.
    r.registerClass(
        C, nullptr, {},
        { "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnClick", "OnDblClick" });
    auto geometry = [&](const char *name, int which) {
        // The handler outlives this function, so it captures the side number by value.
        r.registerProperty(C, QString::fromLatin1(name),
                           [which](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                               auto *w = as<QWidget>(o, ctx);
                               const int n = toInt(v, ctx);
                               QRect g = w->geometry();
                               if (which == 0) {
                                   // moveLeft() keeps the width, whereas setLeft() would change
                                   // it. As each handler alters one value of the current geometry,
                                   // Left 10 and Width 80 give the same result in either order.
                                   g.moveLeft(n);
                                   // ToolBar sorts its children by this value, because its layout
                                   // replaces their actual x position.
                                   w->setProperty("korvaLeft", n);
                               } else if (which == 1) {
                                   g.moveTop(n);
                               } else if (which == 2) {
                                   g.setWidth(n);
                               } else {
                                   g.setHeight(n);
                               }
                               w->setGeometry(g);
                           });
    };
    geometry("Left", 0);
    geometry("Top", 1);
    geometry("Width", 2);
    geometry("Height", 3);
    r.registerProperty(C, QStringLiteral("Align"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           setAlign(as<QWidget>(o, ctx), toAlign(v, ctx));
                       });
    r.registerProperty(C, QStringLiteral("Visible"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<QWidget>(o, ctx)->setVisible(toBool(v, ctx));
                       });
    r.registerProperty(C, QStringLiteral("Enabled"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<QWidget>(o, ctx)->setEnabled(toBool(v, ctx));
                       });
    r.registerProperty(C, QStringLiteral("Hint"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<QWidget>(o, ctx)->setToolTip(v.toString());
                       });
    r.registerProperty(C, QStringLiteral("ShowHint"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           auto *w = as<QWidget>(o, ctx);
                           // Just records the flag; the tooltip text set by Hint stays as it is.
                           w->setProperty("korvaShowHint", toBool(v, ctx));
                       });
    r.registerProperty(C, QStringLiteral("TabOrder"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           // Stores the number without touching the focus chain at this point.
                           as<QWidget>(o, ctx)->setProperty("korvaTabOrder", toInt(v, ctx));
                       });
    r.registerProperty(C, QStringLiteral("TabStop"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           auto *w = as<QWidget>(o, ctx);
                           // A control that takes no focus at all stays that way, even with
                           // TabStop true. For the others, false removes them from the Tab chain
                           // but still lets a click focus them.
                           if (w->focusPolicy() == Qt::NoFocus)
                               return;
                           w->setFocusPolicy(toBool(v, ctx) ? Qt::StrongFocus : Qt::ClickFocus);
                       });
    r.registerProperty(C, QStringLiteral("Color"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           setBackground(as<QWidget>(o, ctx), toColor(v, ctx));
                       });
    r.registerProperty(C, QStringLiteral("Font"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           setDefinitionFont(as<QWidget>(o, ctx), v, ctx);
                       });
    r.registerProperty(C, QStringLiteral("PopupMenu"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           // A Form has its own setPopupMenu(), and other controls use the
                           // function above. The static_cast holds as long as the classes based on
                           // Control are widgets.
                           reference<PopupMenu>(o, v, ctx, [](QObject *c, PopupMenu *m) {
                               if (auto *f = qobject_cast<Form *>(c))
                                   f->setPopupMenu(m);
                               else
                                   setPopupMenu(static_cast<QWidget *>(c), m);
                           });
                       });
    r.registerProperty(C, QStringLiteral("Tag"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           o->setProperty("Tag", toInt(v, ctx));
                       });
    r.registerProperty(C, QStringLiteral("Cursor"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           // Other cursor names, and an empty one, clear the widget's own cursor,
                           // so it shows that of its parent.
                           const QString s = v.toString();
                           auto *w = as<QWidget>(o, ctx);
                           if (s == QLatin1String("crHandPoint"))
                               w->setCursor(Qt::PointingHandCursor);
                           else if (s == QLatin1String("crHourGlass"))
                               w->setCursor(Qt::WaitCursor);
                           else
                               w->unsetCursor();
                       });
    // Appearance settings without an effect here.
    ignoreProperties(r, C,
                     { "Ctl3D", "ParentCtl3D", "ParentShowHint", "DragCursor", "DragKind",
                       "DragMode", "ParentFont", "ParentColor", "ParentBiDiMode", "BiDiMode",
                       "Anchors", "Constraints", "HelpContext", "ImeMode", "ImeName" });
}

} // namespace korva::ui
