// The built-in component classes and their definition properties.

#include "ComponentRegistry.h"
#include "Components.h"
#include "Form.h"
#include "FormLoader.h"
#include "Language.h"

#include "db/Database.h"
#include "db/DateTime.h"
#include "db/Query.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QLineEdit>

namespace korva::ui {

namespace {

template<typename T> T *as(QObject *o, LoadContext &ctx)
{
    T *t = qobject_cast<T *>(o);
    if (!t)
        ctx.fail(QStringLiteral("the component is not a %1")
                     .arg(QString::fromLatin1(T::staticMetaObject.className())));
    return t;
}

QWidget *widgetOf(QObject *owner)
{
    return qobject_cast<QWidget *>(owner);
}

QStringList stringList(const QJsonValue &v)
{
    if (v.isString())
        return v.toString().split(QLatin1Char('\n'));
    QStringList out;
    for (const QJsonValue &x : v.toArray())
        out << (x.isString() ? x.toString() : x.toVariant().toString());
    return out;
}

int toInt(const QJsonValue &v, LoadContext &ctx)
{
    if (v.isDouble())
        return v.toInt();
    bool ok = false;
    const int i = v.toString().toInt(&ok);
    if (!ok)
        ctx.fail(QStringLiteral("a number was expected"));
    return i;
}

bool toBool(const QJsonValue &v, LoadContext &ctx)
{
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toInt() != 0;
    const QString s = v.toString().toLower();
    if (s == QLatin1String("true"))
        return true;
    if (s == QLatin1String("false"))
        return false;
    ctx.fail(QStringLiteral("true or false was expected"));
}

QColor toColor(const QJsonValue &v, LoadContext &ctx)
{
    static const QHash<QString, QColor> named {
        { "clblack", Qt::black },
        { "clmaroon", QColor(128, 0, 0) },
        { "clgreen", QColor(0, 128, 0) },
        { "clolive", QColor(128, 128, 0) },
        { "clnavy", QColor(0, 0, 128) },
        { "clpurple", QColor(128, 0, 128) },
        { "clteal", QColor(0, 128, 128) },
        { "clgray", QColor(128, 128, 128) },
        { "clsilver", QColor(192, 192, 192) },
        { "clred", Qt::red },
        { "cllime", Qt::green },
        { "clyellow", Qt::yellow },
        { "clblue", Qt::blue },
        { "clfuchsia", Qt::magenta },
        { "claqua", Qt::cyan },
        { "clwhite", Qt::white },
        { "clbtnface", QColor(0xD4, 0xD0, 0xC8) },
        { "clwindow", Qt::white },
        { "clwindowtext", Qt::black },
        { "clinfobk", QColor(255, 255, 225) },
        { "clhighlight", QColor(0x0A, 0x24, 0x6A) },
        { "clhighlighttext", Qt::white },
    };
    if (v.isDouble()) {
        // A stored colour number is 0x00BBGGRR.
        const int n = v.toInt();
        return QColor(n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF);
    }
    const QString s = v.toString().trimmed();
    if (auto it = named.constFind(s.toLower()); it != named.constEnd())
        return *it;
    if (s.startsWith(QLatin1Char('$'))) {
        bool ok = false;
        const uint n = s.mid(1).toUInt(&ok, 16);
        if (ok)
            return QColor(n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF);
    }
    QColor c = QColor::fromString(s);
    if (!c.isValid())
        ctx.fail(QStringLiteral("unknown colour \"%1\"").arg(s));
    return c;
}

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
    w->setAutoFillBackground(true);
}

void setFont(QWidget *w, const QJsonValue &v, LoadContext &ctx)
{
    const QJsonObject o = v.toObject();
    QFont f = w->font();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString k = it.key().toLower();
        if (k == QLatin1String("name"))
            setDesignFamily(f, it->toString());
        else if (k == QLatin1String("size"))
            f.setPointSizeF(it->toDouble());
        else if (k == QLatin1String("bold"))
            f.setBold(toBool(*it, ctx));
        else if (k == QLatin1String("italic"))
            f.setItalic(toBool(*it, ctx));
        else if (k == QLatin1String("underline"))
            f.setUnderline(toBool(*it, ctx));
        else if (k == QLatin1String("color")) {
            QPalette p = w->palette();
            const QColor c = toColor(*it, ctx);
            p.setColor(QPalette::WindowText, c);
            p.setColor(QPalette::ButtonText, c);
            p.setColor(QPalette::Text, c);
            w->setPalette(p);
        } else if (k != QLatin1String("charset") && k != QLatin1String("height")
                   && k != QLatin1String("style") && k != QLatin1String("pitch")) {
            ctx.fail(QStringLiteral("unknown font attribute \"%1\"").arg(it.key()));
        }
    }
    w->setFont(f);
}

Align toAlign(const QJsonValue &v, LoadContext &ctx)
{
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
    ctx.fail(QStringLiteral("unknown alignment \"%1\"").arg(v.toString()));
}

template<typename T> ComponentFactory widgetFactory()
{
    return [](const QJsonObject &, QObject *owner) -> QObject * {
        auto *w = new T(widgetOf(owner));
        return w;
    };
}

template<typename T> ComponentFactory objectFactory()
{
    return [](const QJsonObject &, QObject *owner) -> QObject * { return new T(owner); };
}

// Resolves a component reference after every component exists.
template<typename T>
void reference(QObject *c, const QJsonValue &v, LoadContext &ctx,
               std::function<void(QObject *, T *)> set)
{
    const QString name = v.toString();
    ctx.defer([c, name, &ctx, set] {
        if (name.isEmpty()) {
            set(c, nullptr);
            return;
        }
        T *target = qobject_cast<T *>(ctx.require(name));
        if (!target)
            ctx.fail(QStringLiteral("component \"%1\" is not a %2")
                         .arg(name, QString::fromLatin1(T::staticMetaObject.className())));
        set(c, target);
    });
}

void registerControl(ComponentRegistry &r)
{
    const QString C = QStringLiteral("Control");
    r.registerClass(
        C, nullptr, {},
        { "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnClick", "OnDblClick" });
    auto geometry = [&](const char *name, int which) {
        r.registerProperty(C, QString::fromLatin1(name),
                           [which](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                               auto *w = as<QWidget>(o, ctx);
                               const int n = toInt(v, ctx);
                               QRect g = w->geometry();
                               if (which == 0) {
                                   g.moveLeft(n);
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
                           w->setProperty("korvaShowHint", toBool(v, ctx));
                       });
    r.registerProperty(C, QStringLiteral("TabOrder"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<QWidget>(o, ctx)->setProperty("korvaTabOrder", toInt(v, ctx));
                       });
    r.registerProperty(C, QStringLiteral("TabStop"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           auto *w = as<QWidget>(o, ctx);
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
                           setFont(as<QWidget>(o, ctx), v, ctx);
                       });
    r.registerProperty(C, QStringLiteral("PopupMenu"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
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
    for (const char *ignored :
         { "Ctl3D", "ParentCtl3D", "ParentShowHint", "DragCursor", "DragKind", "DragMode",
           "ParentFont", "ParentColor", "ParentBiDiMode", "BiDiMode", "Anchors", "Constraints",
           "HelpContext", "ImeMode", "ImeName" })
        r.registerProperty(C, QString::fromLatin1(ignored),
                           [](QObject *, const QJsonValue &, LoadContext &) {});
}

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

void registerForm(ComponentRegistry &r)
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
    for (const char *ignored : { "Position", "Scaled", "OldCreateOrder", "PixelsPerInch",
                                 "TextHeight", "FormStyle", "WindowState", "Icon" })
        r.registerProperty(F, QString::fromLatin1(ignored),
                           [](QObject *, const QJsonValue &, LoadContext &) {});
    // The form's own Left/Top are the screen position: not applied.
    r.registerProperty(F, QStringLiteral("Left"),
                       [](QObject *, const QJsonValue &, LoadContext &) {});
    r.registerProperty(F, QStringLiteral("Top"),
                       [](QObject *, const QJsonValue &, LoadContext &) {});
    r.registerClass(QStringLiteral("DataModule"), nullptr, {}, { "OnCreate", "OnDestroy" });
    for (const char *ignored : { "OldCreateOrder", "Height", "Width", "Left", "Top" })
        r.registerProperty(QStringLiteral("DataModule"), QString::fromLatin1(ignored),
                           [](QObject *, const QJsonValue &, LoadContext &) {});
}

void registerContainers(ComponentRegistry &r)
{
    const QString C = QStringLiteral("Control");
    r.registerClass(QStringLiteral("Panel"), widgetFactory<Panel>(), C);
    r.registerProperty(QStringLiteral("Panel"), QStringLiteral("BevelOuter"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<Panel>(o, ctx)->setBevel(v.toString());
                       });
    for (const char *ignored : { "BevelInner", "BevelWidth", "BorderWidth", "BorderStyle",
                                 "Alignment", "FullRepaint", "ParentBackground" })
        r.registerProperty(QStringLiteral("Panel"), QString::fromLatin1(ignored),
                           [](QObject *, const QJsonValue &, LoadContext &) {});

    r.registerClass(QStringLiteral("Bevel"), widgetFactory<Bevel>(), C);
    r.registerProperty(QStringLiteral("Bevel"), QStringLiteral("Shape"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<Bevel>(o, ctx)->setShape(v.toString());
                       });
    r.registerProperty(QStringLiteral("Bevel"), QStringLiteral("Style"),
                       [](QObject *, const QJsonValue &, LoadContext &) {});

    r.registerClass(QStringLiteral("ToolBar"), widgetFactory<ToolBar>(), C);
    for (const char *ignored : { "Flat", "Wrapable", "Transparent", "ShowCaptions", "EdgeBorders",
                                 "Images", "AutoSize", "List" })
        r.registerProperty(QStringLiteral("ToolBar"), QString::fromLatin1(ignored),
                           [](QObject *, const QJsonValue &, LoadContext &) {});

    r.registerClass(QStringLiteral("GroupBox"), widgetFactory<GroupBox>(), C);
    r.registerClass(QStringLiteral("ToolSeparator"), widgetFactory<ToolSeparator>(), C);
    r.registerProperty(QStringLiteral("ToolSeparator"), QStringLiteral("Style"),
                       [](QObject *, const QJsonValue &, LoadContext &) {});
}

void registerButtons(ComponentRegistry &r)
{
    const QString C = QStringLiteral("Control");
    const QString SB = QStringLiteral("SpeedButton");
    r.registerClass(SB, widgetFactory<SpeedButton>(), C);
    r.registerProperty(SB, QStringLiteral("Glyph"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<SpeedButton>(o, ctx)->setGlyph(v.toString());
                       });
    r.registerProperty(SB, QStringLiteral("Down"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           auto *b = as<SpeedButton>(o, ctx);
                           b->setCheckable(true);
                           b->setChecked(toBool(v, ctx));
                       });
    for (const char *ignored : { "Flat", "Layout", "NumGlyphs", "Spacing", "Margin", "Transparent",
                                 "GroupIndex", "AllowAllUp" })
        r.registerProperty(SB, QString::fromLatin1(ignored),
                           [](QObject *, const QJsonValue &, LoadContext &) {});

    r.registerClass(QStringLiteral("Button"), widgetFactory<Button>(), C);
    for (const char *ignored : { "Default", "Cancel", "Glyph", "Kind", "Layout", "NumGlyphs" })
        r.registerProperty(QStringLiteral("Button"), QString::fromLatin1(ignored),
                           [](QObject *, const QJsonValue &, LoadContext &) {});
}

void registerEditors(ComponentRegistry &r)
{
    const QString C = QStringLiteral("Control");
    r.registerClass(QStringLiteral("Label"), widgetFactory<Label>(), C);
    r.registerProperty(QStringLiteral("Label"), QStringLiteral("Alignment"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<Label>(o, ctx)->setAlignmentName(v.toString());
                       });
    r.registerProperty(QStringLiteral("Label"), QStringLiteral("Layout"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<Label>(o, ctx)->setLayoutName(v.toString());
                       });
    r.registerProperty(QStringLiteral("Label"), QStringLiteral("WordWrap"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<Label>(o, ctx)->setWordWrapping(toBool(v, ctx));
                       });
    r.registerProperty(QStringLiteral("Label"), QStringLiteral("FocusControl"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           reference<QWidget>(o, v, ctx, [](QObject *l, QWidget *w) {
                               static_cast<Label *>(l)->setBuddy(w);
                           });
                       });
    r.registerProperty(QStringLiteral("Label"), QStringLiteral("AutoSize"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<Label>(o, ctx)->setAutoSize(toBool(v, ctx));
                       });
    for (const char *ignored : { "Transparent", "ShowAccelChar" })
        r.registerProperty(QStringLiteral("Label"), QString::fromLatin1(ignored),
                           [](QObject *, const QJsonValue &, LoadContext &) {});

    const QString E = QStringLiteral("Edit");
    r.registerClass(E, widgetFactory<Edit>(), C, { "OnChange" });
    r.registerProperty(E, QStringLiteral("MaxLength"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           const int n = toInt(v, ctx);
                           as<QLineEdit>(o, ctx)->setMaxLength(n > 0 ? n : 32767);
                       });
    r.registerProperty(E, QStringLiteral("ReadOnly"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<QLineEdit>(o, ctx)->setReadOnly(toBool(v, ctx));
                       });
    r.registerProperty(E, QStringLiteral("CharCase"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<Edit>(o, ctx)->setCharCase(v.toString());
                       });
    r.registerProperty(
        E, QStringLiteral("PasswordChar"), [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
            const QString s = v.toString();
            as<QLineEdit>(o, ctx)->setEchoMode(
                s.isEmpty() || s == QLatin1String("#0") ? QLineEdit::Normal : QLineEdit::Password);
        });
    for (const char *ignored :
         { "AutoSelect", "AutoSize", "BorderStyle", "HideSelection", "OEMConvert" })
        r.registerProperty(E, QString::fromLatin1(ignored),
                           [](QObject *, const QJsonValue &, LoadContext &) {});

    const QString M = QStringLiteral("Memo");
    r.registerClass(M, widgetFactory<Memo>(), C, { "OnChange" });
    r.registerProperty(M, QStringLiteral("Lines"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<Memo>(o, ctx)->setLines(stringList(v));
                       });
    r.registerProperty(M, QStringLiteral("ReadOnly"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<Memo>(o, ctx)->setReadOnly(toBool(v, ctx));
                       });
    r.registerProperty(
        M, QStringLiteral("WordWrap"), [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
            as<Memo>(o, ctx)->setLineWrapMode(toBool(v, ctx) ? QPlainTextEdit::WidgetWidth
                                                             : QPlainTextEdit::NoWrap);
        });
    for (const char *ignored :
         { "ScrollBars", "WantReturns", "WantTabs", "BorderStyle", "MaxLength", "HideSelection" })
        r.registerProperty(M, QString::fromLatin1(ignored),
                           [](QObject *, const QJsonValue &, LoadContext &) {});

    const QString CB = QStringLiteral("ComboBox");
    r.registerClass(CB, widgetFactory<ComboBox>(), C, { "OnChange", "OnSelect" });
    r.registerProperty(CB, QStringLiteral("Style"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<ComboBox>(o, ctx)->setStyleName(v.toString());
                       });
    r.registerProperty(CB, QStringLiteral("Items"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<ComboBox>(o, ctx)->setItems(stringList(v));
                       });
    r.registerProperty(CB, QStringLiteral("DropDownCount"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<ComboBox>(o, ctx)->setMaxVisibleItems(toInt(v, ctx));
                       });
    for (const char *ignored : { "ItemHeight", "Sorted", "AutoComplete", "CharCase" })
        r.registerProperty(CB, QString::fromLatin1(ignored),
                           [](QObject *, const QJsonValue &, LoadContext &) {});

    r.registerClass(QStringLiteral("CheckBox"), widgetFactory<CheckBox>(), C);
    r.registerClass(QStringLiteral("RadioButton"), widgetFactory<RadioButton>(), C);
    for (const QString &cls : { QStringLiteral("CheckBox"), QStringLiteral("RadioButton") })
        for (const char *ignored : { "Alignment", "State", "AllowGrayed", "WordWrap" })
            r.registerProperty(cls, QString::fromLatin1(ignored),
                               [](QObject *, const QJsonValue &, LoadContext &) {});

    const QString RG = QStringLiteral("RadioGroup");
    r.registerClass(RG, widgetFactory<RadioGroup>(), C, { "OnChange" });
    r.registerProperty(
        RG, QStringLiteral("Items"), [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
            auto *g = as<RadioGroup>(o, ctx);
            QStringList captions;
            QVariantList values;
            for (const QJsonValue &x : v.toArray()) {
                if (x.isObject()) {
                    captions << x.toObject().value(QLatin1String("Caption")).toString();
                    values << x.toObject().value(QLatin1String("Value")).toVariant();
                } else {
                    captions << x.toString();
                    values << QVariant();
                }
            }
            g->setItems(captions);
            g->setItemValues(values);
        });
    r.registerProperty(RG, QStringLiteral("Values"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<RadioGroup>(o, ctx)->setItemValues(v.toArray().toVariantList());
                       });
    r.registerProperty(RG, QStringLiteral("Alignment"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<RadioGroup>(o, ctx)->setAlignmentName(v.toString());
                       });

    const QString DE = QStringLiteral("DateEdit");
    r.registerClass(DE, widgetFactory<DateEdit>(), C, { "OnChange" });
    r.registerProperty(DE, QStringLiteral("Date"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           auto *d = as<DateEdit>(o, ctx);
                           if (v.isDouble()) {
                               d->setDateValue(v.toDouble());
                               return;
                           }
                           const QString s = v.toString();
                           const QDate date = QDate::fromString(s, DateEdit::displayFormat());
                           if (!s.isEmpty() && !date.isValid())
                               ctx.fail(QStringLiteral("bad date \"%1\"").arg(s));
                           d->setDate(date);
                       });
    for (const char *ignored : { "Properties", "Style", "ShowTime", "Kind" })
        r.registerProperty(DE, QString::fromLatin1(ignored),
                           [](QObject *, const QJsonValue &, LoadContext &) {});

    const QString IM = QStringLiteral("Image");
    r.registerClass(IM, widgetFactory<Image>(), C);
    r.registerProperty(IM, QStringLiteral("Picture"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<Image>(o, ctx)->setPicturePath(v.toString());
                       });
    r.registerProperty(IM, QStringLiteral("Stretch"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<Image>(o, ctx)->setStretch(toBool(v, ctx));
                       });
    r.registerProperty(IM, QStringLiteral("Proportional"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<Image>(o, ctx)->setProportional(toBool(v, ctx));
                       });
    r.registerProperty(IM, QStringLiteral("Center"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           if (toBool(v, ctx))
                               as<Image>(o, ctx)->setAlignment(Qt::AlignCenter);
                       });
    r.registerProperty(IM, QStringLiteral("Transparent"),
                       [](QObject *, const QJsonValue &, LoadContext &) {});
}

void registerData(ComponentRegistry &r)
{
    const QString Q = QStringLiteral("Query");
    r.registerClass(Q,
                    [](const QJsonObject &, QObject *owner) -> QObject * {
                        auto *q = new db::Query(owner);
                        q->setAfterOpen([q](db::Query &) { callEvent(q, "AfterOpen"); });
                        return q;
                    },
                    {}, { "AfterOpen" });
    r.registerProperty(Q, QStringLiteral("DatabaseName"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<db::Query>(o, ctx)->setDatabaseName(v.toString());
                       });
    r.registerProperty(Q, QStringLiteral("SQL"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<db::Query>(o, ctx)->setSql(stringList(v));
                       });
    // Parameters come from the statement; declared types are not needed.
    for (const char *ignored :
         { "Params", "ParamData", "SessionName", "RequestLive", "CachedUpdates", "UniDirectional",
           "Constrained", "Filtered", "AutoCalcFields", "UpdateMode", "Active" })
        r.registerProperty(Q, QString::fromLatin1(ignored),
                           [](QObject *, const QJsonValue &, LoadContext &) {});

    // The database object of a data module: registered in the session by name.
    const QString DB = QStringLiteral("Database");
    r.registerClass(DB,
                    [](const QJsonObject &, QObject *owner) -> QObject * {
                        auto *d = new db::Database(owner);
                        d->setAfterConnect([d](db::Database &) { callEvent(d, "AfterConnect"); });
                        return d;
                    },
                    {}, { "AfterConnect" });
    r.registerProperty(DB, QStringLiteral("DatabaseName"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<db::Database>(o, ctx)->setDatabaseName(v.toString());
                       });
    r.registerProperty(DB, QStringLiteral("DriverName"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<db::Database>(o, ctx)->setDriverName(v.toString());
                       });
    r.registerProperty(DB, QStringLiteral("SessionName"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<db::Database>(o, ctx)->setSessionName(v.toString());
                       });
    // NAME=VALUE lines. Secrets never belong here: they come from configuration.
    r.registerProperty(DB, QStringLiteral("Params"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<db::Database>(o, ctx)->setParams(stringList(v));
                       });
    for (const char *ignored : { "LoginPrompt", "Connected", "KeepConnection", "TransIsolation" })
        r.registerProperty(DB, QString::fromLatin1(ignored),
                           [](QObject *, const QJsonValue &, LoadContext &) {});

    // A language dispatcher declared by a definition; code makes it the main
    // one (LanguageDispatcher::setMain) where that is wanted.
    const QString LD = QStringLiteral("LanguageDispatcher");
    r.registerClass(LD, objectFactory<LanguageDispatcher>());
    for (const char *ignored : { "Languages", "DesignLanguage", "LangNames" })
        r.registerProperty(LD, QString::fromLatin1(ignored),
                           [](QObject *, const QJsonValue &, LoadContext &) {});

    const QString DS = QStringLiteral("DataSource");
    r.registerClass(DS, objectFactory<DataSource>(), {}, { "OnDataChange" });
    r.registerProperty(DS, QStringLiteral("DataSet"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           reference<db::Query>(o, v, ctx, [](QObject *ds, db::Query *q) {
                               static_cast<DataSource *>(ds)->setDataSet(q);
                           });
                       });
    r.registerProperty(DS, QStringLiteral("AutoEdit"),
                       [](QObject *, const QJsonValue &, LoadContext &) {});

    const QString G = QStringLiteral("DBGrid");
    r.registerClass(G, widgetFactory<DBGrid>(), QStringLiteral("Control"),
                    { "OnTitleClick", "OnCellClick" });
    r.registerProperty(G, QStringLiteral("DataSource"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           reference<DataSource>(o, v, ctx, [](QObject *g, DataSource *ds) {
                               static_cast<DBGrid *>(g)->setDataSource(ds);
                           });
                       });
    r.registerProperty(G, QStringLiteral("ReadOnly"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<DBGrid>(o, ctx)->setReadOnly(toBool(v, ctx));
                       });
    r.registerProperty(
        G, QStringLiteral("Columns"), [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
            auto *g = as<DBGrid>(o, ctx);
            for (const QJsonValue &c : v.toArray()) {
                const QJsonObject col = c.toObject();
                if (col.contains(QLatin1String("Visible")))
                    g->setFieldVisible(col.value(QLatin1String("FieldName")).toString(),
                                       toBool(col.value(QLatin1String("Visible")), ctx));
            }
        });
    r.registerProperty(
        G, QStringLiteral("CheckColumns"), [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
            auto *g = as<DBGrid>(o, ctx);
            for (const QJsonValue &c : v.toArray()) {
                const QJsonObject col = c.toObject();
                g->addCheckColumn(col.value(QLatin1String("FieldName")).toString(),
                                  col.value(QLatin1String("ValueChecked")).toVariant(),
                                  col.value(QLatin1String("ValueUnchecked")).toVariant());
            }
        });
    r.registerProperty(G, QStringLiteral("TitleFont"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           setFont(as<DBGrid>(o, ctx)->horizontalHeader(), v, ctx);
                       });
    for (const char *ignored :
         { "Options", "FixedColor", "BorderStyle", "DefaultDrawing", "LookAndFeel", "Styles" })
        r.registerProperty(G, QString::fromLatin1(ignored),
                           [](QObject *, const QJsonValue &, LoadContext &) {});

    const QString L = QStringLiteral("DBLookupComboBox");
    r.registerClass(L, widgetFactory<DBLookupComboBox>(), QStringLiteral("Control"),
                    { "OnChange", "OnCloseUp" });
    r.registerProperty(L, QStringLiteral("ListSource"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           reference<DataSource>(o, v, ctx, [](QObject *c, DataSource *ds) {
                               static_cast<DBLookupComboBox *>(c)->setListSource(ds);
                           });
                       });
    for (const char *ignored : { "DropDownRows", "DropDownWidth" })
        r.registerProperty(L, QString::fromLatin1(ignored),
                           [](QObject *, const QJsonValue &, LoadContext &) {});
}

void registerMenusAndDialogs(ComponentRegistry &r)
{
    r.registerClass(QStringLiteral("PopupMenu"), objectFactory<PopupMenu>(), {}, { "OnPopup" });
    for (const char *ignored : { "Images", "AutoPopup", "Alignment" })
        r.registerProperty(QStringLiteral("PopupMenu"), QString::fromLatin1(ignored),
                           [](QObject *, const QJsonValue &, LoadContext &) {});
    const QString MI = QStringLiteral("MenuItem");
    r.registerClass(
        MI, [](const QJsonObject &, QObject *owner) -> QObject * { return new MenuItem(owner); },
        {}, { "OnClick" });
    r.registerProperty(
        MI, QStringLiteral("ShortCut"), [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
            auto *m = as<MenuItem>(o, ctx);
            m->setShortCut(v.toString());
            if (!v.toString().isEmpty() && m->shortCut().isEmpty())
                ctx.fail(QStringLiteral("unknown shortcut \"%1\"").arg(v.toString()));
        });
    r.registerProperty(MI, QStringLiteral("Checked"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           auto *m = as<MenuItem>(o, ctx);
                           m->action()->setCheckable(true);
                           m->action()->setChecked(toBool(v, ctx));
                       });
    r.registerProperty(MI, QStringLiteral("Hint"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<MenuItem>(o, ctx)->action()->setToolTip(v.toString());
                       });
    for (const char *ignored : { "ImageIndex", "GroupIndex", "RadioItem" })
        r.registerProperty(MI, QString::fromLatin1(ignored),
                           [](QObject *, const QJsonValue &, LoadContext &) {});

    const QString PD = QStringLiteral("PrintDialog");
    r.registerClass(PD, objectFactory<PrintDialog>());
    r.registerProperty(PD, QStringLiteral("Options"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<PrintDialog>(o, ctx)->setPageNumbersOption(
                               stringList(v).contains(QStringLiteral("poPageNums")));
                       });
    for (const char *ignored : { "MinPage", "MaxPage", "Copies", "Collate", "PrintRange" })
        r.registerProperty(PD, QString::fromLatin1(ignored),
                           [](QObject *, const QJsonValue &, LoadContext &) {});
    r.registerClass(QStringLiteral("SaveDialog"), objectFactory<SaveDialog>());
    r.registerProperty(QStringLiteral("SaveDialog"), QStringLiteral("Options"),
                       [](QObject *, const QJsonValue &, LoadContext &) {});

    const QString T = QStringLiteral("Translation");
    r.registerClass(T, [](const QJsonObject &def, QObject *owner) -> QObject * {
        auto *t = new Translation(owner);
        t->mergeDefinition(def);
        return t;
    });
    for (const char *ignored : { "Dispatcher", "ActiveLanguage", "LangDispatcher" })
        r.registerProperty(T, QString::fromLatin1(ignored),
                           [](QObject *, const QJsonValue &, LoadContext &) {});
}

} // namespace

void registerBuiltinComponents(ComponentRegistry &r)
{
    registerControl(r);
    registerForm(r);
    registerContainers(r);
    registerButtons(r);
    registerEditors(r);
    registerData(r);
    registerMenusAndDialogs(r);
}

} // namespace korva::ui
