// Report engine benchmark: the product's received-products report (ppReport1
// as stored with its form, read through the form loader) over 100,000 rows
// in families of 8 (about 2,000 A4 pages).
//   bench_report [rows] [--family-rows K] [--pdf-only] [--pdf-threads N] [--out FILE] [--keep]
// --pdf-only skips the viewer figures; --pdf-threads N runs the PDF writer
// on N threads (default: one per core); --out keeps the PDF. Prints the
// figures and one JSON line with them. The data lives in schema h4_bench,
// created on first use (again when rows or K change) and dropped at the end
// unless --keep.

#include "ReceivedProductsBench.h"
#include "db/ModuleLocale.h"
#include "engine/Devices.h"
#include "engine/PdfWriter.h"
#include "engine/Report.h"
#include "engine/ReportDocument.h"
#include "engine/Viewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWindow>
#include <cstdio>

using namespace korva;

using bench::cpuMs;
using bench::peakMb;

const QString kSchema = QStringLiteral("h4_bench");

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rows = args.size() > 1 && args[1].toInt() > 0 ? args[1].toInt() : 100000;
    const bool keep = args.contains(QStringLiteral("--keep"));
    const bool pdfOnly = args.contains(QStringLiteral("--pdf-only"));
    const qsizetype familyAt = args.indexOf(QStringLiteral("--family-rows"));
    const int familyRows = familyAt > 0 ? std::max(1, args.value(familyAt + 1).toInt()) : 8;
    const qsizetype outAt = args.indexOf(QStringLiteral("--out"));
    const QString out = outAt > 0 ? args.value(outAt + 1) : QString();
    const qsizetype threadsAt = args.indexOf(QStringLiteral("--pdf-threads"));
    const int threads = threadsAt > 0 ? std::max(1, args.value(threadsAt + 1).toInt()) : 0;
    bench::ensureReceivedRows(kSchema, rows, familyRows);

    test::AttachedDatabase adb;
    db::Query query;
    bench::setReceivedQuery(query, kSchema);
    QElapsedTimer t;
    t.start();
    query.open();
    const double openMs = t.nsecsElapsed() / 1e6;

    // The report as the form builds it: the stored definition, the locale the
    // module sets for a Portuguese hand-off, the logo and the reception line
    // of the print events.
    auto report = report::Report::fromJson(bench::storedReceivedReport());
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    setModuleLocale(brazil);
    report->locale = brazil;
    report::DataPipeline pipeline;
    pipeline.setQuery(&query);
    report->setDataPipeline(&pipeline);
    QImage logo(400, 140, QImage::Format_RGB32);
    logo.fill(QColor(120, 20, 20));
    report->element(QStringLiteral("ppImage2"))->picture = logo;
    report->band(QStringLiteral("ppHeaderBand1"))->beforePrint = [&] {
        report->element(QStringLiteral("ppLabelRecepcao"))->caption = QStringLiteral("< Todos >");
    };

    // Time to the first page in the viewer: pass one over every row, then
    // the first page laid out and drawn.
    double passOneMs = 0, firstPageMs = 0, firstPageCpuMs = 0, lastPageMs = 0;
    int pages = 0;
    double cpu = 0;
    if (!pdfOnly) {
        report::Viewer viewer;
        viewer.resize(1000, 700);
        viewer.show();
        for (int i = 0; i < 20 && !viewer.windowHandle()->isExposed(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        viewer.setReport(report.get());
        t.restart();
        cpu = cpuMs();
        report->printToDevices();
        passOneMs = t.nsecsElapsed() / 1e6;
        viewer.viewport()->repaint(); // lays out and draws page 1
        firstPageMs = t.nsecsElapsed() / 1e6;
        firstPageCpuMs = cpuMs() - cpu;
        pages = viewer.pageCount();
        t.restart();
        viewer.lastPage();
        viewer.viewport()->repaint();
        lastPageMs = t.nsecsElapsed() / 1e6;
        viewer.setReport(nullptr);
    }

    // Whole report to PDF (a new run, as a print from the preview does).
    QTemporaryDir dir;
    const QString pdf = out.isEmpty() ? dir.filePath(QStringLiteral("relatorio.pdf")) : out;
    report::ReportDocument doc(*report);
    t.restart();
    cpu = cpuMs();
    doc.generate();
    if (threads > 0) // the writer alone, with a given number of threads
        report::writePdfDirect(doc, pdf, 1, doc.pageCount(), threads);
    else
        report::writePdf(doc, pdf); // the PDF device's path

    const double pdfMs = t.nsecsElapsed() / 1e6;
    const double pdfCpuMs = cpuMs() - cpu;
    const double pagesPerSecond = doc.pageCount() / (pdfMs / 1000.0);
    const qint64 pdfBytes = QFileInfo(pdf).size();

    // Display lists only (no device), for comparison.
    t.restart();
    cpu = cpuMs();
    qint64 items = 0;
    for (int i = 0; i < doc.pageCount(); ++i)
        items += qint64(doc.page(i)->items.size());
    const double listMs = t.nsecsElapsed() / 1e6;
    const double listCpuMs = cpuMs() - cpu;

    const double peak = peakMb();
    std::printf("rows %d in families of %d, pages %d (viewer) / %d (pdf)\n", query.recordCount(),
                familyRows, pages, doc.pageCount());
    std::printf("query open                 %8.1f ms\n", openMs);
    std::printf("pass one (page total)      %8.1f ms\n", passOneMs);
    std::printf("first page in the viewer   %8.1f ms, CPU %.1f ms (goal <= 500)\n", firstPageMs,
                firstPageCpuMs);
    std::printf("jump to the last page      %8.1f ms\n", lastPageMs);
    std::printf("PDF, all pages             %8.1f ms, %.0f pages/s, %.2f MB\n", pdfMs,
                pagesPerSecond, pdfBytes / 1048576.0);
    std::printf("   on CPU time             %8.1f ms, %.0f pages/s\n", pdfCpuMs,
                doc.pageCount() / (pdfCpuMs / 1000.0));
    std::printf("display lists only         %8.1f ms, %.0f pages/s, %lld items\n", listMs,
                doc.pageCount() / (listMs / 1000.0), static_cast<long long>(items));
    std::printf("   on CPU time             %8.1f ms, %.0f pages/s\n", listCpuMs,
                doc.pageCount() / (listCpuMs / 1000.0));
    std::printf("peak memory                %8.1f MB (goal <= 80)\n", peak);
    const QJsonObject figures { { "rows", query.recordCount() },
                                { "familyRows", familyRows },
                                { "pages", doc.pageCount() },
                                { "queryOpenMs", openMs },
                                { "passOneMs", passOneMs },
                                { "firstPageMs", firstPageMs },
                                { "firstPageCpuMs", firstPageCpuMs },
                                { "pdfCpuMs", pdfCpuMs },
                                { "displayListCpuMs", listCpuMs },
                                { "lastPageMs", lastPageMs },
                                { "pdfMs", pdfMs },
                                { "pdfPagesPerSecond", pagesPerSecond },
                                { "pdfBytes", pdfBytes },
                                { "displayListPagesPerSecond",
                                  doc.pageCount() / (listMs / 1000.0) },
                                { "peakMemoryMb", peak } };
    std::printf("%s\n", QJsonDocument(figures).toJson(QJsonDocument::Compact).constData());
    if (!keep)
        bench::dropReceivedRows(kSchema);
    return 0;
}
