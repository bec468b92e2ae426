/*
 * Turns the JSON values of component definitions into C++ values, fonts and palettes for the
 * setters kept in ComponentRegistry. The readers for numbers, switches and colours take several
 * spellings of a value and report what they can't read through LoadContext::fail, so callers need
 * no check of their own. The rest registers setters that do nothing and installs an event filter
 * that holds a widget at the height of its size hint.
 */
#include "ComponentSupport.h"

#include "Control.h"

#include <QEvent>
#include <QFont>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPalette>

namespace korva::ui {

// Array elements that are not text are converted, so 5 becomes "5". A value that is neither text
// nor an array gives an empty list, not an error.
QStringList stringList(const QJsonValue &v)
{
    if (v.isString())
        return v.toString().split(QLatin1Char('\n'));
    QStringList out;
    for (const QJsonValue &x : v.toArray())
        out << (x.isString() ? x.toString() : x.toVariant().toString());
    return out;
}

// Text is parsed as decimal, so "12" gives 12. A boolean or null reads as empty text here, does
// not parse and ends in fail.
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
    // No return follows this call, so the function relies on fail leaving by an exception.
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
        // The lowest byte is red: 0x00FF8000 gives red 0, green 128, blue 255. The top byte is
        // ignored.
        return QColor(n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF);
    }
    const QString s = v.toString().trimmed();
    // Names go first and in lower case, so "clRed" and "CLRED" both match before the text is tried
    // as a number or a Qt colour.
    if (auto it = named.constFind(s.toLower()); it != named.constEnd())
        return *it;
    if (s.startsWith(QLatin1Char('$'))) {
        bool ok = false;
        const uint n = s.mid(1).toUInt(&ok, 16);
        if (ok)
            return QColor(n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF);
    }
    // A "$" text that is not valid hexadecimal also ends up here and is then reported as unknown.
    QColor c = QColor::fromString(s);
    if (!c.isValid())
        ctx.fail(QStringLiteral("unknown colour \"%1\"").arg(s));
    return c;
}

// Starts from the widget's present font, so attributes the definition leaves out keep their
// values. Keys match in any letter case.
void setDefinitionFont(QWidget *w, const QJsonValue &v, LoadContext &ctx)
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
            // A QFont has no colour, so it goes to the palette. Three roles are set because
            // labels, buttons and text fields draw their text with different ones.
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

// Registers an empty setter for each name. It sits in the class's own setters, so it also hides a
// setter of the same name in a base class.
void ignoreProperties(ComponentRegistry &r, const QString &className,
                      std::initializer_list<const char *> names)
{
    for (const char *name : names)
        r.registerProperty(className, QString::fromLatin1(name),
                           [](QObject *, const QJsonValue &, LoadContext &) {});
}

namespace {

// Combo boxes take the height their font needs, as the design's platform
// did; the height a definition gives them is only the design's guess.
class HeightFromFont : public QObject
{
public:
    using QObject::QObject;
    // The filter is a child of the widget, so it is deleted along with it.
    static void install(QWidget *w) { w->installEventFilter(new HeightFromFont(w)); }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        const QEvent::Type t = e->type();
        if (o == parent()
            && (t == QEvent::Polish || t == QEvent::FontChange || t == QEvent::StyleChange
                || t == QEvent::Show)) {
            auto *w = static_cast<QWidget *>(o);
            const int h = w->sizeHint().height();
            // Show is among the events, so a height set after the font is corrected at the latest
            // when the widget appears.
            if (h > 0 && w->height() != h)
                w->resize(w->width(), h);
        }
        return false;
    }
};

} // namespace

void followFontHeight(QWidget *w)
{
    HeightFromFont::install(w);
}

} // namespace korva::ui
