#pragma once

// Page content streams for the PDF writer: one display-list page to its
// compressed content stream. An encoder keeps its own record of the glyphs
// it used, so several encoders can work on different pages at once; the
// writer merges their records when it builds the font subsets.

#include "PageList.h"
#include "PdfFile.h"
#include "PdfFont.h"

#include <memory>
#include <string>
#include <vector>

namespace korva::report {

// The fonts of one PDF file. The report's fonts are loaded before any page
// is encoded; fonts found by font fallback join later, on the thread that
// shapes text (the writer's own), and no other encoder reads them.
class PdfFontSet
{
public:
    // False when a report font has no TrueType outlines.
    bool loadReportFonts(const QList<FontSpec> &specs);
    int reportFont(int spec) const { return m_specFonts[size_t(spec)]; }
    int fontFor(const QRawFont &raw); // -1 when it has no TrueType outlines
    int size() const { return int(m_fonts.size()); }
    const PdfFont &font(int index) const { return *m_fonts[size_t(index)]; }
    // The resource name of a font in the content streams ("F1", ...).
    std::string resource(int index) const { return "F" + std::to_string(index + 1); }

private:
    std::vector<std::unique_ptr<PdfFont>> m_fonts;
    std::vector<QString> m_keys;
    std::vector<int> m_specFonts;
};

class PdfPageEncoder
{
public:
    // The writer's own thread passes the images and may shape text with font
    // fallback (which loads fonts into the set). Other threads pass no images
    // (the table may grow while pages are laid out): their pages' image
    // references are checked beforehand, and they may not shape.
    PdfPageEncoder(PdfFontSet &fonts, const QList<FontSpec> &specs, const QList<QImage> *images);

    // The compressed content stream of the page, and the images it shows.
    // False, with nothing usable, when the page has text that needs shaping
    // and this encoder may not shape.
    bool encode(const Page &page, std::string &stream, std::vector<int> &images);

    // Glyphs used, per font of the set (fonts beyond the vector: none).
    const std::vector<GlyphUse> &uses() const { return m_uses; }

private:
    struct State
    {
        bool fillSet = false, strokeSet = false;
        QRgb fill = 0, stroke = 0;
        double lineWidth = -1;
        int font = -1;
        double size = 0;
    };

    GlyphUse &use(int font, const PdfFont &f);
    double X(qint32 um) const { return um * kPtPerUm; }
    double Y(qint32 um) const { return m_pageHeight - um * kPtPerUm; }
    void setFill(QRgb c);
    void setStroke(QRgb c, double width);
    void beginText();
    void endText();
    void setFont(int font, double size);
    void moveTo(double x, double y);
    bool plainGlyphs(const PdfFont &f, const QString &text);
    bool needsClip(const PageItem &it, const PdfFont &f, double size, qint32 left) const;
    bool drawText(const PageItem &it, const Page &page);
    void shapedText(const FontSpec &spec, double size, const QString &text, double left,
                    double baseline);
    void drawEllipse(double x, double y, double w, double h);

    static constexpr double kPtPerUm = 72.0 / 25400.0;

    PdfFontSet &m_fonts;
    const std::vector<FontSpec> m_specs;
    std::vector<int> m_specFont; // font of the set per report font
    std::vector<const PdfFont *> m_specProgram;
    const QList<QImage> *m_images;
    const bool m_mayShape;
    std::vector<GlyphUse> m_uses;
    Deflater m_deflater;
    PdfOut m_out;
    std::vector<quint16> m_glyphs;
    double m_pageHeight = 0;
    bool m_inText = false;
    long long m_lineX = 0, m_lineY = 0; // text line origin, thousandths of a point
    State m_state;
};

} // namespace korva::report
