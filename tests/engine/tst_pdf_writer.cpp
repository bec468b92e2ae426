// The engine's PDF writer on display lists built here: text clipped to its
// box (checked on the rendered page), the same file from one thread or
// several, and a page that fails half-way through a long document.
#include "engine/Devices.h"
#include "engine/PdfWriter.h"

#include <QFontMetricsF>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace korva::report;

namespace {

// Runs a command-line tool and returns its standard output. A tool that cannot be started, takes
// over 60 seconds or returns a non-zero code ends the whole test program through qFatal, so
// callers need no error check.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A document held in memory, so the writer can be tested without a query or a layout. Pages are
// filled in completely before the writer is called; after that it only reads them.
class Pages : public PageSource
{
public:
    Pages()
    {
        // Items refer to fonts by position: 0 is the regular 7-point font and 1 the bold 8-point
        // one. addText() measures with the same two, so a change here has to be repeated there.
        fontTable.append(FontSpec { QStringLiteral("Arial"), 7 });
        fontTable.append(FontSpec { QStringLiteral("Arial"), 8, true });
    }
    int pageCount() const override { return int(list.size()); }
    std::shared_ptr<const Page> page(int index) override
    {
        // failAt is a zero-based index while the message counts from 1, so 150 reports page 151.
        // The default of -1 matches no page.
        if (index == failAt)
            throw ReportError(QStringLiteral("Page %1 cannot be laid out.").arg(index + 1));
        return list.at(size_t(index));
    }
    const QList<FontSpec> &fonts() const override { return fontTable; }
    const QList<QImage> &images() const override { return imageTable; }
    QString documentName() const override { return QStringLiteral("Relatório"); }

    Page &addPage()
    {
        // The vector holds shared pointers, so the reference returned here stays valid when later
        // pages make it grow.
        auto p = std::make_shared<Page>();
        p->number = int(list.size()) + 1;
        p->width = mm(210);
        p->height = mm(297);
        list.push_back(p);
        return *p;
    }
    static void addText(Page &p, const QString &text, QRect box, quint8 flags, int font = 0)
    {
        PageItem it;
        it.kind = PageItem::Text;
        it.flags = flags;
        it.font = quint16(font);
        it.x = box.x(), it.y = box.y(), it.w = box.width(), it.h = box.height();
        QFont f(QStringLiteral("Arial"));
        // Widths are measured at 720 pixels per inch, where one point is 10 pixels and 7 points
        // are 70. Multiplying by 25400 / 720 turns the result into micrometres.
        f.setPixelSize(font == 0 ? 70 : 80);
        f.setBold(font == 1);
        it.textWidth = qint32(QFontMetricsF(f).horizontalAdvance(text) * 25400.0 / 720.0);
        it.color = qRgb(0, 0, 0);
        // ref is the index the text is about to get, so it must be taken before the append.
        it.ref = int(p.texts.size());
        p.texts.append(text);
        p.items.push_back(it);
    }

    QList<FontSpec> fontTable;
    QList<QImage> imageTable;
    std::vector<std::shared_ptr<Page>> list;
    int failAt = -1;
};

// The file without what differs from one writing to the next.
QByteArray stable(const QString &file)
{
    // Removes the creation date and everything from the last /ID onwards, so two writings of the
    // same pages can be compared byte for byte. A file that cannot be opened gives an empty array.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = f.readAll();
    const qsizetype date = bytes.indexOf("/CreationDate (D:");
    if (date >= 0)
        bytes.remove(date, bytes.indexOf(')', date) - date + 1);
    const qsizetype id = bytes.lastIndexOf("/ID [<");
    return id < 0 ? bytes : bytes.left(id);
}

// Page 1 at 150 dpi.
QImage render(const QString &file, const QString &dir)
{
    const QString prefix = dir + QStringLiteral("/page");
    // With -singlefile the tool adds only ".png" to the prefix and no page number, which makes the
    // name known in advance. Each call replaces the previous picture.
    run(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-f"), QStringLiteral("1"),
          QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"),
          QStringLiteral("-singlefile"), file, prefix });
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// Dark pixels in a rectangle given in micrometres on a 150 dpi page.
int ink(const QImage &page, QRect um)
{
    // There are 25400 micrometres to the inch, so 20 mm comes to pixel 118 at 150 dpi. The
    // rectangle is not cut to the image and must lie within the page.
    const double px = 150.0 / 25400.0;
    int n = 0;
    for (int y = int(um.top() * px); y <= int(um.bottom() * px); ++y)
        for (int x = int(um.left() * px); x <= int(um.right() * px); ++x)
            if (qGray(page.pixel(x, y)) < 200)
                ++n;
    return n;
}

// The decompressed content streams of a file written by the engine.
QByteArray contents(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    QByteArray all;
    // Only streams whose dictionary holds just the filter and the length match, in exactly this
    // spelling; streams with further keys are passed over. A change in how the writer spells the
    // dictionary has to be followed here.
    static const QRegularExpression stream(
        QStringLiteral("<< /Filter /FlateDecode /Length (\\d+) *>>\\nstream\\n"));
    // Latin-1 turns each byte into one character, so positions in the string are also positions in
    // the bytes. Decoding as UTF-8 would shift them.
    auto it = stream.globalMatch(QString::fromLatin1(bytes));
    while (it.hasNext()) {
        const auto m = it.next();
        const QByteArray packed = bytes.mid(m.capturedEnd(), m.captured(1).toInt());
        // qUncompress() expects the unpacked size as four big-endian bytes before the zlib data,
        // and a PDF stream has no such prefix. The value given is 16 MiB, so only the first byte
        // is non-zero.
        QByteArray sized(4, '\0');
        const quint32 room = 1 << 24;
        sized[0] = char(room >> 24), sized[1] = char(room >> 16), sized[2] = char(room >> 8);
        all += qUncompress(sized + packed);
    }
    return all;
}

} // namespace

class TestPdfWriter : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    // A description far wider than its column, beside a number column: with
    // the clip flag no glyph reaches the gap between the two boxes, without
    // it the text runs over (what the fixture is there to show). A text
    // that fits is written without a clipping path.
    void textIsClippedToItsBox_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("clip");
        QTest::addColumn<bool>("gapInked");
        QTest::addColumn<bool>("belowInked");
        QTest::addColumn<int>("clippingPaths");
        // At 7 points 120 of these letters run far beyond the 60 mm box and across the gap.
        const QString wide = QString(120, u'W');
        QTest::newRow("wide text, clipped") << wide << 3150 << true << false << false << 1;
        QTest::newRow("wide text, not clipped") << wide << 3150 << false << true << false << 0;
        // The box is 1.2 mm high and a 7-point font about 2.5 mm, so the excess goes downwards
        // instead of sideways.
        QTest::newRow("tall text in a low box, clipped")
            << QStringLiteral("Mjgpq") << 1200 << true << false << false << 1;
        QTest::newRow("tall text in a low box, not clipped")
            << QStringLiteral("Mjgpq") << 1200 << false << false << true << 0;
        QTest::newRow("text that fits")
            << QStringLiteral("PRODUTO 12") << 3150 << true << false << false << 0;
    }
    void textIsClippedToItsBox()
    {
        QFETCH(QString, text);
        QFETCH(int, height);
        QFETCH(bool, clip);
        QFETCH(bool, gapInked);
        QFETCH(bool, belowInked);
        QFETCH(int, clippingPaths);
        Pages pages;
        Page &p = pages.addPage();
        const QRect box(mm(20), mm(20), mm(60), height);
        Pages::addText(p, text, box, PageItem::AlignLeft | (clip ? PageItem::Clip : 0));
        // The number fits its own box and so adds no clipping path; the count checked below comes
        // from the first text alone.
        Pages::addText(p, QStringLiteral("1.234,5"), QRect(mm(85), mm(20), mm(15), 3150),
                       PageItem::AlignRight | PageItem::Clip);
        const QString file = m_dir.filePath(QStringLiteral("clip.pdf"));
        QVERIFY(writePdfDirect(pages, file, 1, 1));

        const QImage page = render(file, m_dir.path());
        QVERIFY(!page.isNull());
        QVERIFY(ink(page, box) > 0); // the text itself is there
        // The boxes end at 80 mm and start at 85 mm. Measuring from 80.4 to 84.6 keeps soft edges
        // at either box out of the count.
        const QRect gap(mm(80.4), mm(19), mm(4.2), mm(5));
        QCOMPARE(ink(page, gap) > 0, gapInked);
        const QRect below(mm(20), box.bottom() + mm(0.4), mm(60), mm(2));
        QCOMPARE(ink(page, below) > 0, belowInked);
        // These PDF operators add a rectangle, make it the clip and end the path without painting,
        // so each occurrence is one clipping path.
        QCOMPARE(contents(file).count(" re W n"), clippingPaths);
        QVERIFY(run(QStringLiteral("pdftotext"), { file, QStringLiteral("-") })
                    .contains(QStringLiteral("1.234,5")));
    }

    // Pages go through worker threads; the file must not depend on how many.
    void threadsWriteTheSameFile()
    {
        Pages pages;
        QImage logo(30, 10, QImage::Format_RGB32);
        logo.fill(Qt::darkRed);
        pages.imageTable.append(logo);
        for (int n = 0; n < 120; ++n) {
            Page &p = pages.addPage();
            // Every third page of 120 shows the logo, 40 uses of the one image at index 0.
            if (n % 3 == 0) {
                PageItem image;
                image.kind = PageItem::Image;
                image.ref = 0;
                image.x = mm(10), image.y = mm(10), image.w = mm(30), image.h = mm(10);
                p.items.push_back(image);
            }
            // Alternate rows switch between the two fonts, so each page uses both.
            for (int row = 0; row < 60; ++row)
                Pages::addText(
                    p, QStringLiteral("PRODUTO %1 LINHA %2 Ação").arg(n * 60 + row).arg(row),
                    QRect(mm(10), mm(30 + row * 4), mm(80), mm(3)), PageItem::Clip, row % 2);
            // Text the report font lacks goes through font fallback.
            if (n == 77)
                Pages::addText(p, QStringLiteral("Preço \u2318 fim"),
                               QRect(mm(100), mm(10), mm(80), mm(3)), 0);
        }
        const QString one = m_dir.filePath(QStringLiteral("one.pdf"));
        const QString four = m_dir.filePath(QStringLiteral("four.pdf"));
        // The last argument is the number of threads; everything else is equal, so any difference
        // comes from how the work was shared out.
        QVERIFY(writePdfDirect(pages, one, 1, pages.pageCount(), 1));
        QVERIFY(writePdfDirect(pages, four, 1, pages.pageCount(), 4));
        QCOMPARE(stable(four), stable(one));
        const QString text = run(QStringLiteral("pdftotext"),
                                 { QStringLiteral("-f"), QStringLiteral("78"), QStringLiteral("-l"),
                                   QStringLiteral("78"), four, QStringLiteral("-") });
        QVERIFY2(text.contains(QStringLiteral("Preço \u2318 fim")), qPrintable(text));
        // The last row of page 78 has n = 77 and row = 59, and 77 * 60 + 59 = 4679.
        QVERIFY(text.contains(QStringLiteral("PRODUTO 4679 LINHA 59 Ação")));
        const QString images = run(QStringLiteral("pdfimages"), { QStringLiteral("-list"), four });
        // The listing starts with two heading lines, then has one line for each use of an image.
        // The file itself must hold the image only once, which the next check covers.
        QCOMPARE(images.split(u'\n', Qt::SkipEmptyParts).size() - 2, 40);
        QCOMPARE(stable(four).count("/Subtype /Image"), 1);
    }

    // A page that cannot be laid out while others are being written: the
    // error comes through, the workers stop and no half file stays.
    void failingPageStopsTheWriter()
    {
        Pages pages;
        for (int n = 0; n < 200; ++n)
            Pages::addText(pages.addPage(), QStringLiteral("Página %1").arg(n + 1),
                           QRect(mm(10), mm(10), mm(50), mm(3)), 0);
        // Page 151 of 200 fails, so there are pages both before and after it when the error
        // occurs.
        pages.failAt = 150;
        const QString file = m_dir.filePath(QStringLiteral("failed.pdf"));
        try {
            writePdfDirect(pages, file, 1, pages.pageCount(), 3);
            QFAIL("no error");
        } catch (const ReportError &e) {
            QCOMPARE(e.message(), QStringLiteral("Page 151 cannot be laid out."));
        }
        QVERIFY(!QFile::exists(file));
        // Pages before the failing one can still be written.
        QVERIFY(writePdfDirect(pages, file, 1, 150, 3));
        QVERIFY(run(QStringLiteral("pdfinfo"), { file })
                    .contains(QRegularExpression(QStringLiteral("Pages:\\s+150\\n"))));
    }
};

// QFontMetricsF in addText() needs a GUI application object, so the variant without one would not
// do.
QTEST_MAIN(TestPdfWriter)
#include "tst_pdf_writer.moc"
