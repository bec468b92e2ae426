/*
 * Turns the laid-out items of a page into a compressed PDF content stream. PdfFontSet maps Qt
 * fonts to loaded PdfFont programs, and loadReportFonts() has to succeed before an encoder is
 * built on the set. encode() draws the items in their order and keeps the current colours, font
 * and line width in m_state, so that these are written only when they change. Text the report font
 * covers goes out through plainGlyphs(), other text through shapedText(). The glyphs drawn are
 * collected in m_uses across pages, for the fonts to be written from later.
 */
#include "PdfPage.h"

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace korva::report {

namespace {

// The face a report font draws with, at a size for layout or tables.
QFont unhintedFont(const FontSpec &spec, int pixels)
{
    QFont font(spec.family);
    font.setPixelSize(pixels);
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    // Positions laid out at one pixel size are scaled to the point size; hinted advances, fitted
    // to the pixel grid, would not scale evenly.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Only full transparency hides an item. An alpha of 1 draws as solidly as 255, because setFill()
// and setStroke() write no alpha.
bool visible(QRgb c)
{
    return c & 0xff000000u;
}

} // namespace

// Adds one index per spec in list order, so a spec's position finds its font; specs with the same
// face share an index. It stops at the first font that cannot be embedded and leaves the indices
// added so far in place.
bool PdfFontSet::loadReportFonts(const QList<FontSpec> &specs)
{
    for (const FontSpec &spec : specs) {
        const int f = fontFor(QRawFont::fromFont(unhintedFont(spec, 100)));
        if (f < 0)
            return false;
        m_specFonts.push_back(f);
    }
    return true;
}

// Gives the index of the program for a face, loading it on first request, or -1 if it cannot be
// embedded.
int PdfFontSet::fontFor(const QRawFont &raw)
{
    // Qt's stand-in for glyphs no font has is valid but has no tables and no
    // family name (asking for it crashes).
    if (!raw.isValid() || raw.fontTable("head").isEmpty())
        return -1;
    // The key holds no size, so all sizes of a face share one program.
    const QString key = raw.familyName() + u'|' + raw.styleName() + u'|'
        + QString::number(raw.weight()) + u'|' + QString::number(int(raw.style()));
    // A failed load leaves a null entry under its key, so the face is refused again without
    // another attempt, and m_keys and m_fonts keep matching indices.
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i] == key)
            return m_fonts[i] ? int(i) : -1;
    m_keys.push_back(key);
    m_fonts.push_back(PdfFont::load(raw));
    return m_fonts.back() ? int(m_fonts.size() - 1) : -1;
}

// images also acts as a switch: without a list the encoder may not shape text, and drawText()
// gives up on text the report font does not cover. Shaping may add fonts to the shared set through
// fontFor().
PdfPageEncoder::PdfPageEncoder(PdfFontSet &fonts, const QList<FontSpec> &specs,
                               const QList<QImage> *images)
    : m_fonts(fonts)
    , m_specs(specs.cbegin(), specs.cend())
    , m_images(images)
    , m_mayShape(images != nullptr)
{
    // Fonts are resolved once here, so drawText() finds both index and program by the item's font
    // number.
    for (qsizetype i = 0; i < specs.size(); ++i) {
        m_specFont.push_back(fonts.reportFont(int(i)));
        m_specProgram.push_back(&fonts.font(m_specFont.back()));
    }
    m_out.s.reserve(64 * 1024);
}

// Creates the record on first use of a font. The list grows on demand because shaping can bring in
// fonts unknown to the constructor; growth may move the records, so do not hold the reference
// across another call.
GlyphUse &PdfPageEncoder::use(int font, const PdfFont &f)
{
    if (size_t(font) >= m_uses.size())
        m_uses.resize(size_t(font) + 1);
    GlyphUse &u = m_uses[size_t(font)];
    if (u.used.empty())
        u = f.newUse();
    return u;
}

void PdfPageEncoder::setFill(QRgb c)
{
    // fillSet separates a colour really written from the initial value in m_state, so the first
    // colour of a page goes out even if the two are equal.
    if (m_state.fillSet && m_state.fill == c)
        return;
    m_out.num(qRed(c) / 255.0).num(qGreen(c) / 255.0).num(qBlue(c) / 255.0).raw("rg\n");
    m_state.fill = c;
    m_state.fillSet = true;
}

void PdfPageEncoder::setStroke(QRgb c, double width)
{
    // strokeSet covers colour and width together: the first call writes both, later ones only what
    // differs.
    if (!m_state.strokeSet || m_state.stroke != c)
        m_out.num(qRed(c) / 255.0).num(qGreen(c) / 255.0).num(qBlue(c) / 255.0).raw("RG\n");
    if (!m_state.strokeSet || m_state.lineWidth != width)
        m_out.num(width).raw("w\n");
    m_state.stroke = c;
    m_state.lineWidth = width;
    m_state.strokeSet = true;
}

// Consecutive texts share one text object, which stays open until something calls endText().
void PdfPageEncoder::beginText()
{
    if (!m_inText) {
        m_out.raw("BT\n");
        m_inText = true;
        // BT resets the text position, so the origin that moveTo() subtracts has to return to zero
        // with it.
        m_lineX = m_lineY = 0;
    }
}

// Needed before paths, images and q or Q, which PDF does not allow between BT and ET. Outside a
// text object it does nothing.
void PdfPageEncoder::endText()
{
    if (m_inText) {
        m_out.raw("ET\n");
        m_inText = false;
    }
}

void PdfPageEncoder::setFont(int font, double size)
{
    // Font and size belong to the graphics state and outlast ET, so this comparison holds across
    // text objects.
    if (m_state.font == font && m_state.size == size)
        return;
    m_out.raw("/").raw(m_fonts.resource(font)).raw(" ").num(size).raw("Tf\n");
    m_state.font = font;
    m_state.size = size;
}

// Moves the text position to (x, y) relative to the previous line origin,
// in whole thousandths of a point so that the offsets never drift.
void PdfPageEncoder::moveTo(double x, double y)
{
    // The absolute position is rounded before the difference is taken. Moving to 10.0004 and then
    // to 20.0008 writes 10 and 10.001, which ends at exactly 20.001.
    const long long mx = std::llround(x * 1000.0), my = std::llround(y * 1000.0);
    m_out.milli(mx - m_lineX).milli(my - m_lineY).raw("Td ");
    m_lineX = mx;
    m_lineY = my;
}

// A text run in the report font, glyph by glyph from its character map;
// false when the font lacks a character.
bool PdfPageEncoder::plainGlyphs(const PdfFont &f, const QString &text)
{
    // Holds one glyph per UTF-16 unit, so drawText() can use the same index for text and glyphs.
    // After a false result the list is incomplete.
    m_glyphs.clear();
    for (QChar c : text) {
        // The character map covers the BMP only, so surrogate pairs are left to shaping.
        if (c.isSurrogate())
            return false;
        const quint16 g = f.glyph(c.unicode());
        if (g == 0)
            return false;
        m_glyphs.push_back(g);
    }
    return true;
}

// Whether any glyph of the run (m_glyphs, drawn from left) has ink outside
// the item's box.
bool PdfPageEncoder::needsClip(const PageItem &it, const PdfFont &f, double size, qint32 left) const
{
    long pen = 0;
    long inkLeft = 0, inkRight = 0, inkTop = 0, inkBottom = 0;
    bool inked = false;
    for (quint16 g : m_glyphs) {
        const PdfFont::Box &b = f.bounds(g);
        // Blank glyphs only move the pen, so trailing spaces beyond the box do not ask for a clip.
        if (b.inked()) {
            if (!inked) {
                // The first inked glyph sets the extremes; starting from zero would count the
                // origin as ink.
                inkLeft = pen + b.xMin, inkRight = pen + b.xMax;
                inkBottom = b.yMin, inkTop = b.yMax;
                inked = true;
            } else {
                inkLeft = std::min(inkLeft, pen + b.xMin);
                inkRight = std::max(inkRight, pen + b.xMax);
                inkBottom = std::min<long>(inkBottom, b.yMin);
                inkTop = std::max<long>(inkTop, b.yMax);
            }
        }
        pen += f.advance(g);
    }
    if (!inked)
        return false;
    // The sums above are in font units and are converted to the item's units once, here.
    const double umPerUnit = size / f.unitsPerEm() / kPtPerUm;
    const double baseline = it.y + f.ascent() * size / kPtPerUm;
    // Item coordinates grow downwards and font coordinates upwards, hence the subtraction from the
    // baseline. Ink that just touches the edge needs no clip.
    return left + inkLeft * umPerUnit < it.x || left + inkRight * umPerUnit > it.x + it.w
        || baseline - inkTop * umPerUnit < it.y || baseline - inkBottom * umPerUnit > it.y + it.h;
}

// Returns false only if the report font lacks a character and shaping is not allowed. The
// background may already be in the buffer by then, so the caller has to give up the page.
bool PdfPageEncoder::drawText(const PageItem &it, const Page &page)
{
    const QString &text = page.texts.at(it.ref);
    // Painted ahead of the checks on the text, so an item with empty or invisible text still gets
    // its background.
    if (visible(it.fill)) {
        endText();
        setFill(it.fill);
        m_out.num(X(it.x)).num(Y(it.y + it.h)).num(X(it.w)).num(X(it.h)).raw("re f\n");
    }
    if (text.isEmpty() || !visible(it.color))
        return true;
    qint32 x = it.x;
    // In an item 30000 wide, a text of 10000 moves right by 20000, or by 10000 when centred. A
    // text wider than the item gives a negative shift and starts left of the box.
    switch (it.flags & PageItem::AlignMask) {
    case PageItem::AlignRight:
        x += it.w - it.textWidth;
        break;
    case PageItem::AlignCenter:
        x += (it.w - it.textWidth) / 2;
        break;
    default:
        break;
    }
    const FontSpec &spec = m_specs.at(it.font);
    const int fontIndex = m_specFont[it.font];
    const PdfFont &f = *m_specProgram[it.font];
    // A number the layout shrank keeps the baseline of the font's own size.
    const double size = it.pointSize(spec);
    const double left = X(x);
    const double baseline = Y(it.y) - f.ascent() * spec.size;
    // An overflowing number: the page shows the mark (lines), the text layer
    // keeps the value as invisible text.
    const bool hidden = it.flags & PageItem::Overflow;
    const bool plain = plainGlyphs(f, text);
    if (!plain && !m_mayShape)
        return false;

    // A box the text overflows clips it; most texts fit and need none.
    const bool clip = (it.flags & PageItem::Clip) && (!plain || needsClip(it, f, size, x));
    State saved;
    // Shaped text is clipped whenever the item carries the flag, since needsClip() can only
    // measure the glyphs in m_glyphs.
    if (clip) {
        endText();
        // The copy is taken where q saves the PDF's own state, so that both can be put back
        // together.
        saved = m_state;
        m_out.raw("q ").num(X(it.x)).num(Y(it.y + it.h)).num(X(it.w)).num(X(it.h)).raw("re W n\n");
    }
    setFill(it.color);
    if (hidden) {
        beginText();
        // Mode 3 neither fills nor strokes: the text can be searched and copied but is not seen.
        m_out.raw("3 Tr\n");
    }
    if (plain) {
        beginText();
        setFont(fontIndex, size);
        moveTo(left, baseline);
        GlyphUse &u = use(fontIndex, f);
        // The subset receives only glyphs recorded in this way, so marking and drawing have to
        // stay together.
        u.referenced = true;
        std::string &s = m_out.s;
        s.push_back('(');
        for (qsizetype i = 0; i < text.size(); ++i) {
            const quint16 g = m_glyphs[size_t(i)];
            u.mark(g, text[i].unicode());
            // Each glyph is two bytes, high byte first, and either can equal a character with a
            // meaning inside a literal string. Glyph 0x0128 is written as 01, a backslash and 28,
            // the opening bracket.
            for (const char byte : { char(g >> 8), char(g & 0xff) }) {
                if (byte == '(' || byte == ')' || byte == '\\') {
                    s.push_back('\\');
                    s.push_back(byte);
                } else if (byte == '\r') {
                    // A bare carriage return in a literal string would be read as a line feed and
                    // turn into another glyph.
                    s.append("\\r");
                } else {
                    s.push_back(byte);
                }
            }
        }
        s.append(") Tj\n");
    } else {
        shapedText(spec, size, text, left, baseline);
    }
    if (hidden) {
        // The rendering mode outlasts ET, so it is set back here or later texts would be invisible
        // too.
        m_out.raw("0 Tr\n");
        return true;
    }
    if (spec.underline || spec.strikeOut) {
        const double width = it.textWidth * kPtPerUm;
        // The lines are paths and cannot be drawn inside a text object.
        endText();
        const double t = f.lineThickness() * size;
        setStroke(it.color, t);
        if (spec.underline) {
            const double y = baseline - f.underlinePosition() * size;
            m_out.num(left).num(y).raw("m ").num(left + width).num(y).raw("l S\n");
        }
        if (spec.strikeOut) {
            // Half the x-height above the baseline, through the middle of the small letters: with
            // an x-height of 0.5 and size 10 that is 2.5 points.
            const double y = baseline + f.xHeight() * size / 2;
            m_out.num(left).num(y).raw("m ").num(left + width).num(y).raw("l S\n");
        }
    }
    if (clip) {
        endText();
        m_out.raw("Q\n");
        m_state = saved; // Q brings back the colours and font of before
    }
    return true;
}

// Text with characters the report font lacks: shaped with font fallback;
// glyphs of TrueType fonts are embedded, others drawn as outlines.
void PdfPageEncoder::shapedText(const FontSpec &spec, double size, const QString &text, double left,
                                double baseline)
{
    constexpr double kPixels = 100.0; // layout size; positions scale to the point size
    QTextLayout layout(text, unhintedFont(spec, int(kPixels)));
    // No width is set on the line, so the text is not wrapped.
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return;
    const double scale = size / kPixels;
    const double lineAscent = line.ascent();
    // Each run has a single font, which may be a fallback chosen by Qt instead of the report font.
    for (const QGlyphRun &run : layout.glyphRuns()) {
        QRawFont raw = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const int fontIndex = m_fonts.fontFor(raw);
        if (fontIndex >= 0) {
            const PdfFont &f = m_fonts.font(fontIndex);
            // Characters for the ToUnicode map, where one maps to one glyph.
            QHash<quint32, QString> chars;
            // Each character is looked up on its own, and the first to yield a glyph keeps it.
            // Glyphs that arise only through shaping, such as ligatures, find no entry.
            for (qsizetype i = 0; i < text.size(); ++i) {
                const int n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
                const QString ch = text.mid(i, n);
                const QList<quint32> g = raw.glyphIndexesForString(ch);
                if (g.size() == 1 && !chars.contains(g[0]))
                    chars.insert(g[0], ch);
                // Steps over the low half of a surrogate pair already taken with its high half.
                i += n - 1;
            }
            beginText();
            setFont(fontIndex, size);
            GlyphUse &u = use(fontIndex, f);
            u.referenced = true;
            for (qsizetype i = 0; i < glyphs.size(); ++i) {
                // The use record has one flag per glyph of the program, so a larger number would
                // write past its end.
                if (glyphs[i] >= quint32(f.glyphCount()))
                    continue;
                const quint16 g = quint16(glyphs[i]);
                // mark() takes a single UTF-16 unit, while the text here may be a surrogate pair,
                // so flag and text are stored directly.
                u.used[g] = 1;
                const QString ch = chars.value(glyphs[i]);
                if (!ch.isEmpty())
                    u.texts.emplace(g, ch);
                // Layout positions run downwards from the top of the line; taking off the ascent
                // measures them from the baseline. At size 10 the scale is 0.1, so a glyph at x 50
                // lands 5 points right of left.
                moveTo(left + positions[i].x() * scale,
                       baseline - (positions[i].y() - lineAscent) * scale);
                m_out.raw("<").hex4(g).raw("> Tj\n");
            }
        } else {
            // This font has no program to embed, so its glyphs become filled paths in the colour
            // drawText() has set.
            endText();
            // Outlines have to come at the layout size, because the same scale is applied to them
            // as to the positions.
            raw.setPixelSize(kPixels);
            for (qsizetype i = 0; i < glyphs.size(); ++i) {
                const QPainterPath path = raw.pathForGlyph(glyphs[i]);
                const double ox = left + positions[i].x() * scale;
                const double oy = baseline - (positions[i].y() - lineAscent) * scale;
                for (int e = 0; e < path.elementCount(); ++e) {
                    const QPainterPath::Element el = path.elementAt(e);
                    const double px = ox + el.x * scale, py = oy - el.y * scale;
                    if (el.isMoveTo()) {
                        m_out.num(px).num(py).raw("m ");
                    } else if (el.isLineTo()) {
                        m_out.num(px).num(py).raw("l ");
                    } else if (el.isCurveTo() && e + 2 < path.elementCount()) {
                        // Qt stores a cubic curve as three elements, two control points and the
                        // end point, while PDF takes all six numbers in one operator. The two
                        // elements read ahead are then skipped.
                        const auto c2 = path.elementAt(e + 1), end = path.elementAt(e + 2);
                        m_out.num(px)
                            .num(py)
                            .num(ox + c2.x * scale)
                            .num(oy - c2.y * scale)
                            .num(ox + end.x * scale)
                            .num(oy - end.y * scale)
                            .raw("c ");
                        e += 2;
                    }
                }
                // A blank glyph leaves no path, and a fill operator needs one.
                if (path.elementCount())
                    m_out.raw("f\n");
            }
        }
    }
}

// Builds the path from four curves, a quarter each, starting at the right; painting it is left to
// the caller.
void PdfPageEncoder::drawEllipse(double x, double y, double w, double h)
{
    // Handle length as a share of the radius at which a cubic curve closely follows a quarter
    // circle: a radius of 100 gives handles of about 55.2.
    constexpr double k = 0.5522847498;
    const double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
    PdfOut &o = m_out;
    o.num(cx + rx).num(cy).raw("m ");
    o.num(cx + rx).num(cy + ry * k).num(cx + rx * k).num(cy + ry).num(cx).num(cy + ry).raw("c ");
    o.num(cx - rx * k).num(cy + ry).num(cx - rx).num(cy + ry * k).num(cx - rx).num(cy).raw("c ");
    o.num(cx - rx).num(cy - ry * k).num(cx - rx * k).num(cy - ry).num(cx).num(cy - ry).raw("c ");
    o.num(cx + rx * k).num(cy - ry).num(cx + rx).num(cy - ry * k).num(cx + rx).num(cy).raw("c ");
}

// On failure stream keeps its former content, but glyphs marked for the items already drawn stay
// in m_uses.
bool PdfPageEncoder::encode(const Page &page, std::string &stream, std::vector<int> &images)
{
    m_pageHeight = page.height * kPtPerUm;
    m_inText = false;
    // Each page starts from PDF's default graphics state, so a value remembered from the last page
    // must not suppress an operator.
    m_state = State();
    images.clear();
    m_out.s.clear();
    PdfOut &o = m_out;
    for (const PageItem &it : page.items) {
        switch (it.kind) {
        case PageItem::Text:
            if (!drawText(it, page))
                return false;
            break;
        case PageItem::Line:
            endText();
            if (!visible(it.color))
                break;
            // A width of 0 is valid and means the thinnest line the device can draw; negative
            // widths are raised to it.
            setStroke(it.color, std::max(0.0, it.penWidth * kPtPerUm));
            o.num(X(it.x))
                .num(Y(it.y))
                .raw("m ")
                .num(X(it.x + it.w))
                .num(Y(it.y + it.h))
                .raw("l S\n");
            break;
        case PageItem::Rect:
        case PageItem::Ellipse: {
            endText();
            const bool fill = visible(it.fill), stroke = visible(it.color);
            if (!fill && !stroke)
                break;
            // Colours and width must be written before the path begins, as PDF allows no such
            // operators between building a path and painting it.
            if (fill)
                setFill(it.fill);
            if (stroke)
                setStroke(it.color, it.penWidth * kPtPerUm);
            // PDF places a rectangle by its lower left corner, hence the item's y plus its height.
            const double x = X(it.x), y = Y(it.y + it.h), w = X(it.w), h = X(it.h);
            if (it.kind == PageItem::Rect)
                o.num(x).num(y).num(w).num(h).raw("re ");
            else
                drawEllipse(x, y, w, h);
            o.raw(fill && stroke ? "B\n" : fill ? "f\n" : "S\n");
            break;
        }
        case PageItem::Image:
            endText();
            // With a list, references out of range and null images are skipped; without one the
            // reference is taken as it stands.
            if (m_images
                && (it.ref < 0 || it.ref >= m_images->size() || m_images->at(it.ref).isNull()))
                break;
            // An image drawn several times is listed once, in order of first use.
            if (std::find(images.begin(), images.end(), it.ref) == images.end())
                images.push_back(it.ref);
            // An image fills the unit square, so the matrix stretches it to the item's size and
            // moves it to the lower left corner. q and Q confine the matrix to this image; no
            // colour or font changes between them, so m_state stays right.
            o.raw("q ")
                .num(X(it.w))
                .raw("0 0 ")
                .num(X(it.h))
                .num(X(it.x))
                .num(Y(it.y + it.h))
                .raw("cm /Im")
                .raw(std::to_string(it.ref))
                .raw(" Do Q\n");
            break;
        }
    }
    // The last item may have left a text object open, and it has to be closed within this stream.
    endText();
    m_deflater.compress(o.s.data(), o.s.size(), stream);
    return true;
}

} // namespace korva::report
