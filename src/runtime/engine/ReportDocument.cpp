/*
 * Lays a report out on pages in two passes. generate() runs the report's own beforePrint, resolves
 * bands, fields and groups into indexes (prepare), flattens the data into a list of runs
 * (buildRuns) and walks that list once without drawing, storing the run index and sums at which
 * each page starts. page() later replays one page from its stored start through the same
 * layoutPage(), this time emitting items. generate() must therefore come first, and both passes
 * must meet the same data, definition and handler results for the page breaks to agree.
 */
#include "ReportDocument.h"

#include "DisplayFormat.h"
#include "NumberFit.h"
#include "db/DbError.h"
#include "db/Query.h"

#include <QGuiApplication>
#include <QTextLayout>
#include <algorithm>

namespace korva::report {

namespace {

// Text is measured with fonts at 720 dots per inch (10 pixels per point),
// without hinting, so widths scale to any device.
constexpr double kMeasureDpi = 720.0;
// At 720 dpi one pixel is 25400 / 720 = 35.28 µm, so an 80-pixel (8 point) font is about 2822 µm
// high.
constexpr double kUmPerPx = 25400.0 / kMeasureDpi;
constexpr size_t kCachedPages = 8;
// Size of each font's advance table: characters below this code are looked up once and kept.
// Surrogates lie above it, so text holding them is mapped as a whole string in textWidth().
constexpr char16_t kAdvanceChars = 0x800;

// The values are multiplied by 256 in buildRuns() and divided out again in layoutPage(), so they
// have to stay small and non-negative.
enum RunKind : int { GroupStart, DetailRow, GroupEnd, SummaryRun };

// Rounds to the nearest micrometre for non-negative input: 0.75 pt gives 264.58, stored as 265.
qint32 pointsToUm(double pt)
{
    return qint32(pt * 25400.0 / 72.0 + 0.5);
}

// Right is tested before centre; whatever is neither, justified text included, becomes left.
quint8 alignFlags(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return PageItem::AlignRight;
    if (a & Qt::AlignHCenter)
        return PageItem::AlignCenter;
    return PageItem::AlignLeft;
}

} // namespace

// The state carried from page to page: the next run to place, the running value of each dbCalc,
// and the number of the page being laid out. Saving run and calcs at a page's start is enough to
// lay out that page again alone.
struct ReportDocument::Walk
{
    int run = 0;
    std::vector<double> calcs;
    int pageNo = 1;
};

ReportDocument::ReportDocument(Report &report)
    : m_report(&report)
{ }

ReportDocument::~ReportDocument() = default;

QString ReportDocument::documentName() const
{
    return m_report ? m_report->documentName : QString();
}

// Returns the index of a font, adding it on first use. The index addresses m_fonts,
// m_measureFonts, m_metrics, m_rawFonts, m_advances, m_lineHeights and m_lineSpacings alike, so
// each of them must grow by one entry here. The comparison covers the whole spec, so the same face
// in two colours takes two entries.
int ReportDocument::fontIndex(const FontSpec &f)
{
    const int found = int(m_fonts.indexOf(f));
    if (found >= 0)
        return found;
    QFont font(f.family);
    // Ten pixels per point matches 720 dpi: 7.5 pt becomes 75 pixels. A size of zero or less is
    // raised to one pixel because Qt rejects such pixel sizes.
    font.setPixelSize(std::max(1, qRound(f.size * 10.0)));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    font.setHintingPreference(QFont::PreferNoHinting);
    m_fonts.append(f);
    m_measureFonts.push_back(font);
    m_metrics.push_back(std::make_unique<QFontMetricsF>(font));
    m_rawFonts.push_back(QRawFont::fromFont(font));
    // In the advance table -2 means not looked up yet and -1 means the font has no single glyph
    // for the character; other values are advances in pixels.
    m_advances.emplace_back(kAdvanceChars, -2.0);
    m_lineHeights.push_back(qint32(m_metrics.back()->height() * kUmPerPx + 0.5));
    m_lineSpacings.push_back(qint32(m_metrics.back()->lineSpacing() * kUmPerPx + 0.5));
    return int(m_fonts.size() - 1);
}

// Widths come from the font's glyph advances without shaping, as the
// renderer draws the glyphs; text with characters the font lacks is shaped
// (with font fallback) on both sides instead.
qint32 ReportDocument::textWidth(int font, const QString &text) const
{
    const QRawFont &raw = m_rawFonts[font];
    if (raw.isValid()) {
        // Characters are mapped one to one to glyphs, so the advances of the
        // common characters are kept and summed in the same order.
        std::vector<double> &advances = m_advances[size_t(font)];
        // Three ways are tried in turn: the cached advances, the glyphs of the whole string, and
        // finally shaped text from the font metrics. The first character that the table cannot
        // serve drops the partial sum.
        double w = 0;
        bool known = true;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u >= kAdvanceChars) {
                known = false;
                break;
            }
            double &a = advances[u];
            if (a == -2.0) {
                const QList<quint32> glyph = raw.glyphIndexesForString(QString(c));
                a = glyph.size() == 1 && glyph[0] != 0
                    ? raw.advancesForGlyphIndexes(glyph, QRawFont::UseDesignMetrics)[0].x()
                    : -1.0;
            }
            if (a < 0) {
                known = false;
                break;
            }
            w += a;
        }
        if (known)
            return qint32(w * kUmPerPx + 0.5);
        // Reached when a character is outside the table or has no single glyph. Glyph index 0
        // stands for a missing character, so one such glyph sends the whole text to the shaped
        // measurement below.
        const QList<quint32> glyphs = raw.glyphIndexesForString(text);
        if (!glyphs.contains(0u)) {
            w = 0;
            for (const QPointF &a : raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics))
                w += a.x();
            return qint32(w * kUmPerPx + 0.5);
        }
    }
    return qint32(m_metrics[font]->horizontalAdvance(text) * kUmPerPx + 0.5);
}

qint32 ReportDocument::lineHeight(int font) const
{
    return m_lineHeights[size_t(font)];
}

// Prepares a run and finds the page starts. Calling it again drops the cached pages and page
// starts, while the font and image lists are kept and reused.
void ReportDocument::generate()
{
    if (!m_report)
        throw ReportError(QStringLiteral("The report no longer exists."));
    if (!QGuiApplication::instance())
        throw ReportError(QStringLiteral("The report engine needs an application object."));
    Report &r = *m_report;
    m_pageStarts.clear();
    m_cache.clear();
    // Taken once per run, so date and time variables agree on all pages whenever those pages are
    // drawn.
    m_printDateTime = QDateTime::currentDateTime();
    // The module's locale of the moment, unless the definition names its own;
    // kept on the report for what shows the run (the viewer's status).
    m_locale = r.runLocale();
    if (!r.ownLocale)
        r.locale = m_locale;
    // Runs before the data source, the definition version and the bands are read, so a handler may
    // still change the definition, swap the pipeline's query or open it.
    if (r.beforePrint)
        r.beforePrint();

    // A report without a query is allowed: it has no rows, and its bound elements print empty.
    m_query = r.dataPipeline() ? r.dataPipeline()->query() : nullptr;
    m_rowCount = 0;
    m_resultId = nullptr;
    if (m_query) {
        if (!m_query->isActive())
            throw ReportError(QStringLiteral("The report's data set is not open."));
        // All rows are fetched up front because the group breaks and the page starts depend on the
        // complete row count.
        while (m_query->canFetchMore())
            m_query->fetchMore(10000);
        m_rowCount = m_query->recordCount();
        m_resultId = m_query->result();
    }
    // Recorded just before prepare() takes pointers into the definition; checkData() compares it
    // before those pointers are used again.
    m_definitionVersion = r.definitionVersion();
    prepare();
    buildRuns();

    // Pass one: lay out every page without drawing, keeping where each starts.
    Walk w;
    w.calcs.assign(m_calcCount, 0.0);
    // The body runs at least once, so a report with no rows and no summary still yields one page
    // with its header and footer. The sums are copied before the page is laid out, since
    // layoutPage() changes them.
    do {
        m_pageStarts.push_back(PageStart { w.run, w.calcs });
        layoutPage(w, nullptr);
        ++w.pageNo;
    } while (w.run < int(m_runs.size()));
}

// Resolves names to indexes so that layout needs no look-ups, and throws ReportError for an
// unknown field or group before any page is laid out. The band and element pointers kept here stay
// owned by the report.
void ReportDocument::prepare()
{
    Report &r = *m_report;
    m_bands.clear();
    m_calcCount = 0;
    m_header = m_footer = m_detail = m_summary = -1;
    const auto &groups = r.groups();
    m_groupHeaders.assign(groups.size(), -1);
    m_groupFooters.assign(groups.size(), -1);
    m_groupColumns.assign(groups.size(), -1);

    // Group names match without regard to letter case; of two groups with the same name the first
    // is taken.
    auto groupIndex = [&](const QString &name) {
        for (size_t i = 0; i < groups.size(); ++i)
            if (groups[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    };
    // Gives -1 when there is no query or the element names no field, which later reads as empty
    // text. A field that is named but absent from the data is an error.
    auto column = [&](const QString &field, const QString &owner) {
        if (!m_query || field.isEmpty())
            return -1;
        const auto c = m_query->findField(field);
        if (!c)
            throw ReportError(QStringLiteral("Field \"%1\" of \"%2\" is not in the report's data.")
                                  .arg(field, owner));
        return *c;
    };
    for (size_t g = 0; g < groups.size(); ++g)
        m_groupColumns[g] = column(groups[g].field, groups[g].name);

    for (const auto &band : r.bands()) {
        // Bands are referred to by their position in m_bands rather than by address, because the
        // vector is still growing.
        BandInfo info { band.get(), {}, false, -1 };
        const int index = int(m_bands.size());
        switch (band->type) {
        // The first band of each type, or of each group's header and footer, fills the slot.
        // Further ones are still resolved, so a wrong field name in them is reported, but no run
        // points at them.
        case BandType::Header:
            if (m_header < 0)
                m_header = index;
            break;
        case BandType::Footer:
            if (m_footer < 0)
                m_footer = index;
            break;
        case BandType::Detail:
            if (m_detail < 0)
                m_detail = index;
            break;
        case BandType::Summary:
            if (m_summary < 0)
                m_summary = index;
            break;
        case BandType::GroupHeader:
        case BandType::GroupFooter: {
            info.group = groupIndex(band->group);
            if (info.group < 0)
                throw ReportError(QStringLiteral("Band \"%1\" names an unknown group \"%2\".")
                                      .arg(band->name, band->group));
            auto &slot = band->type == BandType::GroupHeader ? m_groupHeaders[info.group]
                                                             : m_groupFooters[info.group];
            if (slot < 0)
                slot = index;
            break;
        }
        }
        for (const auto &e : band->elements()) {
            ElementInfo ei { e.get() };
            ei.font = fontIndex(e->font);
            if (e->type == ElementType::DBText || e->type == ElementType::Memo
                || e->type == ElementType::DBCalc)
                ei.column = column(e->field, e->name);
            if (e->type == ElementType::DBCalc) {
                // Each calculated element gets its own slot in Walk::calcs, so two elements
                // summing the same field keep separate totals and may restart at different groups.
                ei.calc = m_calcCount++;
                if (!e->resetGroup.isEmpty()) {
                    ei.resetGroup = groupIndex(e->resetGroup);
                    if (ei.resetGroup < 0)
                        throw ReportError(QStringLiteral("\"%1\" names an unknown group \"%2\".")
                                              .arg(e->name, e->resetGroup));
                }
            }
            // Visibility is left out of this test because a beforePrint handler may switch the
            // memo on or off later; bandHeight() checks it at that moment.
            if (e->type == ElementType::Memo && e->stretch)
                info.stretches = true;
            info.elements.push_back(ei);
        }
        m_bands.push_back(std::move(info));
    }
}

QString ReportDocument::rowText(int row, int column) const
{
    return m_query->textValue(row, column);
}

// The body of the report as a list of runs: group starts, detail rows, group
// ends and the summary. A run's band is -1 when the report has no band for it
// (its effect on the sums still applies).
void ReportDocument::buildRuns()
{
    m_runs.clear();
    const int groups = int(m_groupColumns.size());
    m_runs.reserve(size_t(m_rowCount) + 16);
    auto push = [&](int band, int row) { m_runs.push_back(Run { band, row }); };
    // Kinds and groups of the runs are kept in a parallel table.
    m_runKinds.clear();
    m_runKinds.reserve(size_t(m_rowCount) + 16);
    // Packs kind and group into one number; the + 1 makes room for "no group" (-1). The end of
    // group 1 is 2 * 256 + 2 = 514, which layoutPage() splits into 514 / 256 = 2 and 514 % 256 - 1
    // = 1. A group index must stay below 255 or it would spill into the kind.
    auto add = [&](int kind, int group, int band, int row) {
        push(band, row);
        m_runKinds.push_back(qint16(kind * 256 + group + 1));
    };
    for (int row = 0; row < m_rowCount; ++row) {
        // Row 0 opens all groups. On later rows the start value groups means no break, and then
        // neither the closing nor the opening loop below does anything.
        int level = row == 0 ? 0 : groups; // outermost group that breaks here
        if (row > 0) {
            for (int g = 0; g < groups; ++g) {
                const int c = m_groupColumns[g];
                // Values are compared as text with the previous row, so rows have to arrive sorted
                // by the group fields or a group will open more than once. A group without a
                // column never breaks by itself.
                if (c >= 0 && rowText(row, c) != rowText(row - 1, c)) {
                    level = g;
                    break;
                }
            }
            // An outer break also closes and reopens the groups inside it. With two groups and a
            // change in the outer one, the order is end 1, end 0, start 0, start 1. The ends carry
            // row - 1, so a group footer shows the last row of the group it closes.
            for (int g = groups - 1; g >= level; --g)
                add(GroupEnd, g, m_groupFooters[g], row - 1);
        }
        for (int g = level; g < groups; ++g)
            add(GroupStart, g, m_groupHeaders[g], row);
        add(DetailRow, -1, m_detail, row);
    }
    // Closes the groups still open after the last row, innermost first.
    if (m_rowCount > 0)
        for (int g = groups - 1; g >= 0; --g)
            add(GroupEnd, g, m_groupFooters[g], m_rowCount - 1);
    // With no data the summary's row is -1, which gives empty field texts and leaves the query
    // where it is.
    if (m_summary >= 0)
        add(SummaryRun, -1, m_summary, m_rowCount - 1);
}

// Runs a band's handler with the query on the band's row; without a handler the query is not
// moved. Handlers run in pass one and again whenever a page is built, so for the same row they
// have to leave the same visibility and heights, or the page will not match its recorded start.
void ReportDocument::fireBeforePrint(const BandInfo &b, int row)
{
    if (!b.band->beforePrint)
        return;
    if (m_query && row >= 0 && m_query->recNo() != row)
        m_query->setRecNo(row);
    b.band->beforePrint();
}

// Splits text into printed lines for a width in micrometres. Empty text gives no lines, but blank
// lines inside the text are kept: "a\n\nb" gives three. A width of zero or less splits at line
// breaks alone.
QStringList ReportDocument::wrap(int font, const QString &text, qint32 width) const
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    QString plain = text;
    plain.remove(u'\r');
    const QStringList paragraphs = plain.split(u'\n');
    for (const QString &para : paragraphs) {
        if (para.isEmpty() || width <= 0) {
            lines << para;
            continue;
        }
        QTextLayout layout(para, m_measureFonts[font]);
        QTextOption option;
        // Breaks between words where possible and inside a word that is wider than the line.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The layout works in pixels of the measuring font: 50800 µm is 1440 pixels.
            line.setLineWidth(width / kUmPerPx);
            QString s = para.mid(line.textStart(), line.textLength());
            // Trailing blanks are dropped because they would widen the measured text and shift
            // right-aligned or centred lines.
            while (!s.isEmpty() && s.back().isSpace())
                s.chop(1);
            lines << s;
        }
        layout.endLayout();
    }
    return lines;
}

// Height the band needs for this row. A band of 5000 with a stretching memo at top 1000 and three
// lines of 3500 each needs max(5000, 1000 + 10500) = 11500. It reads the element's current text
// and visibility, so a band's handler has to run before it for its changes to count.
qint32 ReportDocument::bandHeight(const BandInfo &b, int row) const
{
    qint32 h = b.band->height;
    if (!b.stretches)
        return h;
    for (const ElementInfo &ei : b.elements) {
        const Element &e = *ei.element;
        if (e.type != ElementType::Memo || !e.stretch || !e.visible)
            continue;
        const QString text = e.field.isEmpty() ? e.caption : fieldText(ei, row);
        const qint32 textH
            = qint32(wrap(ei.font, text, e.width).size()) * m_lineSpacings[size_t(ei.font)];
        h = std::max(h, e.top + std::max(e.height, textH));
    }
    return h;
}

// Text of a bound element for a row; empty without a query, column or valid row, and for a null
// value. number is set to true for numeric columns and otherwise left untouched, so the caller
// initialises it.
QString ReportDocument::fieldText(const ElementInfo &ei, int row, bool *number) const
{
    if (!m_query || ei.column < 0 || row < 0 || row >= m_rowCount)
        return {};
    const QVariant v = m_query->value(row, ei.column);
    if (v.isNull())
        return {};
    const Element &e = *ei.element;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
        if (number)
            *number = true;
        return formatFloat(v.toDouble(), e.displayFormat, m_locale);
    // Dates without a display format fall through to the text the query itself gives.
    case QMetaType::QDate:
        if (!e.displayFormat.isEmpty())
            return formatDateTime(QDateTime(v.toDate(), QTime(0, 0)), e.displayFormat);
        break;
    case QMetaType::QDateTime:
        if (!e.displayFormat.isEmpty())
            return formatDateTime(v.toDateTime(), e.displayFormat);
        break;
    case QMetaType::QString:
        return v.toString(); // as rowText gives it, without a second look-up
    default:
        break;
    }
    return rowText(row, ei.column);
}

QString ReportDocument::systemText(const Element &e, int pageNo) const
{
    const QString &f = e.displayFormat;
    switch (e.variable) {
    case SystemVariable::PrintDateTime:
        return formatDateTime(m_printDateTime,
                              f.isEmpty() ? QStringLiteral("dd/mm/yyyy hh:nn") : f);
    case SystemVariable::PrintDate:
        return formatDateTime(m_printDateTime, f.isEmpty() ? QStringLiteral("dd/mm/yyyy") : f);
    case SystemVariable::PrintTime:
        return formatDateTime(m_printDateTime, f.isEmpty() ? QStringLiteral("hh:nn:ss") : f);
    case SystemVariable::PageNo:
        return QString::number(pageNo);
    case SystemVariable::PageCount:
        return QString::number(pageCount());
    case SystemVariable::PageSetDesc: {
        QString pattern = f;
        if (pattern.isEmpty()) {
            // The counter is ours: it follows the user's language where one
            // is installed (userText), else the locale.
            const auto lang = m_locale.language();
            pattern = db::userText(lang == QLocale::Portuguese || lang == QLocale::Spanish
                                       ? QStringLiteral("Pág. %1 de %2")
                                       : QStringLiteral("Page %1 of %2"));
        }
        // QString::arg replaces the lowest-numbered marker left in the text, so the page number
        // goes in first: page 3 of 12 turns "Page %1 of %2" into "Page 3 of 12". In a pattern
        // holding just %2, that marker would receive the page number.
        return pattern.arg(pageNo).arg(pageCount());
    }
    }
    return {};
}

// Pages refer to pictures by index. Copies of a QImage that share their data have the same cache
// key, so a picture repeated on many pages is stored once, while one altered by a handler gets a
// new key and a new entry.
int ReportDocument::imageIndex(const QImage &img)
{
    const auto it = m_imageKeys.constFind(img.cacheKey());
    if (it != m_imageKeys.cend())
        return *it;
    m_images.append(img);
    const int index = int(m_images.size() - 1);
    m_imageKeys.insert(img.cacheKey(), index);
    return index;
}

// Turns the band's visible elements into page items with y as the band's top edge. Calculated
// values are read from w as they stand, so the caller applies the run's effect on the sums first.
void ReportDocument::drawBand(Walk &w, const BandInfo &b, int row, qint32 y, Page *out)
{
    const size_t firstItem = out->items.size();
    // Holds positions in out->items rather than pointers, since the vector may reallocate as items
    // are added.
    m_numbersToFit.clear();
    const qint32 x0 = m_report->pageSetup().marginLeft;
    const qint32 black = qint32(QColor(Qt::black).rgba());
    for (const ElementInfo &ei : b.elements) {
        const Element &e = *ei.element;
        if (!e.visible)
            continue;
        const qint32 x = x0 + e.left;
        const qint32 top = y + e.top;
        // Data-bound texts and calculated values with a width stay in their
        // box; labels and system values keep their natural size. Numbers are
        // never cut: those wider than their box are fitted once the band's
        // items are all placed.
        const bool bounded = e.width > 0
            && (e.type == ElementType::DBText || e.type == ElementType::DBCalc
                || (e.type == ElementType::Memo && !e.field.isEmpty()));
        auto addText = [&](const QString &text, qint32 ty, bool number = false) {
            PageItem it;
            it.kind = PageItem::Text;
            it.flags = alignFlags(e.alignment);
            it.font = quint16(ei.font);
            it.textWidth = textWidth(ei.font, text);
            it.x = x;
            it.y = ty;
            // Without a width the box is as wide as the text, so alignment has no effect there.
            it.w = e.width > 0 ? e.width : it.textWidth;
            // A memo is placed line by line, so each item gets the height of one line instead of
            // the memo's full box.
            it.h = e.height > 0 && e.type != ElementType::Memo ? e.height : lineHeight(ei.font);
            if (bounded) {
                // A number too wide for its box is queued for fitting. A number that fits gets no
                // clip flag, while other bounded text is clipped. Memo lines are clipped even when
                // they hold a figure.
                if (it.textWidth > it.w && e.type != ElementType::Memo
                    && (number || isFigure(text)))
                    m_numbersToFit.push_back(out->items.size());
                else if (!number)
                    it.flags |= PageItem::Clip;
            }
            it.color = e.font.color.rgba();
            it.fill = e.transparent ? 0 : e.color.rgba();
            it.ref = int(out->texts.size());
            out->texts.append(text);
            out->items.push_back(it);
        };
        switch (e.type) {
        case ElementType::Label:
            addText(e.caption, top);
            break;
        case ElementType::DBText: {
            bool number = false;
            const QString text = fieldText(ei, row, &number);
            addText(text, top, number);
            break;
        }
        case ElementType::DBCalc:
            addText(formatFloat(w.calcs[ei.calc], e.displayFormat, m_locale), top, true);
            break;
        case ElementType::SystemVariable:
            addText(systemText(e, w.pageNo), top);
            break;
        case ElementType::Memo: {
            const QString text = e.field.isEmpty() ? e.caption : fieldText(ei, row);
            const qint32 step = m_lineSpacings[size_t(ei.font)];
            const QStringList lines = wrap(ei.font, text, e.width);
            // With lines of 3500 and a box of 10000 the third line would end at 10500, so two are
            // printed. Blank lines make no item but still take up their step.
            for (int i = 0; i < lines.size(); ++i) {
                if (!e.stretch && e.height > 0 && (i + 1) * step > e.height)
                    break; // a memo that does not stretch keeps to its box
                if (!lines[i].isEmpty())
                    addText(lines[i], top + i * step);
            }
            break;
        }
        case ElementType::Image: {
            if (e.picture.isNull())
                break;
            PageItem it;
            it.kind = PageItem::Image;
            it.ref = imageIndex(e.picture);
            // A stretched picture fills the box and may lose its proportions. Otherwise its
            // natural size follows from its resolution, with 3780 dots per metre when it has none:
            // 378 pixels then give 0.1 m, or 100000 µm.
            if (e.stretch) {
                it.x = x, it.y = top, it.w = e.width, it.h = e.height;
            } else {
                const double dpmX
                    = e.picture.dotsPerMeterX() > 0 ? e.picture.dotsPerMeterX() : 3780;
                const double dpmY
                    = e.picture.dotsPerMeterY() > 0 ? e.picture.dotsPerMeterY() : 3780;
                it.w = qRound(e.picture.width() / dpmX * 1e6);
                it.h = qRound(e.picture.height() / dpmY * 1e6);
                // A picture larger than its box makes the offset negative, so it overhangs equally
                // on both sides.
                it.x = e.center ? x + (e.width - it.w) / 2 : x;
                it.y = e.center ? top + (e.height - it.h) / 2 : top;
            }
            out->items.push_back(it);
            break;
        }
        case ElementType::Line: {
            PageItem it;
            it.kind = PageItem::Line;
            it.penWidth = pointsToUm(e.weight);
            it.color = e.penColor.isValid() ? e.penColor.rgba() : QRgb(black);
            it.x = x, it.y = top;
            // Just the extent along the line is set. fitNumbers() recognises a horizontal rule by
            // its zero height.
            switch (e.linePosition) {
            case LinePosition::Top:
                it.w = e.width;
                break;
            case LinePosition::Bottom:
                it.y = top + e.height, it.w = e.width;
                break;
            case LinePosition::Left:
                it.h = e.height;
                break;
            case LinePosition::Right:
                it.x = x + e.width, it.h = e.height;
                break;
            }
            out->items.push_back(it);
            break;
        }
        case ElementType::Shape: {
            PageItem it;
            it.kind = e.shape == ShapeType::Ellipse ? PageItem::Ellipse : PageItem::Rect;
            it.x = x, it.y = top, it.w = e.width, it.h = e.height;
            // A colour value of 0 stands for no fill or no outline.
            it.fill = e.brushColor.isValid() ? e.brushColor.rgba() : 0;
            it.color = e.penColor.isValid() ? e.penColor.rgba() : 0;
            it.penWidth = pointsToUm(e.penWidth);
            out->items.push_back(it);
            break;
        }
        }
    }
    // Done after the loop because a number's free room also depends on elements placed after it.
    if (!m_numbersToFit.empty())
        fitNumbers(out, firstItem);
}

// Numbers of the band just placed (from firstItem on) that are wider than
// their box: each takes the free room on its line up to its neighbours
// (earlier numbers as they were fitted), then a smaller size, and past the
// smallest size the overflow mark.
void ReportDocument::fitNumbers(Page *out, size_t firstItem)
{
    // Fixed before any overflow mark is appended, so the strokes of a mark are not taken for
    // neighbours of the next number.
    const size_t bandEnd = out->items.size();
    const qint32 columnLeft = m_report->pageSetup().marginLeft;
    const qint32 columnRight
        = m_report->pageSetup().pageWidth() - m_report->pageSetup().marginRight;
    for (const size_t index : m_numbersToFit) {
        // Worked on as a copy: addOverflowMark() appends to out->items, which could invalidate a
        // reference. It is written back at the end of the pass, where the next number sees the
        // fitted box.
        PageItem it = out->items[index];
        const qint32 top = it.y, bottom = it.y + it.h;
        const qint32 centre = it.x + it.w / 2;
        // The room starts as the whole printable width and shrinks with each neighbour. A box that
        // already reaches past a margin keeps its own edge.
        qint32 freeLeft = std::min(columnLeft, it.x);
        qint32 freeRight = std::max(columnRight, it.x + it.w);
        for (size_t j = firstItem; j < bandEnd; ++j) {
            if (j == index)
                continue;
            const PageItem &n = out->items[j];
            qint32 a = n.x, b = n.x + n.w, nTop = n.y, nBottom = n.y + n.h;
            switch (n.kind) {
            case PageItem::Text:
                if (!(n.flags & (PageItem::Clip | PageItem::Overflow))) {
                    // Unbounded text shows where its glyphs go.
                    qint32 ink = n.x;
                    // Text wider than its box spills to the side opposite its alignment, or to
                    // both when centred. Right-aligned text of 14000 in a box of 10000 starts 4000
                    // left of the box.
                    if ((n.flags & PageItem::AlignMask) == PageItem::AlignRight)
                        ink += n.w - n.textWidth;
                    else if ((n.flags & PageItem::AlignMask) == PageItem::AlignCenter)
                        ink += (n.w - n.textWidth) / 2;
                    a = std::min(a, ink);
                    b = std::max(b, ink + n.textWidth);
                }
                break;
            case PageItem::Line:
                if (n.h == 0)
                    continue; // rules above and below the line of text
                // An upright line has no width, so both edges coincide; the test below lets lines
                // through although a equals b.
                a = b = std::min(n.x, n.x + n.w);
                nTop = std::min(n.y, n.y + n.h), nBottom = std::max(n.y, n.y + n.h);
                break;
            case PageItem::Rect:
            case PageItem::Ellipse:
                if (a <= it.x && b >= it.x + it.w)
                    continue; // a background
                break;
            case PageItem::Image:
                break;
            }
            // Items that merely touch the number's top or bottom edge do not share its line and
            // take no room from it.
            if (nTop >= bottom || nBottom <= top || (a >= b && n.kind != PageItem::Line))
                continue;
            // A number that does not fit its box keeps a gap to its
            // neighbours, also where the boxes stand closer than that.
            if (a + b < 2 * centre)
                freeLeft = std::max(freeLeft, b + kNumberGap);
            else
                freeRight = std::min(freeRight, a - kNumberGap);
        }
        // Sizes are in points. A size changed by the fit is stored in thousandths of a point and
        // the width is scaled along: 20000 at 8 pt becomes 15000 at 6 pt, with textSize 6000.
        const double size = m_fonts[it.font].size;
        const NumberFit fit
            = fitNumber(it.alignment(), it.x, it.w, it.textWidth, size, freeLeft, freeRight);
        it.x = fit.x;
        it.w = fit.w;
        if (fit.size != size) {
            it.textSize = qint32(std::lround(fit.size * 1000.0));
            it.textWidth = qint32(double(it.textWidth) * fit.size / size);
        }
        if (fit.overflow) {
            it.flags |= PageItem::Overflow;
            addOverflowMark(out, it);
        }
        out->items[index] = it;
    }
}

// The overflow mark: a row of hash signs across the number's room, drawn as
// lines at the smallest size a number prints at, on the number's baseline.
void ReportDocument::addOverflowMark(Page *out, const PageItem &it)
{
    const QFontMetricsF &m = *m_metrics[it.font];
    const double size = m_fonts[it.font].size;
    // Ratio of the smallest printable size to the font's own; it shrinks the measured cap height
    // and digit width. The baseline keeps the full-size ascent so the mark lines up with its
    // neighbours.
    const double scale = numberFloor(size) / size;
    const qint32 baseline = it.y + qint32(m.ascent() * kUmPerPx + 0.5);
    const qint32 height = qint32(m.capHeight() * kUmPerPx * scale + 0.5);
    const qint32 cell = std::max<qint32>(1, qint32(m.horizontalAdvance(u'0') * kUmPerPx * scale));
    // Whole cells that fit the room, at least one. A room of 10000 with cells of 1500 takes 6 of
    // them; the 1000 left over go before the mark, after it or half to each side, by alignment.
    const qint32 count = std::max<qint32>(1, it.w / cell);
    qint32 x = it.x;
    if ((it.flags & PageItem::AlignMask) == PageItem::AlignRight)
        x += it.w - count * cell;
    else if ((it.flags & PageItem::AlignMask) == PageItem::AlignCenter)
        x += (it.w - count * cell) / 2;
    PageItem line;
    line.kind = PageItem::Line;
    line.color = it.color;
    line.penWidth = std::max<qint32>(1, cell / 8);
    auto add = [&](qint32 x1, qint32 y1, qint32 x2, qint32 y2) {
        line.x = x1, line.y = y1, line.w = x2 - x1, line.h = y2 - y1;
        out->items.push_back(line);
    };
    // Each sign is two strokes leaning right and two bars, the lower bar shifted left to follow
    // the slant. Multiplying before dividing by 100 keeps small cells from rounding to zero.
    for (qint32 i = 0; i < count; ++i, x += cell) {
        const qint32 top = baseline - height;
        add(x + cell * 35 / 100, baseline, x + cell * 47 / 100, top);
        add(x + cell * 60 / 100, baseline, x + cell * 72 / 100, top);
        add(x + cell * 12 / 100, top + height * 36 / 100, x + cell * 90 / 100,
            top + height * 36 / 100);
        add(x + cell * 8 / 100, top + height * 66 / 100, x + cell * 86 / 100,
            top + height * 66 / 100);
    }
}

// Lays out one page from w.run on; draws into out when given. Returns the
// number of body bands placed.
int ReportDocument::layoutPage(Walk &w, Page *out)
{
    Report &r = *m_report;
    const int runCount = int(m_runs.size());
    const int lastDataRow = m_rowCount - 1;
    // The header shows the first row of its page, or the last data row if no runs are left.
    const int headerRow = w.run < runCount ? m_runs[w.run].row : lastDataRow;
    qint32 top = r.pageSetup().marginTop;
    const qint32 bottom = r.pageSetup().pageHeight() - r.pageSetup().marginBottom;

    if (m_header >= 0) {
        const BandInfo &hb = m_bands[m_header];
        // Called even for a hidden band, since the handler may make it visible; visibility is
        // therefore read afterwards.
        fireBeforePrint(hb, headerRow);
        if (hb.band->visible) {
            const qint32 h = bandHeight(hb, headerRow);
            if (out)
                drawBand(w, hb, headerRow, top, out);
            top += h;
        }
    }
    qint32 footerH = 0;
    if (m_footer >= 0 && m_bands[m_footer].band->visible)
        footerH = bandHeight(m_bands[m_footer], headerRow);
    // The footer's room has to be known before the body is placed, so it is measured with the
    // header's row. A hidden footer reserves nothing.
    const qint32 limit = bottom - footerH;

    qint32 y = top;
    int placed = 0;
    int lastRow = headerRow;
    // Both ways out of this loop require placed > 0. The first visible band is thus placed even
    // when it is taller than the page, and each page uses up at least one run, which is what ends
    // the loop in generate().
    while (w.run < runCount) {
        const Run &run = m_runs[w.run];
        const int kind = m_runKinds[w.run] / 256;
        const int group = m_runKinds[w.run] % 256 - 1;
        if (kind == GroupStart && placed > 0 && r.groups()[group].newPage)
            break;
        const BandInfo *b = run.band >= 0 ? &m_bands[run.band] : nullptr;
        if (b)
            fireBeforePrint(*b, run.row);
        qint32 h = 0;
        if (b && b->band->visible) {
            h = bandHeight(*b, run.row);
            qint32 need = h;
            // Keep a group header with the band that follows it.
            if (kind == GroupStart && w.run + 1 < runCount && m_runs[w.run + 1].band >= 0) {
                // Looks one run ahead. With 250000 available, a header of 10000 and a detail of
                // 245000 can never share a page, so the header is then judged by its own height
                // instead of being pushed on in vain.
                const BandInfo &next = m_bands[m_runs[w.run + 1].band];
                if (next.band->visible)
                    need += bandHeight(next, m_runs[w.run + 1].row);
                if (need > limit - top)
                    need = h;
            }
            // Leaves before the sums are touched and before w.run advances, so the run starts the
            // next page uncounted. Its handler has already run and will run again there.
            if (placed > 0 && y + need > limit)
                break;
        }
        // The run's effect on the sums.
        if (kind == GroupStart) {
            // Sums restart when a group starts, not when it ends, so the group's footer still
            // prints the total. Inner groups need no extra reset on an outer break because
            // buildRuns() starts them again as well.
            for (const BandInfo &bi : m_bands)
                for (const ElementInfo &ei : bi.elements)
                    if (ei.calc >= 0 && ei.resetGroup == group)
                        w.calcs[ei.calc] = 0.0;
        } else if (kind == DetailRow) {
            // Updates calculated elements in all bands, whether or not the detail band is visible.
            // It comes before drawing, so a total in the detail band includes its own row.
            for (const BandInfo &bi : m_bands)
                for (const ElementInfo &ei : bi.elements) {
                    if (ei.calc < 0)
                        continue;
                    // Count takes each row, also where the field is null; Sum skips nulls.
                    if (ei.element->function == CalcFunction::Count)
                        w.calcs[ei.calc] += 1.0;
                    else if (ei.column >= 0 && !m_query->isNull(run.row, ei.column))
                        w.calcs[ei.calc] += m_query->floatValue(run.row, ei.column);
                }
        }
        if (b && b->band->visible) {
            if (out)
                drawBand(w, *b, run.row, y, out);
            y += h;
            ++placed;
            // Hidden bands do not change this row, so the footer reflects the last band actually
            // placed on the page.
            lastRow = run.row;
        }
        ++w.run;
    }

    if (m_footer >= 0) {
        const BandInfo &fb = m_bands[m_footer];
        fireBeforePrint(fb, lastRow);
        if (fb.band->visible && out)
            drawBand(w, fb, lastRow, bottom - footerH, out);
    }
    return placed;
}

// Guards the replay of a page: the band pointers are valid just for the definition they came from,
// and the stored starts for the result they were computed on. Extra rows in the same result are
// accepted, since the recorded ones are still there.
void ReportDocument::checkData() const
{
    if (!m_report)
        throw ReportError(QStringLiteral("The report no longer exists."));
    if (m_report->definitionVersion() != m_definitionVersion)
        throw ReportError(
            QStringLiteral("The report's definition has changed; run the report again."));
    if (m_resultId
        && (!m_query || m_query->result() != m_resultId || m_query->recordCount() < m_rowCount))
        throw ReportError(
            QStringLiteral("The report's data is no longer available; run the report again."));
}

// Returns a page by zero-based index, building it on demand. A cached page is returned without
// checkData(), so it stays readable after the data has been closed.
std::shared_ptr<const Page> ReportDocument::page(int index)
{
    if (index < 0 || index >= pageCount())
        throw ReportError(QStringLiteral("Page %1 does not exist.").arg(index + 1));
    for (const auto &p : m_cache)
        if (p->number == index + 1)
            return p;
    checkData();
    const PageStart &start = m_pageStarts[size_t(index)];
    // Starts from copies of the sums saved in pass one, so pages can be built in any order and
    // repeatedly without altering the stored starts.
    Walk w { start.run, start.calcs, index + 1 };
    auto p = std::make_shared<Page>();
    p->number = index + 1;
    p->width = m_report->pageSetup().pageWidth();
    p->height = m_report->pageSetup().pageHeight();
    p->items.reserve(256);
    layoutPage(w, p.get());
    m_cache.push_back(p);
    // The page built longest ago leaves first, however recently it was read. A caller still
    // holding its shared pointer keeps that page alive.
    if (m_cache.size() > kCachedPages)
        m_cache.pop_front();
    return p;
}

} // namespace korva::report
