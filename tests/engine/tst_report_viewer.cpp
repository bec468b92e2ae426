// The page viewer under the offscreen platform: paging, zoom, scroll bars,
// pages drawn on demand, the thumbnail strip, keys on the page, archives and
// printing.
#include "EngineFixture.h"
#include "db/ModuleLocale.h"
#include "engine/Devices.h"
#include "engine/Viewer.h"

#include <QApplication>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace korva;
using namespace korva::report;

namespace {

// A long run without a database: every page a frame and its number, and a
// count of the pages anyone asked for.
class ManyPages : public PageSource
{
public:
    explicit ManyPages(int count)
        : m_count(count)
    { }
    int pageCount() const override { return m_count; }
    std::shared_ptr<const Page> page(int index) override
    {
        // Indexes are zero-based and kept in a set, so asking twice for the same page counts once.
        // The size of the set is the number of distinct pages requested.
        requested.insert(index);
        auto p = std::make_shared<Page>();
        p->number = index + 1;
        // Each page is 210 by 297 mm. The thumbnail test divides by the same two numbers to turn
        // millimetres into miniature pixels, so change them together.
        p->width = mm(210);
        p->height = mm(297);
        PageItem frame;
        frame.kind = PageItem::Rect;
        // The frame covers x from 10 to 200 mm and y from 10 to 70 mm. The colour checks probe
        // (100, 30) inside it and (100, 200) below it.
        frame.x = mm(10), frame.y = mm(10), frame.w = mm(190), frame.h = mm(60);
        frame.fill = qRgb(0x20, 0x40, 0x90);
        p->items.push_back(frame);
        PageItem text;
        text.kind = PageItem::Text;
        text.x = mm(20), text.y = mm(100), text.w = mm(100), text.h = mm(10);
        text.color = qRgb(0, 0, 0);
        // Matches the string appended to texts just below, which is the first and only entry of
        // the page.
        text.ref = 0;
        p->texts << QStringLiteral("Página %1").arg(index + 1);
        p->items.push_back(text);
        return p;
    }
    const QList<FontSpec> &fonts() const override { return m_fonts; }
    const QList<QImage> &images() const override { return m_images; }
    QString documentName() const override { return QStringLiteral("Muitas"); }

    QSet<int> requested;

private:
    int m_count;
    QList<FontSpec> m_fonts { FontSpec {} };
    QList<QImage> m_images;
};

} // namespace

// Qt Test runs the private slots in order, with initTestCase() before the first test and
// cleanupTestCase() after the last. Tests that use Fixture need the table and locale set up there;
// the ManyPages tests bring their own pages.
class TestReportViewer : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<test::AttachedDatabase> m_db;

    // One report wired from query to viewer. Each test builds its own, so pages, zoom and event
    // counts don't carry over.
    struct Fixture
    {
        // Members are destroyed in reverse order: the viewer goes before the report it was given
        // as a raw pointer, and the report before the pipeline and the query. Keep this order when
        // adding members.
        db::Query query;
        DataPipeline pipeline;
        std::unique_ptr<Report> report = test::engineReport();
        Viewer viewer;
        // Counts how often the header band is about to print, which shows how often a page was
        // laid out.
        int headerEvents = 0;
        Fixture()
        {
            test::openEngineQuery(query);
            pipeline.setQuery(&query);
            report->setDataPipeline(&pipeline);
            // The lambda holds this fixture's address, so a Fixture has to stay where it was built
            // and must not be moved or copied.
            report->band(QStringLiteral("ppHeaderBand1"))->beforePrint = [this] { ++headerEvents; };
            viewer.resize(800, 600);
            viewer.setReport(report.get());
        }
        // repaint() paints before it returns, unlike update(), so counters can be read on the next
        // line. It does nothing on a hidden widget, so show the viewer first.
        void paint() { viewer.viewport()->repaint(); }
    };

private slots:
    void initTestCase()
    {
        // The expected status texts depend on this locale, for example the dot in "2.000".
        setModuleLocale(QLocale(QLocale::Portuguese, QLocale::Brazil)); // as the module does
        test::createEngineTable();
        m_db = std::make_unique<test::AttachedDatabase>();
    }
    void cleanupTestCase()
    {
        // Detach before dropping the table, the reverse of the setup order.
        m_db.reset();
        test::dropEngineTable();
        resetModuleLocale();
    }

    // 2,000 pages: the strip draws only what is in view, never lays out the
    // whole run while it scrolls, follows paging and pages on a click.
    void thumbnailsAreDrawnForThePagesInViewOnly()
    {
        auto pages = std::make_shared<ManyPages>(2000);
        Viewer viewer;
        viewer.resize(900, 700);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        viewer.setPages(pages);
        ThumbnailStrip *strip = viewer.thumbnails();
        QVERIFY(viewer.thumbnailsVisible() && strip->isVisible());
        // Beside the page, not over it.
        QVERIFY(strip->geometry().right() < viewer.viewport()->geometry().left());
        QCOMPARE(strip->height(), viewer.viewport()->height());

        viewer.repaint();
        QCOMPARE(pages->requested, QSet<int> { 0 }); // the page first, miniatures after it
        QCOMPARE(viewer.status(), QStringLiteral("Página 1 de 2.000"));
        strip->drawPending();
        // The whole miniatures that fit, plus one that is cut off: a strip 650 pixels high with
        // items of 200 gives 3 + 1 = 4.
        const int inView = strip->viewport()->height() / strip->itemHeight() + 1;
        QVERIFY(strip->drawnCount() >= 3 && strip->drawnCount() <= inView);
        QVERIFY(strip->hasThumbnail(0));

        // The miniature shows the page: the blue frame at its top.
        const QImage shot = strip->viewport()->grab().toImage();
        const QRect first = strip->itemRect(0);
        // Miniature pixels per page millimetre. A miniature 105 pixels wide gives 0.5, so the
        // probe at 100 mm lands 50 pixels from its left edge.
        const QPointF scale(first.width() / 210.0, first.height() / 297.0);
        QCOMPARE(shot.pixelColor(first.left() + qRound(100 * scale.x()),
                                 first.top() + qRound(30 * scale.y())),
                 QColor(0x20, 0x40, 0x90));
        // At 200 mm down, the probe is clear of the frame, which ends at 70 mm, and of the text
        // box, which ends at 110 mm.
        QCOMPARE(shot.pixelColor(first.left() + qRound(100 * scale.x()),
                                 first.top() + qRound(200 * scale.y())),
                 QColor(Qt::white));

        // A drag from top to bottom paints every screenful; only the end is drawn.
        QScrollBar *bar = strip->verticalScrollBar();
        QVERIFY(bar->maximum() > 100 * strip->itemHeight());
        // Each step repaints but does not call drawPending(). With a maximum of 1000 and a page
        // step of 300 the values are 0, 300, 600 and 900, which is why the bar is set to its
        // maximum separately afterwards.
        for (int v = 0; v <= bar->maximum(); v += bar->pageStep()) {
            bar->setValue(v);
            strip->viewport()->repaint();
        }
        bar->setValue(bar->maximum());
        strip->drawPending();
        // Leaves room for the first screenful and the last one with some slack, but far below the
        // 2,000 pages scrolled past.
        QVERIFY2(pages->requested.size() <= 3 * inView,
                 qPrintable(QString::number(pages->requested.size())));
        QVERIFY(strip->hasThumbnail(1999));
        QVERIFY(!strip->hasThumbnail(1000));

        // A click on a miniature shows that page; paging keeps it in view.
        const QRect last = strip->itemRect(1998);
        QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, last.center());
        // Item indexes start at 0 and page numbers at 1, so item 1998 is page 1999.
        QCOMPARE(viewer.absolutePageNo(), 1999);
        QCOMPARE(viewer.status(), QStringLiteral("Página 1.999 de 2.000"));
        // Clicking a miniature must not take the keyboard focus away from the page.
        QVERIFY(strip->viewport()->focusPolicy() == Qt::NoFocus);
        viewer.firstPage();
        QCOMPARE(bar->value(), 0);
        viewer.gotoPage(700);
        const QRect current = strip->itemRect(699);
        // itemRect() is relative to the viewport, so these bounds mean the whole item is visible
        // after the jump.
        QVERIFY(current.top() >= 0 && current.bottom() < strip->viewport()->height());
        QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, current.center());
        QCOMPARE(viewer.absolutePageNo(), 700);

        // Hidden, the page takes the room back.
        const int withStrip = viewer.viewport()->width();
        viewer.setThumbnailsVisible(false);
        QVERIFY(!strip->isVisible());
        QCOMPARE(viewer.viewport()->width(), withStrip + strip->width());
    }

    // Clicking the page gives it the focus; the paging keys go on working there.
    void pagingKeysWorkWithTheFocusOnThePage()
    {
        Viewer viewer;
        viewer.resize(700, 500);
        viewer.show();
        viewer.activateWindow();
        // Without an active window QApplication::focusWidget() is null, and the key presses below
        // would have no target.
        QVERIFY(QTest::qWaitForWindowActive(&viewer));
        viewer.setPages(std::make_shared<ManyPages>(3));
        QTest::mouseClick(viewer.viewport(), Qt::LeftButton, {}, QPoint(300, 200));
        QCOMPARE(QApplication::focusWidget(), &viewer);
        QScrollBar *bar = viewer.verticalScrollBar();
        const int bottom = bar->maximum();
        // Makes sure that one PageDown, ten single steps, cannot already reach the bottom;
        // otherwise the first two key checks would not differ.
        QVERIFY(bottom > 10 * bar->singleStep());
        // Sends the key to whatever has the focus, not to the viewer directly, and returns the
        // page number and scroll position that result. Each check starts from the state the
        // previous one left.
        auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget(), k, m);
            return std::pair(viewer.absolutePageNo(), bar->value());
        };
        using P = std::pair<int, int>;
        QCOMPARE(key(Qt::Key_PageDown), P(1, 10 * bar->singleStep()));
        QCOMPARE(key(Qt::Key_End), P(1, bottom));
        // At the bottom of a page PageDown goes on to the top of the next; PageUp from a top goes
        // back to the bottom of the page before. All pages have the same size, so the same bottom
        // value holds for each.
        QCOMPARE(key(Qt::Key_PageDown), P(2, 0));
        QCOMPARE(key(Qt::Key_PageUp), P(1, bottom));
        QCOMPARE(key(Qt::Key_End, Qt::ControlModifier).first, 3);
        QCOMPARE(key(Qt::Key_Home, Qt::ControlModifier), P(1, 0));
        QCOMPARE(key(Qt::Key_Down), P(1, bar->singleStep()));
        QCOMPARE(key(Qt::Key_Home), P(1, 0));
    }

    void pagingFollowsTheButtonsAndClampsTypedPages()
    {
        Fixture f;
        // The spies must exist before the report runs, as the first signals are sent during that
        // run.
        QSignalSpy pages(&f.viewer, &Viewer::pageChanged);
        QSignalSpy status(&f.viewer, &Viewer::statusChanged);
        f.report->printToDevices(); // the viewer is the report's device
        QCOMPARE(f.viewer.pageCount(), 3);
        QCOMPARE(f.viewer.absolutePageNo(), 1);
        QCOMPARE(f.viewer.status(), QStringLiteral("Página 1 de 3"));
        QCOMPARE(status.last().first().toString(), QStringLiteral("Página 1 de 3"));
        QCOMPARE(pages.size(), 1);

        struct Step
        {
            std::function<void(Viewer &)> action;
            int expected;
        };
        // The order matters, since each action starts on the page the previous one left: the
        // second nextPage() tests the end of the run because lastPage() came before it. Requests
        // of 99, 0 and -5 are clamped to 3, 1 and 1.
        const std::vector<Step> steps = {
            { [](Viewer &v) { v.priorPage(); }, 1 },  { [](Viewer &v) { v.nextPage(); }, 2 },
            { [](Viewer &v) { v.lastPage(); }, 3 },   { [](Viewer &v) { v.nextPage(); }, 3 },
            { [](Viewer &v) { v.firstPage(); }, 1 },  { [](Viewer &v) { v.gotoPage(3); }, 3 },
            { [](Viewer &v) { v.gotoPage(99); }, 3 }, { [](Viewer &v) { v.gotoPage(0); }, 1 },
            { [](Viewer &v) { v.gotoPage(-5); }, 1 },
        };
        // Starts at 1 from the run itself and goes up by one per step, so the nine steps end at
        // 10.
        int emitted = int(pages.size());
        for (const Step &s : steps) {
            s.action(f.viewer);
            QCOMPARE(f.viewer.absolutePageNo(), s.expected);
            // Every request reports the page shown, also when it stays the same,
            // so a page field always ends up holding the viewer's page.
            QCOMPARE(int(pages.size()), ++emitted);
        }
        QCOMPARE(f.viewer.status(), QStringLiteral("Página 1 de 3"));
    }

    void pagesAreLaidOutOnlyWhenShown()
    {
        Fixture f;
        f.viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.viewer));
        f.viewer.generate();
        QCOMPARE(f.headerEvents, 3); // pass one only
        // The layout of a page happens in the paint, so each count below is read after one.
        f.paint();
        QCOMPARE(f.headerEvents, 4); // page 1
        f.viewer.nextPage();
        f.paint();
        QCOMPARE(f.headerEvents, 5); // page 2
        f.viewer.firstPage();
        f.viewer.setZoomPercentage(150);
        f.paint();
        QCOMPARE(f.headerEvents, 5); // page 1 again, at another zoom: not laid out again
    }

    void zoomSettingsAndScrollBars()
    {
        Fixture f;
        f.viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.viewer));
        f.viewer.generate();
        // Pixels per millimetre, about 3.78 at 96 dpi.
        const double pxPerMm = f.viewer.logicalDpiX() / 25.4;
        const int client = f.viewer.clientWidth();

        QCOMPARE(f.viewer.zoomSetting(), Viewer::PageWidth);
        QCOMPARE(f.viewer.scrollRange(Qt::Horizontal),
                 client); // page plus dead space fills the width
        f.viewer.setZoomSetting(Viewer::WholePage);
        // Allows one pixel for rounding.
        QVERIFY(f.viewer.scrollRange(Qt::Vertical) <= f.viewer.clientHeight() + 1);
        QCOMPARE(f.viewer.verticalScrollBar()->maximum(), 0);

        f.viewer.setZoomPercentage(100);
        QCOMPARE(f.viewer.zoomPercentage(), 100);
        // Only the page height scales with the zoom; the 60 pixels stay fixed. At 96 dpi the 120
        // mm page gives 454 + 60 = 514 here and 680 + 60 = 740 at 150 percent.
        QCOMPARE(f.viewer.scrollRange(Qt::Vertical), qRound(120 * pxPerMm) + 60);
        f.viewer.setZoomPercentage(150);
        QCOMPARE(f.viewer.scrollRange(Qt::Vertical), qRound(120 * 1.5 * pxPerMm) + 60);
        QScrollBar *v = f.viewer.verticalScrollBar();
        // Bottom: the range minus the client height.
        QCOMPARE(v->maximum(), f.viewer.scrollRange(Qt::Vertical) - f.viewer.clientHeight());
        // Go to the bottom first, so that the zero after nextPage() is a real reset.
        v->setValue(v->maximum());
        QCOMPARE(v->value(), v->maximum());
        f.viewer.nextPage();
        QCOMPARE(v->value(), 0); // a new page starts at its top
        QVERIFY(v->singleStep() > 0);
    }

    void pageIsDrawnAtItsZoom()
    {
        Fixture f;
        f.viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.viewer));
        f.viewer.generate();
        f.viewer.setZoomPercentage(100);
        const QImage shot = f.viewer.viewport()->grab().toImage();
        const double s = f.viewer.logicalDpiX() / 25.4;
        const int pageW = qRound(100 * s);
        const int left = (f.viewer.clientWidth() - pageW) / 2; // centred when narrower
        const int top = f.viewer.deadSpace();
        // Takes a point in page millimetres, measured from the page's upper left corner. At 96 dpi
        // and a pixel ratio of 1, (80, 25.5) is 302 pixels right and 96 down.
        auto at = [&](double xMm, double yMm) {
            return shot.pixelColor(left + qRound(xMm * s * shot.devicePixelRatio()),
                                   top + qRound(yMm * s * shot.devicePixelRatio()));
        };
        QCOMPARE(at(1, 1), QColor(Qt::white)); // the page's margin
        QCOMPARE(at(80, 25.5), QColor(0xec, 0xeb, 0xe8)); // the family's grey band
        QVERIFY(shot.pixelColor(left / 2, top + 10) != QColor(Qt::white)); // dead space
    }

    void dataGoneShowsAMessageInsteadOfAPage()
    {
        Fixture f;
        f.viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.viewer));
        f.viewer.generate();
        // Generating has only counted the pages. Page 2 still needs the data when it is painted,
        // so closing the query here makes that layout fail.
        f.query.close();
        f.viewer.nextPage();
        f.paint();
        QVERIFY2(f.viewer.status().contains(QStringLiteral("run the report again")),
                 qPrintable(f.viewer.status()));
    }

    void archivesOpenInTheViewerAndPrint()
    {
        QTemporaryDir dir;
        Fixture f;
        const QString archive = dir.filePath(QStringLiteral("a.raf"));
        f.report->setDevice(Device::ArchiveFile);
        f.report->outputFileName = archive;
        f.report->print();

        // A second viewer with no report behind it, so what it shows can come only from the
        // archive file.
        Viewer viewer;
        viewer.setLocale(QLocale(QStringLiteral("pt_BR"))); // an archive has no report locale
        viewer.resize(600, 500);
        viewer.openArchive(archive);
        QCOMPARE(viewer.pageCount(), 3);
        viewer.lastPage();
        QVERIFY(viewer.currentPage()->findText(QStringLiteral("Total Geral :")));
        QCOMPARE(viewer.status(), QStringLiteral("Página 3 de 3"));

        const QString pdf = dir.filePath(QStringLiteral("printed.pdf"));
        // Makes print() write a PDF to this path. It is removed right after the call so that later
        // printing in the process is not redirected.
        qputenv("KORVA_PRINTER_PDF", pdf.toUtf8());
        QVERIFY(viewer.print());
        qunsetenv("KORVA_PRINTER_PDF");
        // QFileInfo gives a size of 0 for a missing file, so this also fails when nothing was
        // written.
        QVERIFY(QFileInfo(pdf).size() > 1000);
    }
};

QTEST_MAIN(TestReportViewer)
#include "tst_report_viewer.moc"
