/*
 * Draws a laid-out page, a list of text, line, shape and image items measured in micrometres,
 * through a QPainter at a scale the caller picks. render first has prepareFonts turn the font
 * table into fonts and ascents for the target device, then walks the items in list order, so later
 * items paint over earlier ones. Items name their strings, fonts and images by index, and the
 * lookup functions of Page resolve text the same way.
 */
#include "Renderer.h"

#include <QFontMetricsF>
#include <QPaintDevice>

namespace korva::report {

Qt::Alignment PageItem::alignment() const
{
    switch (flags & AlignMask) {
    case AlignRight: return Qt::AlignRight;
    case AlignCenter: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

QStringList Page::allText() const
{
    QStringList out;
    for (const PageItem &it : items)
        if (it.kind == PageItem::Text)
            out << texts.value(it.ref);
    return out;
}

// The pointer leads into the page's own item list, so it holds only while the page lives and its
// items stay unchanged. Of several equal texts the first is returned.
const PageItem *Page::findText(const QString &s) const
{
    for (const PageItem &it : items)
        if (it.kind == PageItem::Text && texts.value(it.ref) == s)
            return &it;
    return nullptr;
}

void PageRenderer::prepareFonts(QPainter &painter, double pxPerMm)
{
    QPaintDevice *device = painter.device();
    // Fonts depend on both scale and device, so a change of either rebuilds them; the size test
    // catches a first call.
    if (m_fontScale == pxPerMm && m_fontDevice == device && m_deviceFonts.size() == size_t(m_fonts.size()))
        return;
    m_deviceFonts.clear();
    m_ascents.clear();
    // Point sizes are relative to the device's resolution; scale them so a
    // point is 25.4/72 mm at the requested pixels per millimetre.
    const double dpi = device->logicalDpiY() > 0 ? device->logicalDpiY() : 96;
    // At 96 dpi, 3.78 px/mm gives a factor of 1 and 7.56 px/mm gives 2, so a 10 point font is then
    // set at 20 points.
    const double factor = pxPerMm * 25.4 / dpi;
    for (const FontSpec &f : m_fonts) {
        QFont font(f.family);
        font.setPointSizeF(f.size * factor);
        font.setBold(f.bold);
        font.setItalic(f.italic);
        font.setUnderline(f.underline);
        font.setStrikeOut(f.strikeOut);
        font.setHintingPreference(QFont::PreferNoHinting);
        // Ascents and fonts are filled in the order of m_fonts, because an item's font number
        // indexes both directly.
        m_ascents.push_back(QFontMetricsF(font, device).ascent());
        m_deviceFonts.push_back(font);
    }
    m_fontScale = pxPerMm;
    m_fontDevice = device;
}

void PageRenderer::render(QPainter &painter, const Page &page, double pxPerMm, QPointF origin)
{
    prepareFonts(painter, pxPerMm);
    const double s = pxPerMm / 1000.0; // pixels per micrometre
    auto px = [&](qint32 um) { return um * s; };
    int currentFont = -1;
    QRgb currentPen = 0;
    bool penSet = false;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const PageItem &it : page.items) {
        const QPointF p(origin.x() + px(it.x), origin.y() + px(it.y));
        switch (it.kind) {
        case PageItem::Text: {
            if (it.fill & 0xff000000u)
                painter.fillRect(QRectF(p, QSizeF(px(it.w), px(it.h))), QColor::fromRgba(it.fill));
            if (it.font != currentFont) {
                painter.setFont(m_deviceFonts[it.font]);
                currentFont = it.font;
            }
            // Shapes and lines replace the pen and clear penSet, so the next text sets its own pen
            // again instead of inheriting theirs.
            if (!penSet || currentPen != it.color || painter.pen().widthF() != 0) {
                painter.setPen(QPen(QColor::fromRgba(it.color), 0));
                currentPen = it.color;
                penSet = true;
            }
            double x = p.x();
            // With w = 50000, textWidth = 20000 and 4 px/mm, right alignment shifts the text by
            // 120 px and centring by 60 px.
            switch (it.flags & PageItem::AlignMask) {
            case PageItem::AlignRight: x += px(it.w - it.textWidth); break;
            case PageItem::AlignCenter: x += px(it.w - it.textWidth) / 2; break;
            default: break;
            }
            // drawText takes the baseline, while the item's y is the top of its box, hence the
            // added ascent.
            painter.drawText(QPointF(x, p.y() + m_ascents[it.font]), page.texts.value(it.ref));
            break;
        }
        case PageItem::Line:
            painter.setPen(QPen(QColor::fromRgba(it.color), std::max(px(it.penWidth), 0.0),
                                Qt::SolidLine, Qt::FlatCap));
            penSet = false;
            painter.drawLine(p, QPointF(p.x() + px(it.w), p.y() + px(it.h)));
            break;
        case PageItem::Rect:
        case PageItem::Ellipse: {
            const QRectF r(p, QSizeF(px(it.w), px(it.h)));
            painter.setBrush(it.fill & 0xff000000u ? QBrush(QColor::fromRgba(it.fill)) : QBrush());
            if (it.color & 0xff000000u)
                painter.setPen(QPen(QColor::fromRgba(it.color), px(it.penWidth)));
            else
                painter.setPen(Qt::NoPen);
            penSet = false;
            if (it.kind == PageItem::Rect)
                painter.drawRect(r);
            else
                painter.drawEllipse(r);
            painter.setBrush(QBrush());
            break;
        }
        case PageItem::Image:
            if (it.ref >= 0 && it.ref < m_images.size())
                painter.drawImage(QRectF(p, QSizeF(px(it.w), px(it.h))), m_images[it.ref]);
            break;
        }
    }
    painter.restore();
}

} // namespace korva::report
