#pragma once

// TrueType fonts for the PDF writer: the tables of one font program, read
// once and then only read (page encoders on several threads share it), the
// glyphs a document used (kept apart per encoder and merged at the end), and
// the subset program with its PDF objects.

#include <QByteArray>
#include <QRawFont>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace korva::report {

class PdfFile;

// Glyphs one encoder used in one font: a flag per glyph and the character it
// was drawn for (ToUnicode). Glyphs of shaped text keep their text apart.
struct GlyphUse
{
    bool referenced = false; // the font was selected in a content stream
    std::vector<quint8> used;
    std::vector<char16_t> chars; // 0: none
    std::map<quint16, QString> texts; // shaped text, where one glyph stands for it

    void mark(quint16 glyph, char16_t c)
    {
        used[glyph] = 1;
        char16_t &have = chars[glyph];
        if (have == 0 || c < have)
            have = c; // the lowest code point wins, so merging is order-free
    }
    void merge(const GlyphUse &other);
};

class PdfFont
{
public:
    // Nullptr when the font has no TrueType outlines.
    static std::unique_ptr<PdfFont> load(const QRawFont &raw);

    const QRawFont &rawFont() const { return m_raw; } // pixel size 1000
    int glyphCount() const { return m_numGlyphs; }
    double ascent() const { return m_ascent; } // per point of font size
    double underlinePosition() const { return m_underlinePos; }
    double lineThickness() const { return m_lineThickness; }
    double xHeight() const { return m_xHeight; }
    int unitsPerEm() const { return m_unitsPerEm; }

    // The glyph for a BMP character; 0 when the font lacks it.
    quint16 glyph(char16_t c) const { return m_cmap[c]; }
    quint16 advance(quint16 g) const { return m_advances[g]; } // font units
    struct Box
    {
        qint16 xMin = 0, yMin = 0, xMax = 0, yMax = 0;
        bool inked() const { return xMin < xMax && yMin < yMax; }
    };
    const Box &bounds(quint16 g) const { return m_bounds[g]; } // font units

    GlyphUse newUse() const;

    // Writes the subset program, descriptor, CID font, ToUnicode map and the
    // Type 0 font as objectId.
    void writeObjects(PdfFile &pdf, int objectId, const GlyphUse &use) const;

private:
    PdfFont() = default;
    QByteArray glyphData(int g) const;
    std::vector<bool> closure(const GlyphUse &use) const;
    QByteArray subset(const GlyphUse &use, QString *tag) const;
    QString postScriptName() const;

    QRawFont m_raw;
    std::map<std::string, QByteArray> m_tables;
    std::vector<quint16> m_cmap;
    std::vector<quint16> m_advances;
    std::vector<Box> m_bounds;
    int m_unitsPerEm = 1000, m_numGlyphs = 0, m_numHMetrics = 1;
    bool m_longLoca = false;
    double m_ascent = 0.8, m_underlinePos = 0.1, m_lineThickness = 0.05, m_xHeight = 0.5;
};

} // namespace korva::report
