// Numbers are never cut: the decision (room, size, overflow) as a table, the
// same decision on laid-out pages over a real query, and an overflowing
// number on both PDF paths and on a painted page.
#include "EngineFixture.h"
#include "PdfText.h"

#include "engine/Devices.h"
#include "engine/NumberFit.h"
#include "engine/Renderer.h"

#include <QJsonArray>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QtTest>

using namespace korva;
using namespace korva::report;

namespace {

// A one-row report: the number `v` in a box at 60 mm (band coordinates) and
// a text neighbour on the side the number grows to.
std::unique_ptr<Report> numberReport(const QString &alignment, double boxWidth, double distance)
{
    // The neighbour is 20 mm wide and stands on the side the number grows to. For "right" with
    // distance 2.646 it covers 37.354 to 57.354 mm, ending 2.646 mm before the number's box; for
    // "left" with box 10 and distance 10 it starts at 80 mm. Any alignment other than "right"
    // places it as for "left".
    const bool right = alignment == QLatin1String("right");
    const double neighbourLeft = right ? 60 - distance - 20 : 60 + boxWidth + distance;
    const QJsonObject font { { QStringLiteral("size"), 7 } };
    // The neighbour is aligned like the number, so for "right" its text ends at the box edge
    // facing the number.
    const QJsonArray elements {
        QJsonObject { { QStringLiteral("name"), QStringLiteral("number") },
                      { QStringLiteral("type"), QStringLiteral("dbText") },
                      { QStringLiteral("field"), QStringLiteral("v") },
                      { QStringLiteral("displayFormat"), QStringLiteral("#,0.000;-#,0.000") },
                      { QStringLiteral("left"), 60 },
                      { QStringLiteral("width"), boxWidth },
                      { QStringLiteral("height"), 3.2 },
                      { QStringLiteral("alignment"), alignment },
                      { QStringLiteral("font"), font } },
        QJsonObject { { QStringLiteral("name"), QStringLiteral("neighbour") },
                      { QStringLiteral("type"), QStringLiteral("dbText") },
                      { QStringLiteral("field"), QStringLiteral("t") },
                      { QStringLiteral("left"), neighbourLeft },
                      { QStringLiteral("width"), 20 },
                      { QStringLiteral("height"), 3.2 },
                      { QStringLiteral("alignment"),
                        right ? QStringLiteral("right") : QStringLiteral("left") },
                      { QStringLiteral("font"), font } }
    };
    // The 210 x 60 mm paper is repeated in the image size and the PDF page size of
    // overflowMarkOnEveryDevice(), so the three must change together.
    const QJsonObject json {
        { QStringLiteral("units"), QStringLiteral("mm") },
        { QStringLiteral("locale"), QStringLiteral("pt_BR") },
        { QStringLiteral("paper"),
          QJsonObject { { QStringLiteral("width"), 210 }, { QStringLiteral("height"), 60 } } },
        { QStringLiteral("margins"),
          QJsonObject { { QStringLiteral("top"), 5 },
                        { QStringLiteral("bottom"), 5 },
                        { QStringLiteral("left"), 5 },
                        { QStringLiteral("right"), 5 } } },
        { QStringLiteral("bands"),
          QJsonArray { QJsonObject { { QStringLiteral("type"), QStringLiteral("detail") },
                                     { QStringLiteral("height"), 4 },
                                     { QStringLiteral("elements"), elements } } } }
    };
    return Report::fromJson(json);
}

// Lays out numberReport() over a one-row query and keeps every object of the chain alive while a
// test looks at the result. The member order matters: destruction runs backwards, so the document
// goes before the report, and the report before the pipeline and query it was given by address.
struct Laid
{
    db::Query query;
    DataPipeline pipeline;
    std::unique_ptr<Report> report;
    std::unique_ptr<ReportDocument> doc;
    std::shared_ptr<const Page> page;
    // Both pointers refer into page->items and stay valid as long as page is held. They are null
    // when the item was not found, so tests check them before use.
    const PageItem *number = nullptr;
    const PageItem *neighbour = nullptr;

    Laid(const QString &alignment, double boxWidth, double distance, const QString &value)
    {
        query.setDatabaseName(QStringLiteral("Data_Base"));
        // The value is put into the statement as text and cast to numeric, so no digit is lost in
        // a double on the way to the database.
        query.setSql(
            { QStringLiteral("select cast(%1 as numeric) v, 'Peças 12' t from dual").arg(value) });
        query.open();
        // The order is fixed: the query is open and attached to the report before the document is
        // built, and generate() runs before a page is asked for.
        report = numberReport(alignment, boxWidth, distance);
        pipeline.setQuery(&query);
        report->setDataPipeline(&pipeline);
        doc = std::make_unique<ReportDocument>(*report);
        doc->generate();
        page = doc->page(0);
        // The neighbour is found by its fixed text, and the loop then takes the remaining text
        // item as the number. Checking the kind leaves out the lines that an overflowing number
        // adds to the page.
        neighbour = page->findText(QStringLiteral("Peças 12"));
        for (const PageItem &it : page->items)
            if (it.kind == PageItem::Text && &it != neighbour)
                number = &it;
    }

    // Where the number's glyphs go, micrometres of the page.
    qint32 inkLeft() const
    {
        // The mask is needed because flags also holds Clip and Overflow. For right alignment with
        // x = 100 mm, w = 15 mm and a text of 10 mm, the glyphs start at 105 mm.
        switch (number->flags & PageItem::AlignMask) {
        case PageItem::AlignRight:
            return number->x + number->w - number->textWidth;
        case PageItem::AlignCenter:
            return number->x + (number->w - number->textWidth) / 2;
        default:
            return number->x;
        }
    }
};

// Counts the columns of r, not the pixels, that contain at least one pixel darker than grey 160. A
// rectangle that lies outside the image gives 0, and first and last are written only when ink is
// found.
int inkColumns(const QImage &img, const QRect &r, int *first = nullptr, int *last = nullptr)
{
    int count = 0;
    // Cutting the rectangle to the image keeps pixel() within its bounds.
    const QRect area = r.intersected(img.rect());
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (qGray(img.pixel(x, y)) < 160) {
                // count is still zero only at the first column with ink, so first is set once
                // while last moves on with every hit.
                if (first && !count)
                    *first = x;
                if (last)
                    *last = x;
                ++count;
                // One dark pixel settles the column; going on would count it again.
                break;
            }
    return count;
}

} // namespace

// Checks the fitting rule first on plain numbers, then on pages laid out from a query, and last on
// what the devices produce. The later stages need the database attached by initTestCase().
class TestNumberFit : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::AttachedDatabase> m_db;
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { m_db = std::make_unique<test::AttachedDatabase>(); }
    void cleanupTestCase() { m_db.reset(); }

    // The box is at 100 mm; the free room ends `distance` mm from the box on
    // the side the number grows to (both sides for a centred one: the left
    // one is `distance`, the right one 2 mm). Text widths are in mm at the
    // font's size.
    void decision_data()
    {
        // Positions and widths are in millimetres, "size" and "printed" in points. x and w
        // describe the room the number ends up with, which may be wider or narrower than its box.
        QTest::addColumn<int>("alignment");
        QTest::addColumn<double>("box");
        QTest::addColumn<double>("distance");
        QTest::addColumn<double>("text");
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("printed");
        QTest::addColumn<bool>("overflow");
        const int R = Qt::AlignRight, L = Qt::AlignLeft, C = Qt::AlignHCenter;
        QTest::newRow("right, fits its box")
            << R << 15.0 << 2.0 << 10.0 << 7.0 << 100.0 << 15.0 << 7.0 << false;
        // The text is 1.5 mm wider than the box and 2.6 mm are free, so the left edge moves from
        // 100 to 98.5 and the size stays.
        QTest::newRow("right, grows left")
            << R << 13.5 << 2.6 << 15.0 << 7.0 << 98.5 << 15.0 << 7.0 << false;
        // The room is the box plus all the free space, 13.5 + 2.5 = 16 mm. The text needs 20, so
        // the size becomes 7 * 16 / 20 = 5.6.
        QTest::newRow("right, shrinks at its neighbour")
            << R << 13.5 << 2.5 << 20.0 << 7.0 << 97.5 << 16.0 << 5.6 << false;
        // 7 * 16 / 22.4 is exactly 5, and the floor itself still counts as fitting.
        QTest::newRow("right, 5 points is the floor of 7")
            << R << 13.5 << 2.5 << 22.4 << 7.0 << 97.5 << 16.0 << 5.0 << false;
        // 7 * 16 / 23 is 4.869..., expected as 4.86: sizes are cut down to hundredths, not
        // rounded, so the text cannot come out wider than its room.
        QTest::newRow("right, past the floor")
            << R << 13.5 << 2.5 << 23.0 << 7.0 << 97.5 << 16.0 << 4.86 << true;
        QTest::newRow("right, no room beside")
            << R << 10.0 << 0.0 << 11.0 << 7.0 << 100.0 << 10.0 << 6.36 << false;
        // A negative distance puts the limit inside the box, so the number gives up 2 mm of its
        // own width: 7 * 13 / 16 = 5.6875, cut to 5.68.
        QTest::newRow("right, a neighbour inside the box")
            << R << 15.0 << -2.0 << 16.0 << 7.0 << 102.0 << 13.0 << 5.68 << false;
        QTest::newRow("left, grows right")
            << L << 10.0 << 5.0 << 12.0 << 7.0 << 100.0 << 12.0 << 7.0 << false;
        QTest::newRow("left, shrinks")
            << L << 10.0 << 2.0 << 15.0 << 7.0 << 100.0 << 12.0 << 5.6 << false;
        // A centred box widens equally on both sides to keep its middle. The nearer limit is 2 mm
        // away, so it can reach 10 + 2 * 2 = 14 mm; the text needs 12 and takes 1 mm on each side.
        QTest::newRow("centre, grows both ways as far as the nearer side allows")
            << C << 10.0 << 5.0 << 12.0 << 7.0 << 99.0 << 12.0 << 7.0 << false;
        // At the full 14 mm the size is 7 * 14 / 16 = 6.125, cut to 6.12.
        QTest::newRow("centre, shrinks")
            << C << 10.0 << 5.0 << 16.0 << 7.0 << 98.0 << 14.0 << 6.12 << false;
        // For larger fonts 60% of the size is the higher floor: 14 points may go down to 8.4, and
        // 14 * 10 / 16 = 8.75 is still above it.
        QTest::newRow("14 points, floor at 60%")
            << R << 10.0 << 0.0 << 16.0 << 14.0 << 100.0 << 10.0 << 8.75 << false;
        // 14 * 10 / 20 = 7 is above 5 points but under 8.4, so this overflows.
        QTest::newRow("14 points, past 60%")
            << R << 10.0 << 0.0 << 20.0 << 14.0 << 100.0 << 10.0 << 7.0 << true;
        // A font already under 5 points has nothing to give, so it overflows as soon as the text
        // is wider than its room. The size that would fit is still returned.
        QTest::newRow("4 points never shrinks")
            << R << 10.0 << 0.0 << 11.0 << 4.0 << 100.0 << 10.0 << 3.63 << true;
    }

    void decision()
    {
        QFETCH(int, alignment);
        QFETCH(double, box);
        QFETCH(double, distance);
        QFETCH(double, text);
        QFETCH(double, size);
        const qint32 x = mm(100), w = mm(box);
        const bool centred = alignment == Qt::AlignHCenter;
        // The side a number does not grow to gets a far limit, 0 or 300 mm, so that it cannot
        // influence the result. A centred number has two real limits.
        const qint32 freeLeft = alignment == Qt::AlignLeft ? 0 : x - mm(distance);
        const qint32 freeRight = alignment == Qt::AlignRight ? mm(300)
            : centred                                        ? x + w + mm(2)
                                                             : x + w + mm(distance);
        const NumberFit fit
            = fitNumber(Qt::Alignment(alignment), x, w, mm(text), size, freeLeft, freeRight);
        // QTEST compares with the column of that name in the current row. Lengths are turned back
        // from whole micrometres, so the table can stay in millimetres.
        QTEST(toMm(fit.x), "x");
        QTEST(toMm(fit.w), "w");
        QTEST(fit.size, "printed");
        QTEST(fit.overflow, "overflow");
    }

    void figures()
    {
        // Dates, times, percentages and digits grouped by spaces count as figures as well as plain
        // numbers.
        for (const char *s :
             { "1.234,5", "-10.290.073,475", "31/12/2026", "12:30", "45%", "1 000 000" })
            QVERIFY2(isFigure(QString::fromUtf8(s)), s);
        // At least one digit is required, and a letter or currency sign rules a text out, even the
        // exponent in "1e5".
        for (const char *s : { "", "-", "R$ 10", "12 kg", "Caixa 3", "1e5" })
            QVERIFY2(!isFigure(QString::fromUtf8(s)), s);
    }

    // The same decision on a laid-out page: (alignment, box, distance to the
    // neighbour's box, value) -> how the number prints. Every digit is on the
    // page, its glyphs stay clear of the neighbour and it is never clipped.
    void layout_data()
    {
        // "text" is the value after the format #,0.000 with pt_BR separators, and "expected" is
        // the word layout() derives from the page item. That word depends on how wide the digits
        // are in the font used, so another font can move a row from one outcome to the next.
        QTest::addColumn<QString>("alignment");
        QTest::addColumn<double>("box");
        QTest::addColumn<double>("distance");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString r = QStringLiteral("right"), l = QStringLiteral("left");
        QTest::newRow("a thousand") << r << 13.494 << 2.646 << QStringLiteral("1234.5")
                                    << QStringLiteral("1.234,500") << QStringLiteral("fits");
        QTest::newRow("a million in a wide box")
            << r << 15.0 << 3.0 << QStringLiteral("1000000") << QStringLiteral("1.000.000,000")
            << QStringLiteral("grows");
        QTest::newRow("ten million, family total")
            << r << 13.494 << 2.646 << QStringLiteral("10290073.475")
            << QStringLiteral("10.290.073,475") << QStringLiteral("shrinks");
        QTest::newRow("minus ten million")
            << r << 13.494 << 2.646 << QStringLiteral("-10290073.475")
            << QStringLiteral("-10.290.073,475") << QStringLiteral("shrinks");
        QTest::newRow("a billion, family total")
            << r << 13.494 << 2.646 << QStringLiteral("1000000000")
            << QStringLiteral("1.000.000.000,000") << QStringLiteral("shrinks");
        // The box and gap are those of the billion row above; the extra digits alone carry the
        // number past the floor.
        QTest::newRow("a trillion")
            << r << 13.494 << 2.646 << QStringLiteral("1000000000000")
            << QStringLiteral("1.000.000.000.000,000") << QStringLiteral("overflow");
        QTest::newRow("left, a million")
            << l << 10.0 << 10.0 << QStringLiteral("1000000") << QStringLiteral("1.000.000,000")
            << QStringLiteral("grows");
        QTest::newRow("left, ten million")
            << l << 12.0 << 3.0 << QStringLiteral("10290073.475")
            << QStringLiteral("10.290.073,475") << QStringLiteral("shrinks");
    }

    void layout()
    {
        QFETCH(QString, alignment);
        QFETCH(double, box);
        QFETCH(double, distance);
        QFETCH(QString, value);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        Laid laid(alignment, box, distance, value);
        // Laid leaves these null when the text is not on the page; the check has to come before
        // they are dereferenced.
        QVERIFY(laid.number && laid.neighbour);
        const PageItem &n = *laid.number;
        QCOMPARE(laid.page->text(n), text);
        QVERIFY(!(n.flags & PageItem::Clip));
        QVERIFY(laid.neighbour->flags & PageItem::Clip); // text still is
        // The left margin of 5 mm plus the 60 mm given in band coordinates.
        const qint32 boxLeft = mm(5 + 60);
        const bool overflow = n.flags & PageItem::Overflow;
        // The order of the tests matters, since one number can both take more room and shrink, and
        // the strongest outcome has to win. A textSize of 0 means the font's own size, and the
        // extra micrometre allows for rounding of the width.
        const QString how = overflow ? QStringLiteral("overflow")
            : n.textSize > 0         ? QStringLiteral("shrinks")
            : n.w > mm(box) + 1      ? QStringLiteral("grows")
                                     : QStringLiteral("fits");
        QCOMPARE(how, expected);
        if (how == QLatin1String("fits"))
            QCOMPARE(n.x, boxLeft);
        // textSize is in thousandths of a point, so 5000 is the 5-point floor that applies to this
        // 7-point font.
        if (!overflow)
            QVERIFY(n.textSize == 0 || n.textSize >= 5000);
        // Clear of the neighbour by the gap, inside the room it took.
        const qint32 ink = laid.inkLeft();
        QVERIFY(ink >= n.x && ink + n.textWidth <= n.x + n.w);
        const PageItem &nb = *laid.neighbour;
        // A number that stays in its box keeps the whole designed distance. One that takes extra
        // room may come as close as kNumberGap, but no closer.
        const qint32 gap = how == QLatin1String("fits") ? mm(distance) : kNumberGap;
        if (alignment == QLatin1String("right"))
            QVERIFY(n.x >= nb.x + nb.w + gap);
        else
            QVERIFY(n.x + n.w + gap <= nb.x);
        // An archive keeps the size.
        const QString archive = m_dir.filePath(QStringLiteral("n.raf"));
        // The size and flags are decided during layout, so the archive has to carry them for a
        // reopened page to print the same way. Every row writes over the same file.
        writeArchive(*laid.doc, archive);
        const auto back = readArchive(archive);
        const auto page = back->page(0);
        const PageItem *again = page->findText(text);
        QVERIFY(again);
        QCOMPARE(again->textSize, n.textSize);
        QCOMPARE(again->flags, n.flags);
    }

    // A number past the smallest size: the page shows the mark across its
    // room, and both PDF paths keep the whole value in the text layer.
    void overflowMarkOnEveryDevice()
    {
        Laid laid(QStringLiteral("right"), 13.494, 2.646, QStringLiteral("1000000000000"));
        const PageItem &n = *laid.number;
        QVERIFY(n.flags & PageItem::Overflow);
        const QString value = QStringLiteral("1.000.000.000.000,000");
        int marks = 0;
        // The report defines no line elements, so every line on this page belongs to the overflow
        // mark. A line may run backwards with a negative w, hence the min and max of its two ends.
        for (const PageItem &it : laid.page->items)
            if (it.kind == PageItem::Line) {
                ++marks;
                QVERIFY(std::min(it.x, it.x + it.w) >= n.x);
                QVERIFY(std::max(it.x, it.x + it.w) <= n.x + n.w);
            }
        QVERIFY(marks >= 4 * 8);

        // Painted: ink over most of the room and none beyond it.
        constexpr double pxPerMm = 20;
        // The page at 20 pixels per millimetre, 4200 x 1200; the factor must agree with pxPerMm. A
        // new QImage has undefined contents, so it is filled before painting.
        QImage img(QSize(210 * 20, 60 * 20), QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            // The block ends the painter before the image is read.
            QPainter painter(&img);
            PageRenderer(laid.doc->fonts(), laid.doc->images())
                .render(painter, *laid.page, pxPerMm);
        }
        // Converts micrometres to pixels: 65000 becomes 65 mm and then pixel 1300.
        auto px = [&](qint32 um) { return qRound(toMm(um) * pxPerMm); };
        const QRect room(px(n.x), px(n.y), px(n.w), px(n.h));
        QVERIFY(inkColumns(img, room) > room.width() * 6 / 10);
        // right() is the last column inside the room, so + 2 skips one column for rounding. The
        // strip after it, 20 mm wide, must be blank.
        QCOMPARE(inkColumns(img, QRect(room.right() + 2, room.top(), px(mm(20)), room.height())),
                 0);

        const QString engine = m_dir.filePath(QStringLiteral("overflow-engine.pdf"));
        writePdf(*laid.doc, engine);
        const QString qt = m_dir.filePath(QStringLiteral("overflow-qt.pdf"));
        {
            QPdfWriter writer(qt);
            // The resolution must match the scale of 1200 / 25.4 dots per millimetre passed to
            // render(), or the page would come out at the wrong size. Empty margins put the
            // painter's origin at the corner of the paper.
            writer.setResolution(1200);
            writer.setPageLayout(QPageLayout(QPageSize(QSizeF(210, 60), QPageSize::Millimeter),
                                             QPageLayout::Portrait, QMarginsF(),
                                             QPageLayout::Millimeter));
            // Leaving this block ends the painter and completes the file, which pdfText() reads
            // next.
            QPainter painter(&writer);
            PageRenderer(laid.doc->fonts(), laid.doc->images())
                .render(painter, *laid.page, 1200 / 25.4);
        }
        for (const QString &pdf : { engine, qt }) {
            const QString text = test::pdfText(pdf);
            QVERIFY2(text.contains(value), qPrintable(pdf + QLatin1String(": ") + text));
            // The mark is made of lines, so it must not show up as characters in the text layer,
            // where only the value belongs.
            QVERIFY2(!text.contains(u'#'), qPrintable(text));
        }
    }
};

// Painting and measuring text need a GUI application object, which this macro creates.
QTEST_MAIN(TestNumberFit)
#include "tst_number_fit.moc"
