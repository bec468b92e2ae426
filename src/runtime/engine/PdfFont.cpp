/*
 * Reads the tables of a TrueType font through QRawFont and later writes a reduced font program
 * together with the PDF objects that describe it. load() gathers metrics, character map and
 * outline boxes up front, and the const methods then only read them; glyph use is recorded outside
 * the font in GlyphUse and joined by merge(). writeObjects() asks subset() for the program, which
 * widens the used set through closure() and cuts outlines out with glyphData(). It writes the
 * parts before the objects that cite them, so their numbers are known in time.
 */
#include "PdfFont.h"

#include "PdfFile.h"

#include <QCryptographicHash>

#include <algorithm>

namespace korva::report {

namespace {

// An offset outside the data reads as zero instead of failing, so the parsing code can follow
// offsets found in the font without a check at each read.
quint16 be16(const QByteArray &d, qsizetype at)
{
    if (at < 0 || at + 2 > d.size())
        return 0;
    // char may be signed, so the bytes pass through uchar; a byte such as 0x80 would otherwise
    // widen to a negative int and spoil the high half.
    return quint16((uchar(d[at]) << 8) | uchar(d[at + 1]));
}
qint16 sbe16(const QByteArray &d, qsizetype at)
{
    return qint16(be16(d, at));
}
quint32 be32(const QByteArray &d, qsizetype at)
{
    return (quint32(be16(d, at)) << 16) | be16(d, at + 2);
}
// Overwrites two existing bytes without a bounds check; the caller guarantees that at + 1 lies
// inside the array.
void put16(QByteArray &d, qsizetype at, quint16 v)
{
    d[at] = char(v >> 8);
    d[at + 1] = char(v);
}
void put32(QByteArray &d, qsizetype at, quint32 v)
{
    put16(d, at, quint16(v >> 16));
    put16(d, at + 2, quint16(v));
}
void append16(QByteArray &d, quint16 v)
{
    d.append(char(v >> 8));
    d.append(char(v));
}
void append32(QByteArray &d, quint32 v)
{
    append16(d, quint16(v >> 16));
    append16(d, quint16(v));
}
// Adds the data as big-endian 32-bit words, wrapping modulo 2^32. A short tail is filled up with
// zeros, so the bytes 01 02 03 04 05 give 0x01020304 + 0x05000000 = 0x06020304.
quint32 tableChecksum(const QByteArray &d)
{
    quint32 sum = 0;
    for (qsizetype i = 0; i < d.size(); i += 4) {
        quint32 v = 0;
        for (int k = 0; k < 4; ++k)
            v = (v << 8) | (i + k < d.size() ? uchar(d[i + k]) : 0);
        sum += v;
    }
    return sum;
}

} // namespace

void GlyphUse::merge(const GlyphUse &other)
{
    referenced = referenced || other.referenced;
    // Only the range both records share is visited, so a receiver that did not come from newUse()
    // takes in no glyph flags.
    for (size_t g = 0; g < used.size() && g < other.used.size(); ++g) {
        if (!other.used[g])
            continue;
        used[g] = 1;
        // Zero means no character, so it neither replaces a known one nor counts as the lowest.
        // With 0x00A0 here and 0x0020 in other, 0x0020 remains whichever side is merged first.
        if (other.chars[g] && (!chars[g] || other.chars[g] < chars[g]))
            chars[g] = other.chars[g];
    }
    // emplace keeps an existing entry, so for shaped text the record merged first wins.
    for (const auto &[g, text] : other.texts)
        texts.emplace(g, text);
}

std::unique_ptr<PdfFont> PdfFont::load(const QRawFont &raw)
{
    auto f = std::unique_ptr<PdfFont>(new PdfFont);
    f->m_raw = raw;
    // At 1000 pixels per em Qt reports metrics in thousandths of the font size; the divisions by
    // 1000 below turn them into values per point of size.
    f->m_raw.setPixelSize(1000);
    // Without these six tables there is nothing to embed. A font with CFF outlines, for instance,
    // has no glyf table and ends here.
    for (const char *tag : { "head", "hhea", "maxp", "loca", "glyf", "hmtx" }) {
        f->m_tables[tag] = raw.fontTable(tag);
        if (f->m_tables[tag].isEmpty())
            return nullptr;
    }
    // Optional tables get an entry even when empty, so that the later at() calls for them do not
    // throw.
    for (const char *tag : { "cvt ", "fpgm", "prep", "post", "OS/2", "name" })
        f->m_tables[tag] = raw.fontTable(tag);
    const QByteArray &head = f->m_tables["head"];
    const QByteArray &hhea = f->m_tables["hhea"];
    // These lengths cover the fields read here and patched in subset() at fixed offsets, which
    // put16() and put32() do not check.
    if (head.size() < 54 || hhea.size() < 36 || f->m_tables["maxp"].size() < 6)
        return nullptr;
    // The lower bound keeps later divisions by the units per em finite when the field is zero.
    f->m_unitsPerEm = std::max<int>(16, be16(head, 18));
    f->m_longLoca = sbe16(head, 50) != 0;
    f->m_numGlyphs = be16(f->m_tables["maxp"], 4);
    f->m_numHMetrics = std::max<int>(1, be16(hhea, 34));
    // loca has one entry more than there are glyphs, since a glyph ends where the next begins. A
    // larger count in maxp is cut down: 2002 bytes of short offsets are 1001 entries, hence at
    // most 1000 glyphs.
    const qsizetype locaEntries = f->m_tables["loca"].size() / (f->m_longLoca ? 4 : 2);
    f->m_numGlyphs = int(std::min<qsizetype>(f->m_numGlyphs, locaEntries - 1));
    if (f->m_numGlyphs <= 0 || f->m_tables["hmtx"].size() < f->m_numHMetrics * 4)
        return nullptr;
    f->m_ascent = f->m_raw.ascent() / 1000.0;
    f->m_underlinePos = f->m_raw.underlinePosition() / 1000.0;
    // The floor gives underlines a visible thickness in fonts that report a very thin line or
    // none.
    f->m_lineThickness = std::max(0.05, f->m_raw.lineThickness() / 1000.0);
    f->m_xHeight = f->m_raw.xHeight() / 1000.0;

    // The whole character map of the Basic Multilingual Plane, looked up in
    // one go, so encoders on any thread only read a table.
    f->m_cmap.assign(65536, 0);
    std::vector<QChar> chars;
    std::vector<quint32> glyphs;
    // The surrogates D800 to DFFF are left out because they are no characters by themselves; their
    // entries stay 0.
    for (auto [from, to] : { std::pair { 0x0000, 0xD800 }, std::pair { 0xE000, 0x10000 } }) {
        const int n = to - from;
        chars.resize(size_t(n));
        glyphs.assign(size_t(n), 0);
        for (int i = 0; i < n; ++i)
            chars[size_t(i)] = QChar(char16_t(from + i));
        int count = n;
        // The glyphs line up with the characters only if there is one for each; otherwise the
        // entire range stays at glyph 0.
        if (!f->m_raw.glyphIndexesForChars(chars.data(), n, glyphs.data(), &count) || count != n)
            continue;
        // Numbers beyond the glyph count stay 0, which keeps lookups in m_advances and m_bounds
        // within range.
        for (int i = 0; i < n; ++i)
            if (glyphs[size_t(i)] < quint32(f->m_numGlyphs))
                f->m_cmap[size_t(from + i)] = quint16(glyphs[size_t(i)]);
    }

    const QByteArray &hmtx = f->m_tables["hmtx"];
    f->m_advances.resize(size_t(f->m_numGlyphs));
    f->m_bounds.resize(size_t(f->m_numGlyphs));
    for (int g = 0; g < f->m_numGlyphs; ++g) {
        // Glyphs past the last full metric share its advance: with 3 metrics, glyph 10 reads at
        // offset 8.
        f->m_advances[size_t(g)] = be16(hmtx, 4 * std::min(g, f->m_numHMetrics - 1));
        const QByteArray d = f->glyphData(g);
        // The box follows the contour count in the ten-byte glyph header. Glyphs without an
        // outline keep the zero box, which does not count as inked.
        if (d.size() >= 10)
            f->m_bounds[size_t(g)] = Box { sbe16(d, 2), sbe16(d, 4), sbe16(d, 6), sbe16(d, 8) };
    }
    return f;
}

GlyphUse PdfFont::newUse() const
{
    GlyphUse use;
    use.used.assign(size_t(m_numGlyphs), 0);
    use.chars.assign(size_t(m_numGlyphs), 0);
    // Glyph 0 is used from the start, so the subset contains the missing-glyph shape even if no
    // text drew it.
    use.used[0] = 1;
    return use;
}

// Returns the bytes between a glyph's loca offset and the next one; empty for a blank glyph, a
// number out of range, or offsets that run backwards or past the end of glyf.
QByteArray PdfFont::glyphData(int g) const
{
    const QByteArray &loca = m_tables.at("loca");
    const QByteArray &glyf = m_tables.at("glyf");
    if (g < 0 || g >= m_numGlyphs)
        return {};
    quint32 a, b;
    if (m_longLoca) {
        a = be32(loca, 4 * g);
        b = be32(loca, 4 * g + 4);
    } else {
        // The short format stores halved offsets: a stored 150 means byte 300.
        a = 2u * be16(loca, 2 * g);
        b = 2u * be16(loca, 2 * g + 2);
    }
    if (b <= a || b > quint32(glyf.size()))
        return {};
    return glyf.mid(a, b - a);
}

// Used glyphs plus the parts of composite glyphs.
std::vector<bool> PdfFont::closure(const GlyphUse &use) const
{
    std::vector<bool> keep(size_t(m_numGlyphs), false);
    std::vector<int> todo;
    for (int g = 0; g < m_numGlyphs; ++g)
        if (use.used[size_t(g)]) {
            keep[size_t(g)] = true;
            todo.push_back(g);
        }
    // A part enters the work list only when its keep flag is first set, so each glyph is expanded
    // once and composites that refer to each other still come to an end.
    while (!todo.empty()) {
        const QByteArray d = glyphData(todo.back());
        todo.pop_back();
        // A negative contour count marks a composite; a simple glyph has no parts to follow.
        if (d.size() < 10 || sbe16(d, 0) >= 0)
            continue;
        qsizetype at = 10;
        for (int guard = 0; guard < 256 && at + 4 <= d.size(); ++guard) {
            const quint16 flags = be16(d, at);
            const quint16 part = be16(d, at + 2);
            if (part < m_numGlyphs && !keep[part]) {
                keep[part] = true;
                todo.push_back(part);
            }
            // A component is its flags and glyph number, two arguments as words or bytes, and an
            // optional transform of one, two or four 16-bit values. With flags 0x0023 the next one
            // starts 4 + 4 = 8 bytes further on.
            at += 4 + ((flags & 0x0001) ? 4 : 2);
            if (flags & 0x0008)
                at += 2;
            else if (flags & 0x0040)
                at += 4;
            else if (flags & 0x0080)
                at += 8;
            if (!(flags & 0x0020))
                break;
        }
    }
    return keep;
}

// Takes the first non-empty PostScript name (name record 6) in table order. Without one, family
// and style are joined and blanks removed, so DejaVu Sans in Bold becomes DejaVuSans-Bold.
QString PdfFont::postScriptName() const
{
    const QByteArray &name = m_tables.at("name");
    const int count = be16(name, 2);
    const int strings = be16(name, 4);
    for (int i = 0; i < count; ++i) {
        const qsizetype rec = 6 + 12 * qsizetype(i);
        if (rec + 12 > name.size())
            break;
        const quint16 platform = be16(name, rec), nameId = be16(name, rec + 6);
        const quint16 length = be16(name, rec + 8), offset = be16(name, rec + 10);
        if (nameId != 6 || strings + offset + length > name.size())
            continue;
        // String offsets count from the storage area, not from the start of the table.
        const QByteArray bytes = name.mid(strings + offset, length);
        QString s;
        // Platforms 0 and 3 store UTF-16BE; names of other platforms are read one byte per
        // character.
        if (platform == 3 || platform == 0) {
            for (qsizetype k = 0; k + 1 < bytes.size(); k += 2)
                s.append(QChar(be16(bytes, k)));
        } else {
            s = QString::fromLatin1(bytes);
        }
        if (!s.isEmpty())
            return s;
    }
    QString s = m_raw.familyName() + u'-' + m_raw.styleName();
    s.remove(u' ');
    return s;
}

// The font program with only the used glyphs' outlines (glyph numbers kept,
// so the CID-to-glyph map is the identity).
QByteArray PdfFont::subset(const GlyphUse &use, QString *tag) const
{
    const std::vector<bool> keep = closure(use);
    // The glyph range is cut after the highest kept number. With glyphs 0, 5 and 40 kept, count is
    // 41 and the other 38 become blank.
    int last = 0;
    for (int g = 0; g < m_numGlyphs; ++g)
        if (keep[size_t(g)])
            last = g;
    const int count = last + 1;

    QByteArray glyf, loca;
    // A dropped glyph adds an offset but no bytes, so it starts where the next one starts and
    // reads as blank.
    for (int g = 0; g < count; ++g) {
        append32(loca, quint32(glyf.size()));
        if (keep[size_t(g)]) {
            glyf.append(glyphData(g));
            while (glyf.size() % 4)
                glyf.append('\0');
        }
    }
    append32(loca, quint32(glyf.size()));

    QByteArray hmtx;
    // Full metrics are copied as far as the cut reaches, then bare side bearings. With 3 metrics
    // and count 5, glyphs 3 and 4 take theirs from offsets 12 and 14.
    const int metrics = std::min(m_numHMetrics, count);
    hmtx = m_tables.at("hmtx").left(4 * metrics);
    for (int g = metrics; g < count; ++g)
        append16(hmtx, be16(m_tables.at("hmtx"), 4 * m_numHMetrics + 2 * (g - m_numHMetrics)));

    // QByteArray detaches on the first write, so these patches leave the shared m_tables
    // unchanged.
    QByteArray head = m_tables.at("head");
    put32(head, 8, 0); // checksum adjustment, set below
    put16(head, 50, 1); // long offsets
    QByteArray hhea = m_tables.at("hhea");
    // This count and the one in maxp must agree with the shortened hmtx and loca, or a reader
    // would run past their ends.
    put16(hhea, 34, quint16(metrics));
    QByteArray maxp = m_tables.at("maxp");
    put16(maxp, 4, quint16(count));

    std::map<std::string, QByteArray> tables {
        { "glyf", glyf }, { "head", head }, { "hhea", hhea },
        { "hmtx", hmtx }, { "loca", loca }, { "maxp", maxp }
    };
    // The hinting tables go in whole, because instructions in the kept outlines can depend on
    // them.
    for (const char *t : { "cvt ", "fpgm", "prep" })
        if (!m_tables.at(t).isEmpty())
            tables[t] = m_tables.at(t);
    if (m_tables.at("post").size() >= 32) {
        QByteArray post = m_tables.at("post").left(32);
        put32(post, 0, 0x00030000); // no glyph names
        tables["post"] = post;
    }

    // Table directory sorted by tag (std::map's order is byte order).
    const int n = int(tables.size());
    // The directory's search fields need the largest power of two not above n and its exponent.
    // Nine tables give 8 and 3, and so the fields 128, 3 and 16.
    int power = 1, log2 = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++log2;
    }
    QByteArray font;
    append32(font, 0x00010000);
    append16(font, quint16(n));
    append16(font, quint16(power * 16));
    append16(font, quint16(log2));
    append16(font, quint16(n * 16 - power * 16));
    quint32 offset = quint32(12 + 16 * n);
    qsizetype headAt = 0;
    // The directory states true lengths while offsets advance in steps of four, matching the
    // padding written by the next loop: a head table of 54 bytes occupies 56.
    for (const auto &[t, data] : tables) {
        font.append(t.c_str(), 4);
        append32(font, tableChecksum(data));
        append32(font, offset);
        append32(font, quint32(data.size()));
        if (t == "head")
            headAt = offset;
        offset += quint32((data.size() + 3) & ~3);
    }
    for (const auto &[t, data] : tables) {
        font.append(data);
        while (font.size() % 4)
            font.append('\0');
    }
    // The adjustment makes the whole font sum to 0xB1B0AFBA. It must come last and with the field
    // still zero, since the sum runs over the finished font.
    put32(font, headAt + 8, 0xB1B0AFBAu - tableChecksum(font));

    // Subset tag: six capitals from the glyphs kept.
    const QByteArray digest = QCryptographicHash::hash(loca, QCryptographicHash::Md5);
    tag->clear();
    // The tag depends on the outline offsets alone, so the same selection gives the same tag
    // again. A digest byte of 27 leaves 1, the letter B.
    for (int i = 0; i < 6; ++i)
        tag->append(QChar(u'A' + uchar(digest[i]) % 26));
    return font;
}

void PdfFont::writeObjects(PdfFile &pdf, int objectId, const GlyphUse &use) const
{
    QString tag;
    const QByteArray program = subset(use, &tag);
    const std::string name = tag.toStdString() + "+" + pdfName(postScriptName());
    // PDF expects these metrics in thousandths of the em: at 2048 units per em, an advance of 1024
    // becomes 500.
    const double k = 1000.0 / m_unitsPerEm;
    const QByteArray &head = m_tables.at("head");
    const QByteArray &hhea = m_tables.at("hhea");
    const QByteArray &post = m_tables.at("post");
    const QByteArray &os2 = m_tables.at("OS/2");
    // The angle is signed 16.16 fixed point, hence the cast: 0xFFF40000 is -12 degrees.
    const double italicAngle = post.size() >= 8 ? qint32(be32(post, 4)) / 65536.0 : 0.0;
    const bool fixedPitch = post.size() >= 16 && be32(post, 12) != 0;
    const double ascent = sbe16(hhea, 4) * k, descent = sbe16(hhea, 6) * k;
    // OS/2 has a cap height from version 2 on; for older or shorter tables the ascent stands in.
    const double capHeight = os2.size() >= 90 && be16(os2, 0) >= 2 ? sbe16(os2, 88) * k : ascent;

    const int fileId = pdf.stream(" /Length1 " + std::to_string(program.size()), program);

    PdfOut d;
    // In the flags, 4 marks a symbolic font, 1 fixed pitch and 64 italic, so a slanted monospaced
    // font gets 69.
    d.raw("<< /Type /FontDescriptor /FontName /")
        .raw(name)
        .raw(" /Flags ")
        .integer(4 | (fixedPitch ? 1 : 0) | (italicAngle != 0 ? 64 : 0))
        .raw("/FontBBox [")
        .num(sbe16(head, 36) * k)
        .num(sbe16(head, 38) * k)
        .num(sbe16(head, 40) * k)
        .num(sbe16(head, 42) * k)
        .raw("] /ItalicAngle ")
        .num(italicAngle)
        .raw("/Ascent ")
        .num(ascent)
        .raw("/Descent ")
        .num(descent)
        .raw("/CapHeight ")
        .num(capHeight)
        .raw("/StemV 80 /FontFile2 ")
        .integer(fileId)
        .raw("0 R >>");
    const int descriptorId = pdf.object(d.s);

    // Widths of the used glyphs, in runs of consecutive glyph numbers.
    PdfOut w;
    w.raw("[");
    // Parts added by closure() are not shown by number themselves and need no width. Glyphs 0, 3
    // and 4 give two runs, one starting at 0 and one at 3 with two widths.
    for (int g = 0; g < m_numGlyphs;) {
        if (!use.used[size_t(g)]) {
            ++g;
            continue;
        }
        w.integer(g).raw("[");
        for (; g < m_numGlyphs && use.used[size_t(g)]; ++g)
            w.num(advance(quint16(g)) * k);
        w.raw("] ");
    }
    w.raw("]");
    PdfOut cid;
    // Glyphs without a listed width fall back to that of glyph 0. The identity map is valid
    // because subset() keeps the glyph numbers.
    cid.raw("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /")
        .raw(name)
        .raw(" /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
             " /FontDescriptor ")
        .integer(descriptorId)
        .raw("0 R /DW ")
        .num(advance(0) * k)
        .raw("/W ")
        .raw(w.s)
        .raw(" /CIDToGIDMap /Identity >>");
    const int cidId = pdf.object(cid.s);

    // ToUnicode: glyph numbers back to the characters they were drawn for.
    PdfOut map;
    map.raw("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
            "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
            "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
    std::vector<std::pair<int, QString>> mapped;
    // Glyph 0 stands for no particular character and is left out. A character recorded by mark()
    // takes precedence over shaped text.
    for (int g = 1; g < m_numGlyphs; ++g) {
        if (!use.used[size_t(g)])
            continue;
        if (use.chars[size_t(g)]) {
            mapped.emplace_back(g, QString(QChar(use.chars[size_t(g)])));
        } else {
            const auto it = use.texts.find(quint16(g));
            if (it != use.texts.end() && !it->second.isEmpty())
                mapped.emplace_back(g, it->second);
        }
    }
    // A bfchar block may hold at most 100 entries, so 250 mappings become blocks of 100, 100 and
    // 50.
    for (size_t i = 0; i < mapped.size(); i += 100) {
        const size_t n = std::min<size_t>(100, mapped.size() - i);
        map.integer(qint64(n)).raw("beginbfchar\n");
        for (size_t j = i; j < i + n; ++j) {
            map.raw("<").hex4(quint16(mapped[j].first)).raw("> <");
            // The text is written as UTF-16 code units; a character beyond the BMP yields two
            // groups of four digits.
            for (QChar c : mapped[j].second)
                map.hex4(c.unicode());
            map.raw(">\n");
        }
        map.raw("endbfchar\n");
    }
    map.raw("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
    const int toUnicodeId = pdf.stream("", QByteArray::fromStdString(map.s));

    PdfOut type0;
    type0.raw("<< /Type /Font /Subtype /Type0 /BaseFont /")
        .raw(name)
        .raw(" /Encoding /Identity-H /DescendantFonts [")
        .integer(cidId)
        .raw("0 R] /ToUnicode ")
        .integer(toUnicodeId)
        .raw("0 R >>");
    // The caller chose this number, so content can refer to the font before it is written.
    pdf.begin(objectId).raw(type0.s);
    pdf.end();
}

} // namespace korva::report
