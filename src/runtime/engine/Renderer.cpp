/*
 * Draws a display-list page through a QPainter, and holds a few lookups on pages and their items.
 * A render call first brings the per-device font tables up to date, then draws the items in list
 * order, so later ones cover earlier ones. Positions and text widths come from the layout in
 * micrometres and are only scaled here. Text is drawn as plain glyph runs where the font has all
 * the characters, and through the painter's own shaping otherwise.
 */
#include "Renderer.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QPaintEngine>

namespace korva::report {

Qt::Alignment PageItem::alignment() const
{
    switch (flags & AlignMask) {
    case AlignRight:
        return Qt::AlignRight;
    case AlignCenter:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

// Strings come in item order, not in the order of the text table, and a string shown by two items
// appears twice.
QStringList Page::allText() const
{
    QStringList out;
    for (const PageItem &it : items)
        if (it.kind == PageItem::Text)
            out << texts.value(it.ref);
    return out;
}

// Matches the whole string, case included, and returns the first hit. The pointer leads into the
// page's item list, so it lasts only as long as that list is unchanged.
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
    // The tables depend on scale, device and number of fonts. When one of these differs they are
    // all rebuilt, the shrunk fonts too, as those derive from the raw fonts.
    if (m_fontScale == pxPerMm && m_fontDevice == device
        && m_deviceFonts.size() == size_t(m_fonts.size()))
        return;
    m_deviceFonts.clear();
    m_rawFonts.clear();
    m_ascents.clear();
    m_shrunk.clear();
    // Point sizes are relative to the device's resolution; scale them so a
    // point is 25.4/72 mm at the requested pixels per millimetre.
    const double dpi = device->logicalDpiY() > 0 ? device->logicalDpiY() : 96;
    // On a 96 dpi device at 96 / 25.4 (about 3.78) pixels per millimetre the factor is 1; at twice
    // that scale a 10 point font is asked for at 20 points.
    const double factor = pxPerMm * 25.4 / dpi;
    for (const FontSpec &f : m_fonts) {
        QFont font(f.family);
        font.setPointSizeF(f.size * factor);
        font.setBold(f.bold);
        font.setItalic(f.italic);
        font.setUnderline(f.underline);
        font.setStrikeOut(f.strikeOut);
        font.setHintingPreference(QFont::PreferNoHinting);
        QRawFont raw = QRawFont::fromFont(font);
        // The raw font's size is set straight from the scale, whatever the device's resolution: 10
        // points at 10 pixels per millimetre are 10 * 10 * 25.4 / 72, or about 35.3 pixels.
        if (raw.isValid())
            raw.setPixelSize(f.size * pxPerMm * 25.4 / 72.0);
        // An invalid raw font still gets an entry, so the three tables keep the same indexes as
        // m_fonts.
        m_ascents.push_back(raw.isValid() ? raw.ascent() : QFontMetricsF(font, device).ascent());
        m_deviceFonts.push_back(font);
        m_rawFonts.push_back(raw);
    }
    m_fontScale = pxPerMm;
    m_fontDevice = device;
}

// Gives the font at the item's own size, made on first use and then kept. If a 10 point font has
// 40 pixels, an item of 8 points gets 32. The result may refer into m_shrunk, so a later call that
// adds an entry can invalidate it.
const QRawFont &PageRenderer::rawFont(const PageItem &it)
{
    const QRawFont &raw = m_rawFonts[it.font];
    if (it.textSize <= 0 || !raw.isValid())
        return raw;
    for (const Shrunk &s : m_shrunk)
        if (s.font == it.font && s.textSize == it.textSize)
            return s.raw;
    QRawFont shrunk = raw;
    shrunk.setPixelSize(raw.pixelSize() * it.pointSize(m_fonts[it.font]) / m_fonts[it.font].size);
    m_shrunk.push_back(Shrunk { it.font, it.textSize, shrunk });
    return m_shrunk.back().raw;
}

// Glyphs straight from the font's character map and advances, without
// shaping: the layout measured the text the same way. Text with characters
// the font lacks goes through the painter's shaping and font fallback.
void PageRenderer::drawText(QPainter &painter, const PageItem &it, QPointF baseline,
                            const QString &text)
{
    const QRawFont &raw = rawFont(it);
    const FontSpec &f = m_fonts[it.font];
    if (raw.isValid()) {
        const QList<quint32> glyphs = raw.glyphIndexesForString(text);
        // Glyph 0 stands for a missing character; a single one sends the whole text to the painter
        // below, so one string is not split between two methods.
        if (!glyphs.contains(0u)) {
            const QList<QPointF> advances
                = raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
            QList<QPointF> positions;
            positions.reserve(glyphs.size());
            double x = 0;
            // Each glyph starts where the advances before it end: advances of 5, 6 and 4 give
            // positions 0, 5 and 11.
            for (const QPointF &a : advances) {
                positions.append(QPointF(x, 0));
                x += a.x();
            }
            QGlyphRun run;
            run.setRawFont(raw);
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            run.setUnderline(f.underline);
            run.setStrikeOut(f.strikeOut);
            painter.drawGlyphRun(baseline, run);
            return;
        }
    }
    // The painter's font is set for each text drawn this way, scaled by the same ratio as in
    // rawFont(), so a shrunk number keeps its size here too.
    if (it.textSize > 0) {
        QFont font = m_deviceFonts[it.font];
        font.setPointSizeF(font.pointSizeF() * it.pointSize(f) / f.size);
        painter.setFont(font);
    } else {
        painter.setFont(m_deviceFonts[it.font]);
    }
    painter.drawText(baseline, text);
}

void PageRenderer::render(QPainter &painter, const Page &page, double pxPerMm, QPointF origin)
{
    // Has to come before the items, which index the font tables by their font number.
    prepareFonts(painter, pxPerMm);
    // Qt's PDF engine keeps text in the file; printers and screens do not.
    m_textLayer = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Pdf
        && painter.device()->devType() != QInternal::Printer;
    const double s = pxPerMm / 1000.0; // pixels per micrometre
    auto px = [&](qint32 um) { return um * s; };
    QRgb currentPen = 0;
    bool penSet = false;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const PageItem &it : page.items) {
        const QPointF p(origin.x() + px(it.x), origin.y() + px(it.y));
        switch (it.kind) {
        case PageItem::Text: {
            // A fill with zero alpha means no background.
            if (it.fill & 0xff000000u)
                painter.fillRect(QRectF(p, QSizeF(px(it.w), px(it.h))), QColor::fromRgba(it.fill));
            // Setting a pen is skipped while the colour stays the same. Code below that sets
            // another pen clears penSet, or the next text could be drawn with the wrong one.
            if (!penSet || currentPen != it.color || painter.pen().widthF() != 0) {
                painter.setPen(QPen(QColor::fromRgba(it.color), 0));
                currentPen = it.color;
                penSet = true;
            }
            double x = p.x();
            // Uses the width stored by the layout: in a box of 50000 micrometres, text 20000 wide
            // starts 30000 from the left when aligned right and 15000 when centred.
            switch (it.flags & PageItem::AlignMask) {
            case PageItem::AlignRight:
                x += px(it.w - it.textWidth);
                break;
            case PageItem::AlignCenter:
                x += px(it.w - it.textWidth) / 2;
                break;
            default:
                break;
            }
            // The ascent is that of the full-size font even for shrunk text, so a shrunk number
            // stays on the same baseline as its neighbours.
            const QPointF baseline(x, p.y() + m_ascents[it.font]);
            if (it.flags & PageItem::Overflow) {
                // The overflow mark is on the page as lines; a PDF file also
                // keeps the number as invisible text.
                if (m_textLayer) {
                    painter.setPen(QPen(QColor(0, 0, 0, 0), 0));
                    penSet = false;
                    drawText(painter, it, baseline, page.texts.value(it.ref));
                }
            } else if (it.flags & PageItem::Clip) {
                // Nothing outside the box: the device clips the glyphs (a
                // clipping path in a PDF, a clip region on screen and paper).
                painter.save();
                // Intersecting keeps any clip the caller has set, and the restore afterwards frees
                // the next item from this box.
                painter.setClipRect(QRectF(p, QSizeF(px(it.w), px(it.h))), Qt::IntersectClip);
                drawText(painter, it, baseline, page.texts.value(it.ref));
                painter.restore();
            } else {
                drawText(painter, it, baseline, page.texts.value(it.ref));
            }
            break;
        }
        case PageItem::Line:
            // w and h are the offset to the end point. Flat caps stop the line exactly at its
            // ends, and a width of 0 is Qt's one-pixel hairline.
            painter.setPen(QPen(QColor::fromRgba(it.color), std::max(px(it.penWidth), 0.0),
                                Qt::SolidLine, Qt::FlatCap));
            penSet = false;
            painter.drawLine(p, QPointF(p.x() + px(it.w), p.y() + px(it.h)));
            break;
        case PageItem::Rect:
        case PageItem::Ellipse: {
            const QRectF r(p, QSizeF(px(it.w), px(it.h)));
            painter.setBrush(it.fill & 0xff000000u ? QBrush(QColor::fromRgba(it.fill)) : QBrush());
            // A transparent outline needs NoPen, since a pen of width 0 would still draw a
            // hairline.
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
            // A reference outside the image list draws nothing.
            if (it.ref >= 0 && it.ref < m_images.size())
                painter.drawImage(QRectF(p, QSizeF(px(it.w), px(it.h))), m_images[it.ref]);
            break;
        }
    }
    painter.restore();
}

} // namespace korva::report
