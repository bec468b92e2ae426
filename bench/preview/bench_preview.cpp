// Preview benchmark: the received-products layout as the product stores it,
// over rows in families of 8 (96,000 rows give about 2,000 A4 pages), shown
// in the page viewer with its thumbnail strip at a maximised window's size.
//   bench_preview [rows] [--keep]
// Prints the figures and one JSON line with them. The data lives in schema
// bench_preview, created on first use and dropped at the end unless --keep.

#include "ReceivedProductsBench.h"
#include "engine/Report.h"
#include "engine/Viewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QWindow>
#include <cstdio>

using namespace korva;

using bench::cpuMs;
using bench::peakMb;

const QString kSchema = QStringLiteral("bench_preview");

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rows = args.size() > 1 && args[1].toInt() > 0 ? args[1].toInt() : 96000;
    const bool keep = args.contains(QStringLiteral("--keep"));
    bench::ensureReceivedRows(kSchema, rows, 8);

    test::AttachedDatabase adb;
    db::Query query;
    bench::setReceivedQuery(query, kSchema);
    query.open();

    auto report = report::Report::fromJson(bench::storedReceivedReport());
    report::DataPipeline pipeline;
    pipeline.setQuery(&query);
    report->setDataPipeline(&pipeline);
    QImage logo(400, 140, QImage::Format_RGB32);
    logo.fill(QColor(120, 20, 20));
    report->element(QStringLiteral("ppImage2"))->picture = logo;

    report::Viewer viewer; // thumbnails on, as the report's viewer aids say
    viewer.resize(1280, 900);
    viewer.show();
    for (int i = 0; i < 20 && !viewer.windowHandle()->isExposed(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    viewer.setReport(report.get());
    report::ThumbnailStrip *strip = viewer.thumbnails();

    // What the user waits for: pass one (the page total), then page 1 and
    // the strip with its frames drawn.
    QElapsedTimer t;
    t.start();
    const double cpu = cpuMs();
    report->printToDevices();
    const double passOneMs = t.nsecsElapsed() / 1e6;
    const double passOneCpuMs = cpuMs() - cpu;
    viewer.repaint();
    const double firstPageMs = t.nsecsElapsed() / 1e6;
    const double firstPageCpuMs = cpuMs() - cpu;
    const int pages = viewer.pageCount();

    // The miniatures in view, drawn after the page.
    t.restart();
    strip->drawPending();
    const double thumbnailsMs = t.nsecsElapsed() / 1e6;
    const int inView = strip->drawnCount();

    // Scrolling the strip from top to bottom a screen at a time, painting
    // each step as a user's drag does; then what is in view at the end.
    QScrollBar *bar = strip->verticalScrollBar();
    t.restart();
    int steps = 0;
    for (int v = 0; v <= bar->maximum(); v += bar->pageStep(), ++steps) {
        bar->setValue(v);
        strip->viewport()->repaint();
    }
    bar->setValue(bar->maximum());
    strip->drawPending();
    const double scrollMs = t.nsecsElapsed() / 1e6;
    const int drawnAfterScroll = strip->drawnCount();

    t.restart();
    viewer.lastPage();
    viewer.repaint();
    const double lastPageMs = t.nsecsElapsed() / 1e6;

    const double peak = peakMb();
    std::printf("rows %d, pages %d\n", query.recordCount(), pages);
    std::printf("pass one (page total)        %8.1f ms, CPU %.1f ms\n", passOneMs, passOneCpuMs);
    std::printf("first page with the strip    %8.1f ms, CPU %.1f ms (goal <= 100)\n", firstPageMs,
                firstPageCpuMs);
    std::printf("thumbnails in view (%2d)      %8.1f ms\n", inView, thumbnailsMs);
    std::printf("strip scrolled end to end    %8.1f ms, %d steps, %d pages drawn in all\n",
                scrollMs, steps, drawnAfterScroll);
    std::printf("jump to the last page        %8.1f ms\n", lastPageMs);
    std::printf("peak memory                  %8.1f MB\n", peak);
    const QJsonObject figures { { "rows", query.recordCount() },
                                { "pages", pages },
                                { "passOneMs", passOneMs },
                                { "firstPageMs", firstPageMs },
                                { "passOneCpuMs", passOneCpuMs },
                                { "firstPageCpuMs", firstPageCpuMs },
                                { "thumbnailsInView", inView },
                                { "thumbnailsMs", thumbnailsMs },
                                { "scrollSteps", steps },
                                { "scrollMs", scrollMs },
                                { "thumbnailsDrawnAfterScroll", drawnAfterScroll },
                                { "lastPageMs", lastPageMs },
                                { "peakMemoryMb", peak } };
    std::printf("%s\n", QJsonDocument(figures).toJson(QJsonDocument::Compact).constData());
    if (!keep)
        bench::dropReceivedRows(kSchema);
    return 0;
}
