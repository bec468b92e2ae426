#pragma once

// One run of a report over its data. generate() runs the report's
// before-print event and pass one: it lays out every band without drawing,
// so the page total is known, and keeps where each page starts. page(i) is
// pass two for one page: it lays the page out again from its start and
// returns its display list. Pages are produced on demand, so a long report
// shows its first page at once; the query must stay open meanwhile.

#include "PageList.h"
#include "Report.h"
#include "db/Query.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPointer>
#include <QRawFont>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace korva::report {

class KORVA_EXPORT ReportDocument : public PageSource
{
public:
    explicit ReportDocument(Report &report);
    ~ReportDocument() override;

    void generate(); // throws ReportError

    int pageCount() const override { return int(m_pageStarts.size()); }
    std::shared_ptr<const Page> page(int index) override;
    const QList<FontSpec> &fonts() const override { return m_fonts; }
    const QList<QImage> &images() const override { return m_images; }
    QString documentName() const override;

    QDateTime printDateTime() const { return m_printDateTime; }
    // Separators and page wording of this run (see Report::locale).
    QLocale locale() const { return m_locale; }
    int rowCount() const { return m_rowCount; }

    // Text measurement in micrometres with the font of the given index.
    qint32 textWidth(int font, const QString &text) const;
    qint32 lineHeight(int font) const;

private:
    struct Run
    {
        int band; // index into the report's bands
        int row;
    };
    struct PageStart
    {
        int run; // index of the first body run of the page
        std::vector<double> calcs;
    };
    struct ElementInfo
    {
        Element *element;
        int font = 0;
        int column = -1; // pipeline column of the element's field
        int calc = -1; // index of its accumulator (dbCalc)
        int resetGroup = -1;
    };
    struct BandInfo
    {
        Band *band;
        std::vector<ElementInfo> elements;
        bool stretches = false;
        int group = -1;
    };
    struct Walk; // the state of one walk through the runs

    void prepare();
    void buildRuns();
    int fontIndex(const FontSpec &f);
    int layoutPage(Walk &w, Page *out);
    qint32 bandHeight(const BandInfo &b, int row) const;
    void drawBand(Walk &w, const BandInfo &b, int row, qint32 y, Page *out);
    QStringList wrap(int font, const QString &text, qint32 width) const;
    // The field's text; number (when given) is set for a numeric value.
    QString fieldText(const ElementInfo &e, int row, bool *number = nullptr) const;
    void fitNumbers(Page *out, size_t firstItem);
    void addOverflowMark(Page *out, const PageItem &it);
    QString systemText(const Element &e, int pageNo) const;
    int imageIndex(const QImage &img);
    void fireBeforePrint(const BandInfo &b, int row);
    void checkData() const;
    QString rowText(int row, int column) const;

    QPointer<Report> m_report;
    QPointer<db::Query> m_query;
    const void *m_resultId = nullptr;
    quint64 m_definitionVersion = 0;
    int m_rowCount = 0;
    QDateTime m_printDateTime;
    QLocale m_locale;
    std::vector<BandInfo> m_bands;
    int m_header = -1, m_footer = -1, m_detail = -1, m_summary = -1;
    std::vector<int> m_groupHeaders, m_groupFooters; // per group; -1 when absent
    std::vector<int> m_groupColumns;
    int m_calcCount = 0;
    std::vector<Run> m_runs;
    std::vector<qint16> m_runKinds; // kind * 256 + group + 1, per run
    std::vector<PageStart> m_pageStarts;
    QList<FontSpec> m_fonts;
    std::vector<QFont> m_measureFonts;
    std::vector<std::unique_ptr<QFontMetricsF>> m_metrics;
    std::vector<QRawFont> m_rawFonts;
    // Per font: advance of each character below kAdvanceChars, filled on
    // first use (-2: not yet known, -1: the font lacks it).
    mutable std::vector<std::vector<double>> m_advances;
    std::vector<qint32> m_lineHeights, m_lineSpacings;
    QList<QImage> m_images;
    QHash<qint64, int> m_imageKeys;
    std::deque<std::shared_ptr<const Page>> m_cache;
    std::vector<size_t> m_numbersToFit; // items of the band being drawn
};

} // namespace korva::report
