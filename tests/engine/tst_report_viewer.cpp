// The page viewer under the offscreen platform: paging, zoom, scroll bars,
// pages drawn on demand, archives and printing.
#include "EngineFixture.h"
#include "report/Devices.h"
#include "report/Viewer.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace korva;
using namespace korva::report;

class TestReportViewer : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<test::AttachedDatabase> m_db;

    struct Fixture
    {
        db::Query query;
        DataPipeline pipeline;
        std::unique_ptr<Report> report = test::engineReport();
        Viewer viewer;
        int headerEvents = 0;
        Fixture()
        {
            test::openEngineQuery(query);
            pipeline.setQuery(&query);
            report->setDataPipeline(&pipeline);
            report->band(QStringLiteral("ppHeaderBand1"))->beforePrint = [this] { ++headerEvents; };
            viewer.resize(800, 600);
            viewer.setReport(report.get());
        }
        void paint() { viewer.viewport()->repaint(); }
    };

private slots:
    void initTestCase()
    {
        test::createEngineTable();
        m_db = std::make_unique<test::AttachedDatabase>();
    }
    void cleanupTestCase()
    {
        m_db.reset();
        test::dropEngineTable();
    }

    void pagingFollowsTheButtonsAndClampsTypedPages()
    {
        Fixture f;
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
        const std::vector<Step> steps = {
            { [](Viewer &v) { v.priorPage(); }, 1 },  { [](Viewer &v) { v.nextPage(); }, 2 },
            { [](Viewer &v) { v.lastPage(); }, 3 },   { [](Viewer &v) { v.nextPage(); }, 3 },
            { [](Viewer &v) { v.firstPage(); }, 1 },  { [](Viewer &v) { v.gotoPage(3); }, 3 },
            { [](Viewer &v) { v.gotoPage(99); }, 3 }, { [](Viewer &v) { v.gotoPage(0); }, 1 },
            { [](Viewer &v) { v.gotoPage(-5); }, 1 },
        };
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
        const double pxPerMm = f.viewer.logicalDpiX() / 25.4;
        const int client = f.viewer.clientWidth();

        QCOMPARE(f.viewer.zoomSetting(), Viewer::PageWidth);
        QCOMPARE(f.viewer.scrollRange(Qt::Horizontal),
                 client); // page plus dead space fills the width
        f.viewer.setZoomSetting(Viewer::WholePage);
        QVERIFY(f.viewer.scrollRange(Qt::Vertical) <= f.viewer.clientHeight() + 1);
        QCOMPARE(f.viewer.verticalScrollBar()->maximum(), 0);

        f.viewer.setZoomPercentage(100);
        QCOMPARE(f.viewer.zoomPercentage(), 100);
        QCOMPARE(f.viewer.scrollRange(Qt::Vertical), qRound(120 * pxPerMm) + 60);
        f.viewer.setZoomPercentage(150);
        QCOMPARE(f.viewer.scrollRange(Qt::Vertical), qRound(120 * 1.5 * pxPerMm) + 60);
        QScrollBar *v = f.viewer.verticalScrollBar();
        // Bottom: the range minus the client height.
        QCOMPARE(v->maximum(), f.viewer.scrollRange(Qt::Vertical) - f.viewer.clientHeight());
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
        f.report->deviceType = QStringLiteral("ArchiveFile");
        f.report->outputFileName = archive;
        f.report->print();

        Viewer viewer;
        viewer.setLocale(QLocale(QStringLiteral("pt_BR"))); // an archive has no report locale
        viewer.resize(600, 500);
        viewer.openArchive(archive);
        QCOMPARE(viewer.pageCount(), 3);
        viewer.lastPage();
        QVERIFY(viewer.currentPage()->findText(QStringLiteral("Total Geral :")));
        QCOMPARE(viewer.status(), QStringLiteral("Página 3 de 3"));

        const QString pdf = dir.filePath(QStringLiteral("printed.pdf"));
        qputenv("KORVA_PRINTER_PDF", pdf.toUtf8());
        QVERIFY(viewer.print());
        qunsetenv("KORVA_PRINTER_PDF");
        QVERIFY(QFileInfo(pdf).size() > 1000);
    }
};

QTEST_MAIN(TestReportViewer)
#include "tst_report_viewer.moc"
