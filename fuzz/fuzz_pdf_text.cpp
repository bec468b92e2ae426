// The engine's PDF writer and its TrueType subsetter on texts of any Unicode:
// code units straight from the input (lone surrogates, controls, private use,
// marks, characters no font has), in fonts chosen by the input bits, with any
// alignment, wrapping and clipping, on one page. Writing must never crash or
// fail; the file goes to /dev/null (written in place, as a device).

#include "report/PageList.h"
#include "report/PdfWriter.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace korva::report;

namespace {

class FuzzPages : public PageSource
{
public:
    int pageCount() const override { return 1; }
    std::shared_ptr<const Page> page(int) override { return m_page; }
    const QList<FontSpec> &fonts() const override { return m_fonts; }
    const QList<QImage> &images() const override { return m_images; }
    QString documentName() const override { return m_name; }

    std::shared_ptr<Page> m_page = std::make_shared<Page>();
    QList<FontSpec> m_fonts;
    QList<QImage> m_images;
    QString m_name;
};

const char *const kFamilies[]
    = { "Arial",       "Liberation Sans", "Liberation Mono", "Liberation Serif",
        "DejaVu Sans", "Courier New" };

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

// Input: a header byte per font (family, bold, italic, underline), then
// items: a flags byte, a length byte and that many UTF-16 code units.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    FuzzPages pages;
    const int fontCount = 1 + data[0] % 3;
    size_t at = 1;
    for (int i = 0; i < fontCount && at < size; ++i, ++at) {
        FontSpec f;
        f.family = QString::fromLatin1(kFamilies[data[at] % std::size(kFamilies)]);
        f.bold = data[at] & 0x10;
        f.italic = data[at] & 0x20;
        f.underline = data[at] & 0x40;
        f.strikeOut = data[at] & 0x80;
        f.size = 4 + (data[at] >> 3 & 7) * 3;
        pages.m_fonts.append(f);
    }
    Page &page = *pages.m_page;
    page.number = 1;
    page.width = 210000;
    page.height = 297000;
    int y = 5000;
    while (at + 2 <= size && page.items.size() < 64) {
        const uint8_t flags = data[at];
        const size_t units = std::min<size_t>(data[at + 1], (size - at - 2) / 2);
        at += 2;
        QString text(qsizetype(units), Qt::Uninitialized);
        for (size_t k = 0; k < units; ++k)
            text[qsizetype(k)] = QChar(char16_t(data[at + 2 * k] | data[at + 2 * k + 1] << 8));
        at += 2 * units;
        PageItem item;
        item.kind = PageItem::Text;
        item.flags = flags & (PageItem::AlignMask | PageItem::WordWrap | PageItem::Clip);
        item.font = quint16(flags >> 4) % quint16(pages.m_fonts.size());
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
    pages.m_name = page.texts.value(0);
    try {
        writePdfDirect(pages, QStringLiteral("/dev/null"), 1, 1, 1);
    } catch (const ReportError &e) {
        std::fprintf(stderr, "the PDF writer refused: %s\n", e.what());
        std::abort();
    }
    return 0;
}
