// The spreadsheet writer on a sequence of operations decoded from the input:
// sheets with any names, texts of any UTF-16 (lone surrogates, controls,
// over-long), numbers of any bit pattern, dates and day counts out of range,
// number formats, widths, frozen rows and filters at any row and column. Every
// operation either works or throws SheetError; the workbook then closes into
// a file (or refuses with SheetError), and nothing else may happen.

#include "sheet/SheetError.h"
#include "sheet/SheetWriter.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using korva::sheet::SheetError;
using korva::sheet::SheetWriter;

namespace {

QTemporaryDir *folder = nullptr;

class Reader
{
public:
    Reader(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    { }
    bool atEnd() const { return m_at >= m_size; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // Mostly small, now and then near or past the sheet's limits.
    int index(int limit)
    {
        const uint8_t b = byte();
        if (b < 0xf0)
            return b % 40;
        return limit - 2 + (b & 7) - (b & 8 ? 0x7fffffff / 2 : 0);
    }
    double number()
    {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = bits << 8 | byte();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    QString text()
    {
        int units = byte();
        if (units == 0xff)
            units = 40000; // past a cell's limit
        QString s;
        for (int i = 0; i < units && !atEnd(); ++i)
            s.append(QChar(char16_t(byte() | byte() << 8)));
        if (units == 40000)
            s = s.leftJustified(units, QChar(0x1F600 >> 10 | 0xD800));
        return s;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    folder = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader in(data, size);
    const QString path = folder->filePath(QStringLiteral("fuzz.xlsx"));
    SheetWriter out;
    try {
        out.open(path);
        int row = 0;
        std::vector<int> formats { SheetWriter::NoFormat };
        for (int op = 0; !in.atEnd() && op < 200; ++op) {
            const uint8_t code = in.byte();
            try {
                switch (code % 11) {
                case 0:
                    out.addSheet(in.text());
                    row = 0;
                    break;
                case 1:
                    out.writeText(row, in.index(SheetWriter::MaxColumns), in.text(),
                                  formats[in.byte() % formats.size()]);
                    break;
                case 2:
                    out.writeNumber(row, in.index(SheetWriter::MaxColumns), in.number(),
                                    formats[in.byte() % formats.size()]);
                    break;
                case 3:
                    out.writeDate(row, in.index(SheetWriter::MaxColumns),
                                  QDate::fromJulianDay(qint64(in.index(1 << 30)) * 977));
                    break;
                case 4:
                    out.writeDateTime(
                        row, in.index(SheetWriter::MaxColumns),
                        QDateTime(
                            QDate(1800 + in.byte() * 40, 1 + in.byte() % 12, 1 + in.byte() % 31),
                            QTime::fromMSecsSinceStartOfDay(int(in.byte() * 337500))));
                    break;
                case 5:
                    out.writeDayCount(row, in.index(SheetWriter::MaxColumns), in.number());
                    break;
                case 6:
                    formats.push_back(out.addFormat(in.text(), in.byte() & 1));
                    break;
                case 7:
                    out.setColumnWidth(in.index(SheetWriter::MaxColumns), in.number());
                    break;
                case 8:
                    out.freezeRows(in.index(SheetWriter::MaxRows));
                    break;
                case 9:
                    out.setAutoFilter(
                        in.index(SheetWriter::MaxRows), in.index(SheetWriter::MaxColumns),
                        in.index(SheetWriter::MaxRows), in.index(SheetWriter::MaxColumns));
                    break;
                case 10:
                    row = std::max(0, row + in.index(SheetWriter::MaxRows) % 5 - 1);
                    break;
                }
            } catch (const SheetError &) { }
        }
        out.close();
    } catch (const SheetError &) { }
    // Nothing but the file itself, if anything, stays in the folder.
    const QStringList left
        = QDir(folder->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (left.size() > 1 || (left.size() == 1 && left.first() != QLatin1String("fuzz.xlsx"))) {
        std::fprintf(stderr, "left beside the workbook: %s\n",
                     qPrintable(left.join(QLatin1Char(' '))));
        std::abort();
    }
    return 0;
}
