// The engine's PDF page encoder and its TrueType subsetter on texts of any
// Unicode: code units straight from the input (lone surrogates, controls,
// private use, marks, characters no font has), in report fonts chosen by the
// input, with any alignment, wrapping and clipping, on one page. Encoding and
// writing the font subsets must never crash or fail.

#include "engine/PageList.h"
#include "engine/PdfPage.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace korva::report;

namespace {

const char *const kFamilies[]
    = { "Arial",       "Liberation Sans", "Liberation Mono", "Liberation Serif",
        "DejaVu Sans", "Courier New" };

// The report fonts, loaded once (loading is the slow part): each family
// plain, bold, italic and bold italic, at sizes from the input.
QList<FontSpec> *specs = nullptr;
PdfFontSet *fonts = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    specs = new QList<FontSpec>;
    for (const char *family : kFamilies)
        for (int style = 0; style < 4; ++style) {
            FontSpec f;
            f.family = QString::fromLatin1(family);
            f.bold = style & 1;
            f.italic = style & 2;
            specs->append(f);
        }
    fonts = new PdfFontSet;
    if (!fonts->loadReportFonts(*specs)) {
        std::fprintf(stderr, "a report font has no TrueType outlines\n");
        std::abort();
    }
    return 0;
}

// Input: items of a flags byte, a font byte, a length byte and that many
// UTF-16 code units. The page's content stream is encoded (with font
// fallback for what the report fonts lack), then every font it used is
// written as a subset into a PDF file on /dev/null (a device: in place).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QList<FontSpec> used = *specs;
    Page page;
    page.number = 1;
    page.width = 210000;
    page.height = 297000;
    int y = 5000;
    size_t at = 0;
    while (at + 3 <= size && page.items.size() < 64) {
        const uint8_t flags = data[at], font = data[at + 1];
        const size_t units = std::min<size_t>(data[at + 2], (size - at - 3) / 2);
        at += 3;
        QString text(qsizetype(units), Qt::Uninitialized);
        for (size_t k = 0; k < units; ++k)
            text[qsizetype(k)] = QChar(char16_t(data[at + 2 * k] | data[at + 2 * k + 1] << 8));
        at += 2 * units;
        PageItem item;
        item.kind = PageItem::Text;
        item.flags = flags & (PageItem::AlignMask | PageItem::WordWrap | PageItem::Clip);
        item.font = quint16(font % used.size());
        used[item.font].size = 4 + (font >> 5) * 3;
        used[item.font].underline = flags & 0x10;
        used[item.font].strikeOut = flags & 0x20;
        item.x = 5000 + (flags >> 6) * 20000;
        item.y = y;
        item.w = (flags & 0x80) ? 2000 : 150000;
        item.h = (flags & 0x40) ? 1000 : 8000;
        item.color = 0xff000000;
        item.textWidth = item.w;
        item.ref = int(page.texts.size());
        page.texts.append(text);
        page.items.push_back(item);
        y = (y + 9000) % 290000;
    }
    try {
        static const QList<QImage> noImages;
        PdfPageEncoder encoder(*fonts, used, &noImages);
        std::string stream;
        std::vector<int> shown;
        if (!encoder.encode(page, stream, shown)) {
            std::fprintf(stderr, "the writer's own encoder refused to shape\n");
            std::abort();
        }
        PdfFile pdf(QStringLiteral("/dev/null"));
        pdf.open();
        const std::vector<GlyphUse> &uses = encoder.uses();
        for (size_t f = 0; f < uses.size(); ++f)
            if (uses[f].referenced)
                fonts->font(int(f)).writeObjects(pdf, pdf.reserve(), uses[f]);
        pdf.object("<< /Type /Catalog >>");
        pdf.finish(1, 1);
    } catch (const ReportError &e) {
        std::fprintf(stderr, "the PDF writer refused: %s\n", e.what());
        std::abort();
    }
    return 0;
}
