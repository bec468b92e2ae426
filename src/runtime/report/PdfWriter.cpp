/*
 * Writes a range of report pages straight into a PDF, with TrueType fonts embedded as subsets.
 * Each page's items become a content stream, and drawing records which glyphs and images were
 * needed. Fonts and images get an object number at first use, but their bodies follow after the
 * last page, when the set of used glyphs is final. Object text collects in a buffer that also
 * supplies the byte offsets for the cross-reference table. Fonts must be prepared before pages are
 * written, and a failed write throws and removes the partial file.
 */
#include "PdfWriter.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHash>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace korva::report {

namespace {

// Page items are measured in micrometres and PDF in points, 72 to the inch of 25400 micrometres.
// An A4 width of 210000 becomes 595.276 points.
constexpr double kPtPerUm = 72.0 / 25400.0;
// Marks a character map cell that has not been looked up yet. Zero cannot serve, as it already
// means that the font lacks the character. No real glyph collides with it, because a 16-bit glyph
// count allows indexes up to 65534.
constexpr quint16 kUnknown = 0xFFFF;

quint16 be16(const QByteArray &d, qsizetype at)
{
    // A read outside the table yields 0 instead of failing, so a truncated font table behaves as
    // if padded with zeros.
    if (at < 0 || at + 2 > d.size())
        return 0;
    // Without the uchar casts, bytes from 0x80 up could sign-extend and spoil the upper half.
    return quint16((uchar(d[at]) << 8) | uchar(d[at + 1]));
}
qint16 sbe16(const QByteArray &d, qsizetype at)
{
    return qint16(be16(d, at));
}
quint32 be32(const QByteArray &d, qsizetype at)
{
    // The two halves are range-checked separately, so a value cut off after two bytes keeps its
    // upper half and gets a zero lower half.
    return (quint32(be16(d, at)) << 16) | be16(d, at + 2);
}
void put16(QByteArray &d, qsizetype at, quint16 v)
{
    // Unlike the readers, this has no range check: the two bytes must already exist. The size
    // tests in load() guarantee that for the header fields patched in subset().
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
quint32 tableChecksum(const QByteArray &d)
{
    // Adds the data up as big-endian 32-bit words, wrapping on overflow as the font format
    // expects. A short last word counts as zero-filled, which matches the padding subset() writes
    // after each table.
    quint32 sum = 0;
    for (qsizetype i = 0; i < d.size(); i += 4) {
        quint32 v = 0;
        for (int k = 0; k < 4; ++k)
            v = (v << 8) | (i + k < d.size() ? uchar(d[i + k]) : 0);
        sum += v;
    }
    return sum;
}

// Output text for content streams: numbers with up to three decimals,
// written without locale or allocation.
struct Out
{
    std::string s;

    Out &raw(const char *t)
    {
        s.append(t);
        return *this;
    }
    Out &raw(const std::string &t)
    {
        s.append(t);
        return *this;
    }
    Out &num(double v)
    {
        // Works on whole thousandths, which rounds once and makes trailing zeros easy to drop.
        // 12.5 becomes 12500 and prints as "12.5", 0.05 becomes 50 and prints as "0.05". A tiny
        // negative such as -0.0002 rounds to 0 before the sign test, so no "-0" appears.
        long long n = std::llround(v * 1000.0);
        if (n < 0) {
            s.push_back('-');
            n = -n;
        }
        char buf[24];
        int len = 0;
        long long whole = n / 1000;
        int frac = int(n % 1000);
        // Digits come out lowest first and are then written in reverse. The do loop makes sure a
        // whole part of 0 still gives one digit.
        do {
            buf[len++] = char('0' + whole % 10);
            whole /= 10;
        } while (whole);
        while (len)
            s.push_back(buf[--len]);
        if (frac) {
            s.push_back('.');
            s.push_back(char('0' + frac / 100));
            if (frac % 100) {
                s.push_back(char('0' + frac / 10 % 10));
                if (frac % 10)
                    s.push_back(char('0' + frac % 10));
            }
        }
        // The trailing space lets operands and the operator after them be chained without
        // separators.
        s.push_back(' ');
        return *this;
    }
    Out &integer(long long v)
    {
        s.append(std::to_string(v));
        s.push_back(' ');
        return *this;
    }
    Out &color(QRgb c, const char *op)
    {
        // Channels are scaled from 0..255 to 0..1. Alpha is not written; callers use it beforehand
        // to decide whether to draw at all.
        num(qRed(c) / 255.0).num(qGreen(c) / 255.0).num(qBlue(c) / 255.0);
        s.append(op);
        s.push_back('\n');
        return *this;
    }
    Out &hex4(quint16 v)
    {
        static const char digits[] = "0123456789ABCDEF";
        s.push_back(digits[v >> 12]);
        s.push_back(digits[(v >> 8) & 15]);
        s.push_back(digits[(v >> 4) & 15]);
        s.push_back(digits[v & 15]);
        return *this;
    }
};

std::string pdfTextString(const QString &text)
{
    // UTF-16BE with a byte-order mark, as a hex string.
    Out o;
    o.s = "<FEFF";
    // Works on UTF-16 code units, so a character outside the BMP comes out as its surrogate pair.
    // "A" gives <FEFF0041>.
    for (QChar c : text)
        o.hex4(c.unicode());
    o.s.push_back('>');
    return o.s;
}

std::string pdfName(const QString &name)
{
    std::string out;
    for (char c : name.toUtf8()) {
        // Delimiters, spaces, control bytes and non-ASCII bytes would end or corrupt a PDF name,
        // so they are written as # and two hex digits: a space becomes #20. The # itself is in the
        // list, since it starts an escape. The leading slash is left to the caller.
        const uchar u = uchar(c);
        if (u > 0x20 && u < 0x7f && !std::strchr("#()<>[]{}/%", c))
            out.push_back(c);
        else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "#%02X", u);
            out.append(buf);
        }
    }
    return out;
}

// The face a report font draws with, at a size for layout or tables.
QFont unhintedFont(const FontSpec &spec, int pixels)
{
    QFont font(spec.family);
    font.setPixelSize(pixels);
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    // Hinting would fit the glyph metrics to the pixel grid of this size, and they would then not
    // scale evenly to the point size.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// One font program in the file: the tables of a TrueType font, the glyphs
// the document uses, and their Unicode texts.
class EmbeddedFont
{
public:
    static std::unique_ptr<EmbeddedFont> load(const QRawFont &raw)
    {
        // Returns null when a table needed for TrueType embedding is absent or too short, as with
        // fonts whose outlines are not in "glyf". Callers take null to mean that the font cannot
        // be embedded.
        auto f = std::unique_ptr<EmbeddedFont>(new EmbeddedFont);
        f->m_raw = raw;
        // At 1000 pixels per em, dividing a metric by 1000 gives it per unit of font size, as the
        // accessors below return it.
        f->m_raw.setPixelSize(1000);
        for (const char *tag : { "head", "hhea", "maxp", "loca", "glyf", "hmtx" }) {
            f->m_tables[tag] = raw.fontTable(tag);
            if (f->m_tables[tag].isEmpty())
                return nullptr;
        }
        // These tables are optional. They are stored even when empty, so that later at() lookups
        // find an entry and test its size instead of throwing.
        for (const char *tag : { "cvt ", "fpgm", "prep", "post", "OS/2", "name" })
            f->m_tables[tag] = raw.fontTable(tag);
        const QByteArray &head = f->m_tables["head"];
        const QByteArray &hhea = f->m_tables["hhea"];
        // These minimum sizes cover the fixed offsets read below and the ones subset() overwrites
        // in its copies.
        if (head.size() < 54 || hhea.size() < 36 || f->m_tables["maxp"].size() < 6)
            return nullptr;
        // The lower bound also keeps writeObjects() from dividing by zero on a damaged header.
        f->m_unitsPerEm = std::max<int>(16, be16(head, 18));
        f->m_longLoca = sbe16(head, 50) != 0;
        f->m_numGlyphs = be16(f->m_tables["maxp"], 4);
        f->m_numHMetrics = std::max<int>(1, be16(hhea, 34));
        // "loca" holds one more entry than there are glyphs, since a glyph's length is the
        // distance to the next offset. The glyph count is cut to what the table can really
        // describe.
        const qsizetype locaEntries = f->m_tables["loca"].size() / (f->m_longLoca ? 4 : 2);
        f->m_numGlyphs = int(std::min<qsizetype>(f->m_numGlyphs, locaEntries - 1));
        if (f->m_numGlyphs <= 0 || f->m_tables["hmtx"].size() < f->m_numHMetrics * 4)
            return nullptr;
        f->m_used.assign(size_t(f->m_numGlyphs), false);
        // Glyph 0, the one for missing characters, is kept in any subset and supplies the default
        // width. It also gives the subset at least one glyph.
        f->m_used[0] = true;
        f->m_text.resize(size_t(f->m_numGlyphs));
        f->m_ascent = f->m_raw.ascent() / 1000.0;
        f->m_underlinePos = f->m_raw.underlinePosition() / 1000.0;
        // A floor of 5% of the font size keeps underlines visible in fonts that report a very thin
        // or zero line: at 10 points the line is at least 0.5 points wide.
        f->m_lineThickness = std::max(0.05, f->m_raw.lineThickness() / 1000.0);
        f->m_xHeight = f->m_raw.xHeight() / 1000.0;
        return f;
    }

    const QRawFont &rawFont() const { return m_raw; }
    double ascent() const { return m_ascent; } // per point of font size
    double underlinePosition() const { return m_underlinePos; }
    double lineThickness() const { return m_lineThickness; }
    double xHeight() const { return m_xHeight; }
    std::string resource;
    // Zero until text is first drawn with the font. Fonts still at zero after the last page are
    // left out of the file.
    int objectId = 0;

    // The glyph for a BMP character (0 when the font lacks it).
    quint16 glyph(char16_t c)
    {
        // The reference points into the cache, so assigning to it stores the answer, including 0
        // for a missing character, and the font is asked once per character.
        quint16 &g = m_cmap[c];
        if (g == kUnknown) {
            const QChar ch(c);
            quint32 index = 0;
            int n = 1;
            // An index past the usable glyph count is treated as missing, because its outline and
            // width could not be read.
            if (!m_raw.glyphIndexesForChars(&ch, 1, &index, &n) || n != 1
                || index >= quint32(m_numGlyphs))
                index = 0;
            g = quint16(index);
        }
        return g;
    }

    // Marks a glyph as used; text is what it stands for (ToUnicode).
    void use(quint16 g, QChar c)
    {
        // The first character drawn with a glyph stays its text, even if other characters share
        // the glyph.
        if (g < m_used.size() && !m_used[g]) {
            m_used[g] = true;
            m_text[g] = QString(c);
        }
    }
    void use(quint16 g, const QString &text)
    {
        // For shaped text, where the characters behind a glyph may be unknown and text is then
        // empty. A later use that knows the text fills it in, but does not replace one already
        // set.
        if (g >= m_used.size())
            return;
        if (!m_used[g]) {
            m_used[g] = true;
            m_text[g] = text;
        } else if (m_text[g].isEmpty())
            m_text[g] = text;
    }

    quint16 advance(quint16 g) const // font units
    {
        const QByteArray &hmtx = m_tables.at("hmtx");
        // Glyphs from m_numHMetrics on have no advance of their own and share the last one, as is
        // usual in fixed-pitch fonts.
        return be16(hmtx, 4 * std::min<int>(g, m_numHMetrics - 1));
    }

    // The font program with only the used glyphs' outlines (glyph numbers
    // kept, so the CID-to-glyph map is the identity).
    QByteArray subset(QString *tag) const;
    void writeObjects(class PdfFile &pdf) const;

private:
    // Allocates one 16-bit cell per BMP character, 128 KiB for each font.
    EmbeddedFont() { m_cmap.assign(65536, kUnknown); }

    QByteArray glyphData(int g) const
    {
        // A glyph's bytes run from its own offset to the next one. Empty data is a normal result
        // for glyphs without an outline, such as the space, and also stands for offsets outside
        // the table.
        const QByteArray &loca = m_tables.at("loca");
        const QByteArray &glyf = m_tables.at("glyf");
        if (g < 0 || g >= m_numGlyphs)
            return {};
        quint32 a, b;
        if (m_longLoca) {
            a = be32(loca, 4 * g);
            b = be32(loca, 4 * g + 4);
        } else {
            // The short form of "loca" stores offsets divided by two.
            a = 2u * be16(loca, 2 * g);
            b = 2u * be16(loca, 2 * g + 2);
        }
        if (b <= a || b > quint32(glyf.size()))
            return {};
        return glyf.mid(a, b - a);
    }
    std::vector<bool> closure() const;
    QString postScriptName() const;

    QRawFont m_raw;
    // Tables as read from the font, keyed by tag. They stay unchanged; subset() patches copies.
    std::map<std::string, QByteArray> m_tables;
    std::vector<quint16> m_cmap;
    std::vector<bool> m_used;
    // Runs parallel to m_used, by glyph number. An empty string means the glyph gets no ToUnicode
    // entry.
    std::vector<QString> m_text;
    int m_unitsPerEm = 1000, m_numGlyphs = 0, m_numHMetrics = 1;
    bool m_longLoca = false;
    double m_ascent = 0.8, m_underlinePos = 0.1, m_lineThickness = 0.05, m_xHeight = 0.5;
};

// Used glyphs plus the parts of composite glyphs.
std::vector<bool> EmbeddedFont::closure() const
{
    // A work list follows parts that are composites themselves. A glyph enters it only when its
    // keep flag is first set, so glyphs that refer to each other in a circle still end the loop.
    std::vector<bool> keep = m_used;
    std::vector<int> todo;
    for (int g = 0; g < m_numGlyphs; ++g)
        if (keep[size_t(g)])
            todo.push_back(g);
    while (!todo.empty()) {
        const QByteArray d = glyphData(todo.back());
        todo.pop_back();
        // A glyph starts with a 10-byte header whose first field is the contour count. A negative
        // count marks a composite glyph; others have no parts to follow.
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
            // A part record has 4 bytes of flags and glyph number, then two offsets as words or
            // bytes, then one, two or four scale values of 2 bytes each. Flags 0x0041 give 4 + 4 +
            // 4 = 12 bytes. A wrong step would read later glyph numbers from the middle of a
            // record.
            at += 4 + ((flags & 0x0001) ? 4 : 2);
            if (flags & 0x0008)
                at += 2;
            else if (flags & 0x0040)
                at += 4;
            else if (flags & 0x0080)
                at += 8;
            // This flag says that another part record follows.
            if (!(flags & 0x0020))
                break;
        }
    }
    return keep;
}

QString EmbeddedFont::postScriptName() const
{
    // Looks for name entry 6, the PostScript name, and takes the first readable one. With an empty
    // table the counts read as 0 and the fallback at the end applies.
    const QByteArray &name = m_tables.at("name");
    const int count = be16(name, 2);
    const int strings = be16(name, 4);
    for (int i = 0; i < count; ++i) {
        // Records of 12 bytes follow a 6-byte header. Their string offsets count from the start of
        // the string area, not of the table.
        const qsizetype rec = 6 + 12 * qsizetype(i);
        if (rec + 12 > name.size())
            break;
        const quint16 platform = be16(name, rec), nameId = be16(name, rec + 6);
        const quint16 length = be16(name, rec + 8), offset = be16(name, rec + 10);
        if (nameId != 6 || strings + offset + length > name.size())
            continue;
        const QByteArray bytes = name.mid(strings + offset, length);
        QString s;
        // Platforms 0 and 3 store two bytes per character, high byte first. Names of other
        // platforms are read as single bytes.
        if (platform == 3 || platform == 0) {
            for (qsizetype k = 0; k + 1 < bytes.size(); k += 2)
                s.append(QChar(be16(bytes, k)));
        } else {
            s = QString::fromLatin1(bytes);
        }
        if (!s.isEmpty())
            return s;
    }
    // Builds a name from family and style without spaces, for example "Some Sans" and "Bold"
    // become "SomeSans-Bold".
    QString s = m_raw.familyName() + u'-' + m_raw.styleName();
    s.remove(u' ');
    return s;
}

QByteArray EmbeddedFont::subset(QString *tag) const
{
    // Glyph numbers must survive, because page contents already use them as character codes. Only
    // the tail after the last kept glyph is cut off: if that is glyph 40, the subset has 41
    // glyphs.
    const std::vector<bool> keep = closure();
    int last = 0;
    for (int g = 0; g < m_numGlyphs; ++g)
        if (keep[size_t(g)])
            last = g;
    const int count = last + 1;

    QByteArray glyf, loca;
    for (int g = 0; g < count; ++g) {
        // A dropped glyph adds no data, so its offset equals the next one, which is how "loca"
        // expresses an empty glyph.
        append32(loca, quint32(glyf.size()));
        if (keep[size_t(g)]) {
            glyf.append(glyphData(g));
            while (glyf.size() % 4)
                glyf.append('\0');
        }
    }
    // The closing entry gives the last glyph its length.
    append32(loca, quint32(glyf.size()));

    QByteArray hmtx;
    // The table has full entries of advance and side bearing first, then bare side bearings. The
    // loop runs only when the subset reaches past the full entries, and metrics then equals
    // m_numHMetrics, so the source index starts at 0.
    const int metrics = std::min(m_numHMetrics, count);
    hmtx = m_tables.at("hmtx").left(4 * metrics);
    for (int g = metrics; g < count; ++g)
        append16(hmtx, be16(m_tables.at("hmtx"), 4 * m_numHMetrics + 2 * (g - m_numHMetrics)));

    QByteArray head = m_tables.at("head");
    // The font checksum is defined with this field at zero, so it has to be cleared before any sum
    // is taken.
    put32(head, 8, 0); // checksum adjustment, set below
    // The new "loca" has 4-byte entries whatever the source used, and the header must say so.
    put16(head, 50, 1); // long offsets
    QByteArray hhea = m_tables.at("hhea");
    put16(hhea, 34, quint16(metrics));
    QByteArray maxp = m_tables.at("maxp");
    put16(maxp, 4, quint16(count));

    std::map<std::string, QByteArray> tables {
        { "glyf", glyf }, { "head", head }, { "hhea", hhea },
        { "hmtx", hmtx }, { "loca", loca }, { "maxp", maxp }
    };
    // Glyph instructions can depend on these tables, so they are copied whole when present.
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
    // The directory header describes a binary search over its entries. With ten tables, power is 8
    // and log2 is 3, which gives the fields 128, 3 and 160 - 128 = 32.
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
    // Data begins after the 12-byte header and 16 bytes per directory entry, at byte 172 for ten
    // tables.
    quint32 offset = quint32(12 + 16 * n);
    qsizetype headAt = 0;
    for (const auto &[t, data] : tables) {
        font.append(t.c_str(), 4);
        append32(font, tableChecksum(data));
        append32(font, offset);
        append32(font, quint32(data.size()));
        if (t == "head")
            headAt = offset;
        // The directory records the true length, while the offset moves on by the length rounded
        // up to 4. A table of 54 bytes takes 56.
        offset += quint32((data.size() + 3) & ~3);
    }
    // Must use the same order and padding as the loop above, or the recorded offsets would point
    // to wrong data.
    for (const auto &[t, data] : tables) {
        font.append(data);
        while (font.size() % 4)
            font.append('\0');
    }
    // Covers the whole font, so it comes after the last byte is in place. The constant is the
    // total a complete font must sum to.
    put32(font, headAt + 8, 0xB1B0AFBAu - tableChecksum(font));

    // Subset tag: six capitals from the glyphs kept.
    const QByteArray digest = QCryptographicHash::hash(loca, QCryptographicHash::Md5);
    // Each letter comes from one digest byte modulo 26, so 27 gives B. The same offset table gives
    // the same tag.
    tag->clear();
    for (int i = 0; i < 6; ++i)
        tag->append(QChar(u'A' + uchar(digest[i]) % 26));
    return font;
}

// The output file: objects, their offsets and the cross-reference table.
class PdfFile
{
public:
    explicit PdfFile(const QString &fileName)
        : m_file(fileName)
    { }

    void open()
    {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail();
        // Set only after a successful open, so that the destructor does not delete a file this
        // object could not open.
        m_opened = true;
        // The comment line of bytes above 127 tells transfer programs that the file is binary.
        m_buf.s = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    }

    int reserve()
    {
        // Hands out a number before the object exists, which is what lets objects refer forward.
        // Each reserved number needs a begin() before finish(), which prints the stored offsets as
        // they are.
        m_offsets.push_back(-1);
        return int(m_offsets.size());
    }

    Out &begin(int id)
    {
        // The offset is what has gone to disk plus what still waits in the buffer. Numbers start
        // at 1 and the vector at 0.
        m_offsets[size_t(id - 1)] = m_written + qint64(m_buf.s.size());
        m_buf.raw(std::to_string(id)).raw(" 0 obj\n");
        return m_buf;
    }
    void end()
    {
        m_buf.raw("\nendobj\n");
        // Writes out in portions of about 1 MiB, so memory use does not grow with the document.
        // This happens between objects, so a buffer returned by begin() is not emptied while its
        // object is being filled.
        if (m_buf.s.size() > (1 << 20))
            flush();
    }
    int object(const std::string &body)
    {
        const int id = reserve();
        begin(id).raw(body);
        end();
        return id;
    }
    // A stream object; compressed unless told otherwise.
    int stream(const std::string &dict, const QByteArray &data, bool compress = true, int id = 0)
    {
        // Without an id the stream gets a new number. Passing one fills in an object that was
        // reserved and referred to earlier.
        if (!id)
            id = reserve();
        Out &o = begin(id);
        QByteArray body = data;
        if (compress) {
            body = qCompress(data, 6).mid(4); // zlib stream without Qt's length prefix
            o.raw("<< /Filter /FlateDecode ");
        } else {
            o.raw("<< ");
        }
        // The length must be that of the body as stored, after compression. Entries in dict are
        // added to the same dictionary.
        o.raw("/Length ").integer(body.size()).raw(dict).raw(" >>\nstream\n");
        m_buf.s.append(body.constData(), size_t(body.size()));
        m_buf.raw("\nendstream");
        end();
        return id;
    }

    void finish(int catalog, int info)
    {
        // Has to be taken before the table's own text is appended, since startxref points to the
        // word "xref".
        const qint64 xref = m_written + qint64(m_buf.s.size());
        // The count is one more than the number of objects, because entry 0 heads the list of free
        // objects.
        m_buf.raw("xref\n0 ").integer(qint64(m_offsets.size()) + 1).raw("\n0000000000 65535 f \n");
        char line[24];
        for (qint64 off : m_offsets) {
            // Readers find entries by position, so each one must be exactly 20 bytes, including
            // the space before the line end.
            std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(off));
            m_buf.raw(line);
        }
        // Both halves of the file identifier are the same because the file is newly created, not
        // an update of an earlier one.
        const QByteArray id
            = QCryptographicHash::hash(QByteArray::number(QDateTime::currentMSecsSinceEpoch())
                                           + m_file.fileName().toUtf8(),
                                       QCryptographicHash::Md5)
                  .toHex()
                  .toUpper();
        m_buf.raw("trailer\n<< /Size ")
            .integer(qint64(m_offsets.size()) + 1)
            .raw("/Root ")
            .integer(catalog)
            .raw("0 R /Info ")
            .integer(info)
            .raw("0 R /ID [<")
            .raw(id.toStdString())
            .raw("> <")
            .raw(id.toStdString())
            .raw(">] >>\nstartxref\n")
            .raw(std::to_string(xref))
            .raw("\n%%EOF\n");
        flush();
        // A full disk may show up only when data is flushed or the file closed, so both are
        // tested. Only then is m_done set, and an exception before that makes the destructor
        // remove the file.
        if (!m_file.flush())
            fail();
        m_file.close();
        if (m_file.error() != QFileDevice::NoError)
            fail();
        m_done = true;
    }

    Out &out() { return m_buf; }

    [[noreturn]] void fail()
    {
        throw ReportError(QStringLiteral("The file \"%1\" cannot be written.")
                              .arg(QDir::toNativeSeparators(m_file.fileName())));
    }

    ~PdfFile()
    {
        // Runs as the exception unwinds, so a failure while pages are being fetched or drawn also
        // cleans up.
        if (m_opened && !m_done) {
            m_file.close();
            // No half-written file is left behind (devices such as /dev/full stay).
            if (QFileInfo(m_file.fileName()).isFile())
                QFile::remove(m_file.fileName());
        }
    }

private:
    void flush()
    {
        if (m_buf.s.empty())
            return;
        // A short write counts as a failure too.
        if (m_file.write(m_buf.s.data(), qint64(m_buf.s.size())) != qint64(m_buf.s.size()))
            fail();
        // Must grow by exactly what is cleared from the buffer, or later object offsets would be
        // wrong.
        m_written += qint64(m_buf.s.size());
        m_buf.s.clear();
    }

    QFile m_file;
    Out m_buf;
    std::vector<qint64> m_offsets;
    qint64 m_written = 0;
    bool m_opened = false, m_done = false;
};

void EmbeddedFont::writeObjects(PdfFile &pdf) const
{
    QString tag;
    // Writes the font from the inside out: program, descriptor, CID font, ToUnicode map, then the
    // Type 0 font that refers to them. Called once drawing is finished, since glyphs used later
    // would be missing from the subset.
    const QByteArray program = subset(&tag);
    const std::string name = tag.toStdString() + "+" + pdfName(postScriptName());
    // Converts font units to the thousandths of an em that PDF uses. With 2048 units per em, an
    // advance of 1024 becomes 500.
    const double k = 1000.0 / m_unitsPerEm;
    const QByteArray &head = m_tables.at("head");
    const QByteArray &hhea = m_tables.at("hhea");
    const QByteArray &post = m_tables.at("post");
    const QByteArray &os2 = m_tables.at("OS/2");
    // The angle is signed 16.16 fixed point. The cast keeps the sign: 0xFFF40000 gives -12
    // degrees.
    const double italicAngle = post.size() >= 8 ? qint32(be32(post, 4)) / 65536.0 : 0.0;
    const bool fixedPitch = post.size() >= 16 && be32(post, 12) != 0;
    const double ascent = sbe16(hhea, 4) * k, descent = sbe16(hhea, 6) * k;
    // The capital height is read only if the "OS/2" table is version 2 or later and long enough to
    // hold it. Otherwise the ascent stands in.
    const double capHeight = os2.size() >= 90 && be16(os2, 0) >= 2 ? sbe16(os2, 88) * k : ascent;

    // Length1 is the size of the font program before compression.
    const int fileId = pdf.stream(" /Length1 " + std::to_string(program.size()), program);

    // In Flags, 4 marks a symbolic font, 1 a fixed-pitch one and 64 an italic one.
    Out d;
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
    Out w;
    // Each run is its first glyph number followed by a list of widths. Used glyphs 0, 3 and 4
    // could give "[0 [500 ] 3 [600 610 ] ]".
    w.raw("[");
    for (int g = 0; g < m_numGlyphs;) {
        if (!m_used[size_t(g)]) {
            ++g;
            continue;
        }
        w.integer(g).raw("[");
        // Continues with the outer loop's counter, which has no step of its own, so the search
        // resumes right after the run.
        for (; g < m_numGlyphs && m_used[size_t(g)]; ++g)
            w.num(advance(quint16(g)) * k);
        w.raw("] ");
    }
    w.raw("]");
    Out cid;
    // Identity-H and the identity glyph map together make the two-byte codes in page text plain
    // glyph numbers. DW, the width of glyph 0, applies to glyphs not listed in W.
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
    Out map;
    map.raw("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
            "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
            "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
    // Glyphs without known text are left out, as are parts of composites, which were never drawn
    // themselves.
    std::vector<int> mapped;
    for (int g = 1; g < m_numGlyphs; ++g)
        if (m_used[size_t(g)] && !m_text[size_t(g)].isEmpty())
            mapped.push_back(g);
    // A bfchar block may hold at most 100 entries, so 250 glyphs are written as blocks of 100, 100
    // and 50.
    for (size_t i = 0; i < mapped.size(); i += 100) {
        const size_t n = std::min<size_t>(100, mapped.size() - i);
        map.integer(qint64(n)).raw("beginbfchar\n");
        for (size_t j = i; j < i + n; ++j) {
            map.raw("<").hex4(quint16(mapped[j])).raw("> <");
            for (QChar c : m_text[size_t(mapped[j])])
                map.hex4(c.unicode());
            map.raw(">\n");
        }
        map.raw("endbfchar\n");
    }
    map.raw("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
    const int toUnicodeId = pdf.stream("", QByteArray::fromStdString(map.s));

    Out type0;
    type0.raw("<< /Type /Font /Subtype /Type0 /BaseFont /")
        .raw(name)
        .raw(" /Encoding /Identity-H /DescendantFonts [")
        .integer(cidId)
        .raw("0 R] /ToUnicode ")
        .integer(toUnicodeId)
        .raw("0 R >>");
    // Uses the number reserved when the font was first drawn with, which the resource dictionary
    // already names.
    pdf.begin(objectId).raw(type0.s);
    pdf.end();
}

// Produces one file: prepare() must succeed before write(), because drawText() looks up its fonts
// in the list prepare() fills. The colour, width and font members mirror what the current page's
// stream has set, so repeated settings can be skipped.
class Writer
{
public:
    Writer(PageSource &pages, const QString &fileName)
        : m_pages(pages)
        , m_pdf(fileName)
    { }

    bool prepare()
    {
        // Nothing is opened here, so returning false leaves the disk untouched. The fonts are
        // added in the order of the source's list, as items refer to them by index.
        for (const FontSpec &spec : m_pages.fonts()) {
            EmbeddedFont *f = fontFor(QRawFont::fromFont(unhintedFont(spec, 100)));
            if (!f)
                return false;
            m_specFonts.push_back(f);
        }
        return true;
    }

    void write(int first, int last)
    {
        m_pdf.open();
        // Page objects name their parent and resources, so these numbers must exist before the
        // first page is written.
        const int catalogId = m_pdf.reserve();
        const int pagesId = m_pdf.reserve();
        m_resourcesId = m_pdf.reserve();
        std::vector<int> pageIds;
        // Page numbers count from 1 and include both ends, while the source counts from 0.
        for (int i = first; i <= last; ++i) {
            const auto page = m_pages.page(i - 1);
            // The bytes returned by content() belong to a buffer that the next page reuses, so
            // they are written at once.
            const int contentId = m_pdf.stream("", content(*page));
            Out o;
            o.raw("<< /Type /Page /Parent ")
                .integer(pagesId)
                .raw("0 R /MediaBox [0 0 ")
                .num(page->width * kPtPerUm)
                .num(page->height * kPtPerUm)
                .raw("] /Resources ")
                .integer(m_resourcesId)
                .raw("0 R /Contents ")
                .integer(contentId)
                .raw("0 R >>");
            pageIds.push_back(m_pdf.object(o.s));
        }

        Out res;
        // The pages share one resource dictionary. It can be written only now, when it is known
        // which fonts and images they used.
        res.raw("<< /ProcSet [/PDF /Text /ImageB /ImageC] /Font << ");
        for (const auto &f : m_fonts)
            if (f->objectId)
                res.raw("/").raw(f->resource).raw(" ").integer(f->objectId).raw("0 R ");
        res.raw(">> /XObject << ");
        for (const auto &[index, id] : m_imageIds)
            res.raw("/Im").raw(std::to_string(index)).raw(" ").integer(id).raw("0 R ");
        res.raw(">> >>");
        m_pdf.begin(m_resourcesId).raw(res.s);
        m_pdf.end();
        for (const auto &f : m_fonts)
            if (f->objectId)
                f->writeObjects(m_pdf);
        for (const auto &[index, id] : m_imageIds)
            writeImage(m_pages.images().at(index), id);

        Out kids;
        kids.raw("<< /Type /Pages /Kids [");
        for (int id : pageIds)
            kids.integer(id).raw("0 R ");
        kids.raw("] /Count ").integer(qint64(pageIds.size())).raw(">>");
        m_pdf.begin(pagesId).raw(kids.s);
        m_pdf.end();
        Out cat;
        cat.raw("<< /Type /Catalog /Pages ").integer(pagesId).raw("0 R >>");
        m_pdf.begin(catalogId).raw(cat.s);
        m_pdf.end();
        const QString now
            = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
        Out info;
        info.raw("<< /Title ")
            .raw(pdfTextString(m_pages.documentName()))
            .raw(" /Creator (Korva) /Producer (Korva report engine) /CreationDate (D:")
            .raw(now.toStdString())
            .raw("Z) >>");
        const int infoId = m_pdf.object(info.s);
        m_pdf.finish(catalogId, infoId);
    }

private:
    EmbeddedFont *fontFor(const QRawFont &raw)
    {
        if (!raw.isValid())
            return nullptr;
        // The size is not part of the key, so one embedded font serves different point sizes.
        const QString key = raw.familyName() + u'|' + raw.styleName() + u'|'
            + QString::number(raw.weight()) + u'|' + QString::number(int(raw.style()));
        auto it = m_fontByKey.find(key);
        if (it != m_fontByKey.end())
            return it.value();
        auto f = EmbeddedFont::load(raw);
        EmbeddedFont *p = f.get();
        if (p) {
            p->resource = "F" + std::to_string(m_fonts.size() + 1);
            // The vector holds owning pointers, so the raw pointers handed out stay valid when it
            // grows.
            m_fonts.push_back(std::move(f));
        }
        // A null result is stored as well, so a font that cannot be embedded is not loaded again.
        m_fontByKey.insert(key, p);
        return p;
    }

    void useFont(EmbeddedFont *f)
    {
        if (!f->objectId)
            f->objectId = m_pdf.reserve();
    }

    // Only scales, so it serves for widths and heights too.
    double X(qint32 um) const { return um * kPtPerUm; }
    // Report pages measure down from the top, PDF up from the bottom. On an A4 page 841.89 points
    // high, an item 25400 micrometres down is at 769.89.
    double Y(qint32 um) const { return m_pageHeight - um * kPtPerUm; }

    void setFill(Out &o, QRgb c)
    {
        if (m_fillSet && m_fill == c)
            return;
        o.color(c, "rg");
        m_fill = c;
        m_fillSet = true;
    }
    void setStroke(Out &o, QRgb c, double width)
    {
        if (!m_strokeSet || m_stroke != c)
            o.color(c, "RG");
        if (!m_strokeSet || m_lineWidth != width)
            o.num(width).raw("w\n");
        m_stroke = c;
        m_lineWidth = width;
        m_strokeSet = true;
    }
    void beginText(Out &o)
    {
        if (!m_inText) {
            o.raw("BT\n");
            m_inText = true;
            // Forgetting the font makes the next setFont() write it again, so each text object
            // names its own font.
            m_textFont = nullptr;
        }
    }
    void endText(Out &o)
    {
        // Paths and images may not be drawn inside a text object, so code that draws them calls
        // this first.
        if (m_inText) {
            o.raw("ET\n");
            m_inText = false;
        }
    }
    void setFont(Out &o, EmbeddedFont *f, double size)
    {
        if (m_textFont == f && m_textSize == size)
            return;
        // Reserves the font's number before its name appears in the page, so that the resource
        // dictionary will list it.
        useFont(f);
        o.raw("/").raw(f->resource).raw(" ").num(size).raw("Tf\n");
        m_textFont = f;
        m_textSize = size;
    }

    // A text run in the document font, glyph by glyph from its character
    // map; false when the font lacks a character.
    bool plainGlyphs(EmbeddedFont *f, const QString &text, std::vector<quint16> &glyphs)
    {
        glyphs.clear();
        for (QChar c : text) {
            // Characters outside the BMP are not in the character map and go the shaped way. On
            // false, the list may be partly filled and must not be used.
            if (c.isSurrogate())
                return false;
            const quint16 g = f->glyph(c.unicode());
            if (g == 0)
                return false;
            glyphs.push_back(g);
        }
        return true;
    }

    void drawText(Out &o, const PageItem &it, const Page &page)
    {
        const QString &text = page.texts.at(it.ref);
        // Zero alpha means no background. Any other alpha is painted opaque.
        if (it.fill & 0xff000000u) {
            endText(o);
            setFill(o, it.fill);
            // The operator takes the lower left corner, which is the item's bottom edge, hence y +
            // h.
            o.num(X(it.x)).num(Y(it.y + it.h)).num(X(it.w)).num(X(it.h)).raw("re f\n");
        }
        if (text.isEmpty() || !(it.color & 0xff000000u))
            return;
        qint32 x = it.x;
        switch (it.flags & PageItem::AlignMask) {
        case PageItem::AlignRight:
            // For a box 50000 wide and text 30000 wide, right alignment moves the start by 20000
            // and centring by 10000. Text wider than the box gives a negative shift and sticks out
            // on the left.
            x += it.w - it.textWidth;
            break;
        case PageItem::AlignCenter:
            x += (it.w - it.textWidth) / 2;
            break;
        default:
            break;
        }
        const FontSpec &spec = m_pages.fonts().at(it.font);
        EmbeddedFont *f = m_specFonts[it.font];
        const double size = spec.size;
        const double left = X(x);
        // Items are placed by their top edge but PDF text by its baseline, which lies one ascent
        // lower: 9 points for size 10 and an ascent of 0.9.
        const double baseline = Y(it.y) - f->ascent() * size;
        // Colours may change inside a text object, so an open one can stay open here.
        setFill(o, it.color);
        if (plainGlyphs(f, text, m_glyphs)) {
            beginText(o);
            setFont(o, f, size);
            // The matrix sets an absolute position, independent of earlier text. The whole text
            // goes into one string and is spaced by the widths stored with the font.
            o.raw("1 0 0 1 ").num(left).num(baseline).raw("Tm <");
            for (qsizetype i = 0; i < text.size(); ++i) {
                f->use(m_glyphs[size_t(i)], text[i]);
                o.hex4(m_glyphs[size_t(i)]);
            }
            o.raw("> Tj\n");
        } else {
            shapedText(o, spec, text, left, baseline);
        }
        if (spec.underline || spec.strikeOut) {
            double width = it.textWidth * kPtPerUm;
            // The lines are paths, not text.
            endText(o);
            const double t = f->lineThickness() * size;
            setStroke(o, it.color, t);
            if (spec.underline) {
                // The position counts downward from the baseline, so it is subtracted from a
                // coordinate that counts upward.
                const double y = baseline - f->underlinePosition() * size;
                o.num(left).num(y).raw("m ").num(left + width).num(y).raw("l S\n");
            }
            if (spec.strikeOut) {
                const double y = baseline + f->xHeight() * size / 2;
                o.num(left).num(y).raw("m ").num(left + width).num(y).raw("l S\n");
            }
        }
    }

    // Text with characters the document font lacks: shaped with font
    // fallback; glyphs of TrueType fonts are embedded, others drawn as outlines.
    void shapedText(Out &o, const FontSpec &spec, const QString &text, double left, double baseline)
    {
        constexpr double kPixels = 100.0; // layout size; positions scale to the point size
        QTextLayout layout(text, unhintedFont(spec, int(kPixels)));
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        if (!line.isValid())
            return;
        // For 12-point text the factor is 0.12, turning layout pixels into points.
        const double scale = spec.size / kPixels;
        const double lineAscent = line.ascent();
        for (const QGlyphRun &run : layout.glyphRuns()) {
            QRawFont raw = run.rawFont();
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            EmbeddedFont *f = fontFor(raw);
            if (f) {
                // Characters for the ToUnicode map, where one maps to one glyph.
                QHash<quint32, QString> chars;
                // Asks the font for each character by itself, taking surrogate pairs together.
                // Glyphs that exist only through shaping, such as ligatures, are not found this
                // way and get an empty text. The first character for a glyph wins.
                for (qsizetype i = 0; i < text.size(); ++i) {
                    const int n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
                    const QString ch = text.mid(i, n);
                    const QList<quint32> g = raw.glyphIndexesForString(ch);
                    if (g.size() == 1 && !chars.contains(g[0]))
                        chars.insert(g[0], ch);
                    i += n - 1;
                }
                beginText(o);
                setFont(o, f, spec.size);
                for (qsizetype i = 0; i < glyphs.size(); ++i) {
                    const quint16 g = quint16(glyphs[i]);
                    f->use(g, chars.value(glyphs[i]));
                    // Shaping may move glyphs in ways their widths do not show, so each one gets
                    // its own position. Layout positions count down from the top of the line;
                    // subtracting the line's ascent makes them relative to the baseline.
                    o.raw("1 0 0 1 ")
                        .num(left + positions[i].x() * scale)
                        .num(baseline - (positions[i].y() - lineAscent) * scale)
                        .raw("Tm <")
                        .hex4(g)
                        .raw("> Tj\n");
                }
            } else {
                endText(o);
                // Brings the outlines to the same pixel scale as the positions.
                raw.setPixelSize(kPixels);
                for (qsizetype i = 0; i < glyphs.size(); ++i) {
                    const QPainterPath path = raw.pathForGlyph(glyphs[i]);
                    const double ox = left + positions[i].x() * scale;
                    const double oy = baseline - (positions[i].y() - lineAscent) * scale;
                    for (int e = 0; e < path.elementCount(); ++e) {
                        const QPainterPath::Element el = path.elementAt(e);
                        const double px = ox + el.x * scale, py = oy - el.y * scale;
                        if (el.isMoveTo()) {
                            o.num(px).num(py).raw("m ");
                        } else if (el.isLineTo()) {
                            o.num(px).num(py).raw("l ");
                        } else if (el.isCurveTo() && e + 2 < path.elementCount()) {
                            // A curve takes three path elements: this one is the first control
                            // point, the next two are the second control point and the end. They
                            // are consumed here and skipped below.
                            const auto c2 = path.elementAt(e + 1), end = path.elementAt(e + 2);
                            o.num(px)
                                .num(py)
                                .num(ox + c2.x * scale)
                                .num(oy - c2.y * scale)
                                .num(ox + end.x * scale)
                                .num(oy - end.y * scale)
                                .raw("c ");
                            e += 2;
                        }
                    }
                    // Glyphs without an outline, such as spaces, must not leave a paint operator
                    // with no path.
                    if (path.elementCount())
                        o.raw("f\n");
                }
            }
        }
    }

    void drawEllipse(Out &o, double x, double y, double w, double h)
    {
        // Control point distance at which a Bezier curve closely follows a quarter circle. The
        // four curves run from the rightmost point over top, left and bottom. For a box of 20 by
        // 10 at the origin they meet at (20,5), (10,10), (0,5) and (10,0). Painting is left to the
        // caller.
        constexpr double k = 0.5522847498;
        const double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
        o.num(cx + rx).num(cy).raw("m ");
        o.num(cx + rx)
            .num(cy + ry * k)
            .num(cx + rx * k)
            .num(cy + ry)
            .num(cx)
            .num(cy + ry)
            .raw("c ");
        o.num(cx - rx * k)
            .num(cy + ry)
            .num(cx - rx)
            .num(cy + ry * k)
            .num(cx - rx)
            .num(cy)
            .raw("c ");
        o.num(cx - rx)
            .num(cy - ry * k)
            .num(cx - rx * k)
            .num(cy - ry)
            .num(cx)
            .num(cy - ry)
            .raw("c ");
        o.num(cx + rx * k)
            .num(cy - ry)
            .num(cx + rx)
            .num(cy - ry * k)
            .num(cx + rx)
            .num(cy)
            .raw("c ");
    }

    QByteArray content(const Page &page)
    {
        m_pageHeight = page.height * kPtPerUm;
        // Each page starts with the default graphics state, so nothing remembered from the
        // previous page may be relied on.
        m_inText = m_fillSet = m_strokeSet = false;
        m_textFont = nullptr;
        Out &o = m_content;
        o.s.clear();
        for (const PageItem &it : page.items) {
            switch (it.kind) {
            case PageItem::Text:
                drawText(o, it, page);
                break;
            case PageItem::Line:
                endText(o);
                if (!(it.color & 0xff000000u))
                    break;
                // Negative widths are raised to 0, which PDF draws as the thinnest line the device
                // can show.
                setStroke(o, it.color, std::max(0.0, it.penWidth * kPtPerUm));
                o.num(X(it.x))
                    .num(Y(it.y))
                    .raw("m ")
                    .num(X(it.x + it.w))
                    .num(Y(it.y + it.h))
                    .raw("l S\n");
                break;
            case PageItem::Rect:
            case PageItem::Ellipse: {
                endText(o);
                const bool fill = it.fill & 0xff000000u, stroke = it.color & 0xff000000u;
                if (!fill && !stroke)
                    break;
                // Colour and width are set before the path is built, because such operators are
                // not allowed between a path and its paint operator.
                if (fill)
                    setFill(o, it.fill);
                if (stroke)
                    setStroke(o, it.color, it.penWidth * kPtPerUm);
                const double x = X(it.x), y = Y(it.y + it.h), w = X(it.w), h = X(it.h);
                if (it.kind == PageItem::Rect)
                    o.num(x).num(y).num(w).num(h).raw("re ");
                else
                    drawEllipse(o, x, y, w, h);
                // B fills and strokes, f only fills and S only strokes. The case with neither has
                // already left the switch.
                o.raw(fill && stroke ? "B\n" : fill ? "f\n" : "S\n");
                break;
            }
            case PageItem::Image:
                endText(o);
                // An item with an invalid index or an empty image is skipped before a number is
                // reserved, so no object stays unwritten.
                if (it.ref < 0 || it.ref >= m_pages.images().size()
                    || m_pages.images().at(it.ref).isNull())
                    break;
                // An image that appears several times is stored once and referred to by number.
                if (!m_imageIds.count(it.ref))
                    m_imageIds[it.ref] = m_pdf.reserve();
                // An image fills a unit square, which the matrix stretches to the item's box. The
                // q and Q pair undoes the matrix for later items, and the remembered colours stay
                // correct as none are set in between.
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
        endText(o);
        // Wraps the buffer without copying, so the result is valid only until m_content changes.
        return QByteArray::fromRawData(o.s.data(), qsizetype(o.s.size()));
    }

    void writeImage(const QImage &source, int id)
    {
        const bool alpha = source.hasAlphaChannel();
        const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
        QByteArray pixels;
        pixels.reserve(qsizetype(rgb.width()) * rgb.height() * 3);
        // Image rows are padded to a multiple of 4 bytes, so they are copied one by one without
        // the padding: a row 5 pixels wide gives 15 of its 16 bytes.
        for (int y = 0; y < rgb.height(); ++y)
            pixels.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 3);
        std::string dict = " /Type /XObject /Subtype /Image /Width " + std::to_string(rgb.width())
            + " /Height " + std::to_string(rgb.height())
            + " /ColorSpace /DeviceRGB /BitsPerComponent 8";
        // Transparency becomes a separate grey image, the soft mask. It is written first, because
        // its number goes into this image's dictionary and objects cannot be nested.
        if (alpha) {
            const QImage a = source.convertToFormat(QImage::Format_Alpha8);
            QByteArray mask;
            for (int y = 0; y < a.height(); ++y)
                mask.append(reinterpret_cast<const char *>(a.constScanLine(y)), a.width());
            const int maskId = m_pdf.stream(
                " /Type /XObject /Subtype /Image /Width " + std::to_string(a.width()) + " /Height "
                    + std::to_string(a.height()) + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                mask);
            dict += " /SMask " + std::to_string(maskId) + " 0 R";
        }
        m_pdf.stream(dict, pixels, true, id);
    }

    PageSource &m_pages;
    PdfFile m_pdf;
    std::vector<std::unique_ptr<EmbeddedFont>> m_fonts;
    // Does not own its fonts. A null value marks a font that cannot be embedded.
    QHash<QString, EmbeddedFont *> m_fontByKey;
    std::vector<EmbeddedFont *> m_specFonts;
    // Maps an image's index in the source to its object number.
    std::map<int, int> m_imageIds;
    int m_resourcesId = 0;

    Out m_content;
    std::vector<quint16> m_glyphs;
    double m_pageHeight = 0;
    bool m_inText = false, m_fillSet = false, m_strokeSet = false;
    // Meaningful only while the matching set flag above is true.
    QRgb m_fill = 0, m_stroke = 0;
    double m_lineWidth = -1;
    EmbeddedFont *m_textFont = nullptr;
    double m_textSize = 0;
};

} // namespace

bool writePdfDirect(PageSource &pages, const QString &fileName, int first, int last)
{
    // False means that a document font cannot be embedded and no file was touched, so the caller
    // can still use another way of output. Write errors are not reported through the result but
    // thrown as ReportError.
    Writer writer(pages, fileName);
    if (!writer.prepare())
        return false;
    writer.write(first, last);
    return true;
}

} // namespace korva::report
