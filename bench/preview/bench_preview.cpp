// Preview benchmark: the received-products layout as the product stores it,
// over rows in families of 8 (96,000 rows give about 2,000 A4 pages), shown
// in the page viewer with its thumbnail strip at a maximised window's size.
//   bench_preview [rows] [--keep]
// Prints the figures and one JSON line with them. The data lives in schema
// bench_preview, created on first use and dropped at the end unless --keep.

#include "PgTest.h"
#include "report/Report.h"
#include "report/Viewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QWindow>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

using namespace korva;

namespace {

// CPU time of the process: the machine may be shared, so wall-clock figures
// are shown next to the CPU they took.
double cpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double peakMb()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// ppReport1 as the report form stores it.
QJsonObject storedLayout()
{
    QFile f(QStringLiteral(KORVA_FORMS_DIR "/TF_RRelacaoProdutosRecepcionados.json"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(f.fileName()));
    const QJsonObject form = QJsonDocument::fromJson(f.readAll()).object();
    return form.value(QStringLiteral("reports"))
        .toObject()
        .value(QStringLiteral("ppReport1"))
        .toObject();
}

void ensureData(int rows)
{
    if (test::psql(QStringLiteral("select count(*) from information_schema.tables where "
                                  "table_schema = 'bench_preview' and table_name = 'recv'"))
            == u"1"
        && test::psql(QStringLiteral("select count(*) from bench_preview.recv"))
            == QString::number(rows))
        return;
    test::psql(QStringLiteral(
                   "drop schema if exists bench_preview cascade; create schema bench_preview;"
                   "create table bench_preview.recv as select"
                   " '1 - FRIGORIFICO MODELO LTDA' empresa, '01/01/2026 a 31/01/2026' periodo,"
                   " 'Todos' tipo, lpad((g / 8)::text, 5, '0') || ' - FAMILIA ' || (g / 8) familia,"
                   " (100000 + g)::text codigo_produto,"
                   " 'PRODUTO CONGELADO EMBALAGEM ' || g || ' KG' descricao_produto,"
                   " (g % 1000 + 0.5)::numeric quantidade_pc, (g % 40 + 1)::numeric quantidade_cx,"
                   " (g % 997 * 1.237)::numeric peso, (g % 97 * 0.113)::numeric peso_medio,"
                   " 'KORVA_APP'::text usuario"
                   " from generate_series(0, %1 - 1) g; analyze bench_preview.recv;")
                   .arg(rows));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rows = args.size() > 1 && args[1].toInt() > 0 ? args[1].toInt() : 96000;
    const bool keep = args.contains(QStringLiteral("--keep"));
    ensureData(rows);

    test::AttachedDatabase adb;
    db::Query query;
    query.setDatabaseName(QStringLiteral("Data_Base"));
    query.setSql({ QStringLiteral("select empresa, periodo \"PERIODO\", tipo \"Tipo Recepção\","),
                   QStringLiteral("       familia, codigo_produto \"CODIGO_PRODUTO\","),
                   QStringLiteral("       descricao_produto \"DESCRICAO_PRODUTO\", quantidade_pc,"),
                   QStringLiteral("       quantidade_cx, peso, peso_medio, usuario \"USUARIO\""),
                   QStringLiteral("  from bench_preview.recv order by familia, codigo_produto") });
    query.open();

    auto report = report::Report::fromJson(storedLayout());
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
        test::psql(QStringLiteral("drop schema if exists bench_preview cascade"));
    return 0;
}
