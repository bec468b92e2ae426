#include "Display.h"

#include "ComponentSupport.h"
#include "Control.h"

#include <QEvent>

namespace korva::ui {

Label::Label(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(m_horizontal | m_vertical);
    adjustBounds();
}

void Label::setCaption(const QString &c)
{
    m_caption = c;
    setText(stripAccelerator(c));
    adjustBounds();
}

void Label::setAutoSize(bool on)
{
    m_autoSize = on;
    adjustBounds();
}

void Label::setAlignmentName(const QString &a)
{
    m_horizontal = a.contains(QLatin1String("Right"), Qt::CaseInsensitive) ? Qt::AlignRight
        : a.contains(QLatin1String("Center"), Qt::CaseInsensitive)         ? Qt::AlignHCenter
                                                                           : Qt::AlignLeft;
    setAlignment(m_horizontal | m_vertical);
}

void Label::setLayoutName(const QString &l)
{
    m_vertical = l.contains(QLatin1String("Center"), Qt::CaseInsensitive) ? Qt::AlignVCenter
        : l.contains(QLatin1String("Bottom"), Qt::CaseInsensitive)        ? Qt::AlignBottom
                                                                          : Qt::AlignTop;
    setAlignment(m_horizontal | m_vertical);
}

void Label::setWordWrapping(bool on)
{
    setWordWrap(on);
    adjustBounds();
}

void Label::changeEvent(QEvent *e)
{
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        adjustBounds();
}

bool Label::event(QEvent *e)
{
    const bool r = QLabel::event(e);
    if (e->type() == QEvent::Polish)
        adjustBounds();
    return r;
}

void Label::adjustBounds()
{
    if (!m_autoSize)
        return;
    QRect g = geometry();
    if (wordWrap()) {
        g.setHeight(qMax(heightForWidth(g.width()), fontMetrics().height()));
    } else {
        const QSize hint = sizeHint();
        const int right = g.right();
        g.setSize(hint);
        if (m_horizontal == Qt::AlignRight)
            g.moveRight(right);
    }
    setGeometry(g);
}

Image::Image(QWidget *parent)
    : QLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void Image::setPicture(const QPixmap &p)
{
    m_picture = p;
    refresh();
}

void Image::setPicturePath(const QString &path)
{
    setPicture(QPixmap(path));
}

void Image::setStretch(bool on)
{
    m_stretch = on;
    refresh();
}

void Image::setProportional(bool on)
{
    m_proportional = on;
    refresh();
}

void Image::resizeEvent(QResizeEvent *e)
{
    QLabel::resizeEvent(e);
    refresh();
}

void Image::refresh()
{
    if (m_picture.isNull() || !(m_stretch || m_proportional)) {
        setPixmap(m_picture);
        return;
    }
    setPixmap(m_picture.scaled(size(), m_proportional ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation));
}

void registerDisplayClasses(ComponentRegistry &r)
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
    ignoreProperties(r, QStringLiteral("Label"), { "Transparent", "ShowAccelChar" });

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

} // namespace korva::ui
