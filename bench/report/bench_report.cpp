// Report engine benchmark: the received-products layout over 100,000 rows in
// families of 8 (about 2,000 A4 pages).
//   bench_report [rows] [--keep]
// Prints the figures and one JSON line with them. The data lives in schema
// h4_bench, created on first use and dropped at the end unless --keep.

#include "PgTest.h"
#include "report/Devices.h"
#include "report/Report.h"
#include "report/ReportDocument.h"
#include "report/Viewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWindow>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

using namespace korva;

namespace {

// The received-products layout: A4 portrait, header with logo, titles and
// filters; family header and footer with totals; summary; footer with the
// user, the print time and the page text.
const char *kLayout = R"({
 "name": "ppReport1", "units": "mm", "locale": "pt_BR",
 "paper": {"name": "A4", "width": 210, "height": 297},
 "margins": {"top": 6.35, "bottom": 6.35, "left": 8.0, "right": 6.35},
 "documentName": "Relatório", "deviceType": "Screen", "twoPass": true,
 "allowPrintToFile": true, "allowPrintToArchive": true,
 "groups": [{"name": "ppGroup1", "field": "familia"}],
 "bands": [
  {"name": "ppHeaderBand1", "type": "header", "height": 35.719, "elements": [
   {"name": "ppImage2", "type": "image", "left": 0.529, "top": 0.265, "width": 42.863, "height": 14.817, "stretch": true, "center": true},
   {"name": "ppLabel1", "type": "label", "caption": "Relação Produtos Recepcionados", "alignment": "right", "left": 111.125, "top": 9.260, "width": 83.873, "font": {"size": 14, "bold": true}},
   {"name": "ppLine4", "type": "line", "left": 0, "top": 15.610, "width": 195.65, "weight": 0.75},
   {"name": "ppLabel2", "type": "label", "caption": "Empresa:", "alignment": "right", "left": 8.731, "top": 17.463, "font": {"size": 8, "italic": true}},
   {"name": "ppDBText1", "type": "dbText", "field": "empresa", "left": 21.696, "top": 17.463, "width": 109.273, "font": {"size": 8, "italic": true}},
   {"name": "ppLabel3", "type": "label", "caption": "Período:", "alignment": "right", "left": 10.319, "top": 21.431, "font": {"size": 8, "italic": true}},
   {"name": "ppDBText2", "type": "dbText", "field": "PERIODO", "left": 21.696, "top": 21.431, "width": 54.504, "font": {"size": 8, "italic": true}},
   {"name": "ppLabel4", "type": "label", "caption": "Tipo Recepção:", "alignment": "right", "left": 1.058, "top": 25.400, "font": {"size": 8, "italic": true}},
   {"name": "ppDBText3", "type": "dbText", "field": "Tipo Recepção", "left": 21.696, "top": 25.400, "width": 54.240, "font": {"size": 8, "italic": true}},
   {"name": "ppLabel17", "type": "label", "caption": "Recepção:", "alignment": "right", "left": 7.355, "top": 29.369, "font": {"size": 8, "italic": true}},
   {"name": "ppLabelRecepcao", "type": "label", "caption": "LabelRecepcao", "left": 21.960, "top": 29.369, "width": 19.643, "font": {"size": 8, "italic": true}}]},
  {"name": "ppDetailBand1", "type": "detail", "height": 2.910, "elements": [
   {"name": "ppDBText5", "type": "dbText", "field": "CODIGO_PRODUTO", "alignment": "right", "left": 0.794, "width": 12.171, "font": {"size": 7}},
   {"name": "ppDBText6", "type": "dbText", "field": "DESCRICAO_PRODUTO", "left": 15.610, "width": 109.538, "font": {"size": 7}},
   {"name": "ppDBText7", "type": "dbText", "field": "quantidade_pc", "displayFormat": "#,0.0;-#,0.0", "alignment": "right", "left": 125.677, "width": 17.198, "font": {"size": 7}},
   {"name": "ppDBText10", "type": "dbText", "field": "quantidade_cx", "displayFormat": "#,0.0;-#,0.0", "alignment": "right", "left": 144.992, "width": 15.346, "font": {"size": 7}},
   {"name": "ppDBText8", "type": "dbText", "field": "peso", "displayFormat": "#,0.000;-#,0.000", "alignment": "right", "left": 162.454, "width": 14.023, "font": {"size": 7}},
   {"name": "ppDBText9", "type": "dbText", "field": "peso_medio", "displayFormat": "#,0.000;-#,0.000", "alignment": "right", "left": 176.742, "width": 17.198, "font": {"size": 7}}]},
  {"name": "ppFooterBand1", "type": "footer", "height": 5.292, "elements": [
   {"name": "ppLine8", "type": "line", "left": 0, "top": 0, "width": 195.65, "weight": 0.75},
   {"name": "ppLabel15", "type": "label", "caption": "Usuário", "left": 59.796, "top": 0.794, "font": {"size": 8}},
   {"name": "ppDBNomeUsuario", "type": "dbText", "field": "USUARIO", "left": 70.115, "top": 0.794, "width": 33.073, "font": {"size": 8}},
   {"name": "ppLabel13", "type": "label", "caption": "Emissão", "left": 141.023, "top": 0.794, "font": {"size": 8}},
   {"name": "ppSystemVariable1", "type": "systemVariable", "variable": "printDateTime", "left": 152.136, "top": 0.794, "width": 26.194, "font": {"size": 8}},
   {"name": "ppSystemVariable2", "type": "systemVariable", "variable": "pageSetDesc", "left": 180.711, "top": 0.794, "width": 10.848, "font": {"size": 8}}]},
  {"name": "ppSummaryBand1", "type": "summary", "height": 7.938, "elements": [
   {"name": "ppLine7", "type": "line", "left": 0, "top": 2.381, "width": 195.65, "weight": 0.75},
   {"name": "ppLabel14", "type": "label", "caption": "Total Geral :", "left": 109.273, "top": 3.175, "font": {"size": 7}},
   {"name": "ppDBCalc4", "type": "dbCalc", "field": "quantidade_pc", "displayFormat": "#,0.0;-#,0.0", "alignment": "right", "left": 125.677, "top": 3.175, "width": 17.198, "font": {"size": 7, "color": "clWindowText"}},
   {"name": "ppDBCalc6", "type": "dbCalc", "field": "quantidade_cx", "displayFormat": "#,0.0;-#,0.0", "alignment": "right", "left": 144.992, "top": 3.175, "width": 15.346, "font": {"size": 7, "color": "clWindowText"}},
   {"name": "ppDBCalc5", "type": "dbCalc", "field": "peso", "displayFormat": "#,0.000;-#,0.000", "alignment": "right", "left": 160.073, "top": 3.175, "width": 16.404, "font": {"size": 7, "color": "clWindowText"}}]},
  {"name": "ppGroupHeaderBand1", "type": "groupHeader", "group": "ppGroup1", "height": 8.202, "elements": [
   {"name": "ppShape1", "type": "shape", "left": 0.265, "top": 0, "width": 196.057, "height": 3.704, "brushColor": "#ecebe8"},
   {"name": "ppLabel10", "type": "label", "caption": "Família:", "left": 0.794, "top": 0, "font": {"size": 8, "bold": true}},
   {"name": "ppDBText4", "type": "dbText", "field": "familia", "left": 12.435, "top": 0, "width": 111.919, "font": {"size": 8, "bold": true}},
   {"name": "ppLine1", "type": "line", "left": 0, "top": 3.440, "width": 195.65, "weight": 0.75},
   {"name": "ppLine6", "type": "line", "left": 0, "top": 3.440, "width": 195.65, "weight": 0.75},
   {"name": "ppLabel5", "type": "label", "caption": "Produto", "left": 3.175, "top": 3.969, "font": {"size": 8}},
   {"name": "ppLabel6", "type": "label", "caption": "Descrição", "left": 15.610, "top": 3.969, "font": {"size": 8}},
   {"name": "ppLabel7", "type": "label", "caption": "Qtde Peças", "left": 128.323, "top": 3.969, "font": {"size": 8}},
   {"name": "ppLabel16", "type": "label", "caption": "Qtde Caixas", "left": 144.992, "top": 3.969, "font": {"size": 8}},
   {"name": "ppLabel8", "type": "label", "caption": "Peso", "alignment": "right", "left": 170.127, "top": 3.969, "width": 6.350, "font": {"size": 8}},
   {"name": "ppLabel9", "type": "label", "caption": "Peso médio", "left": 178.859, "top": 3.969, "font": {"size": 8}},
   {"name": "ppLine2", "type": "line", "left": 0, "top": 7.408, "width": 195.65, "weight": 0.75}]},
  {"name": "ppGroupFooterBand1", "type": "groupFooter", "group": "ppGroup1", "height": 7.408, "elements": [
   {"name": "ppLine3", "type": "line", "left": 127.794, "top": 0.529, "width": 15.081, "weight": 0.75},
   {"name": "ppLine9", "type": "line", "left": 145.257, "top": 0.529, "width": 15.081, "weight": 0.75},
   {"name": "ppLine5", "type": "line", "left": 161.396, "top": 0.529, "width": 15.081, "weight": 0.75},
   {"name": "ppLabel11", "type": "label", "caption": "Total por Família :", "left": 103.188, "top": 1.588, "font": {"size": 7}},
   {"name": "ppDBCalc1", "type": "dbCalc", "field": "quantidade_pc", "resetGroup": "ppGroup1", "displayFormat": "#,0.0;-#,0.0", "alignment": "right", "left": 127.529, "top": 1.588, "width": 15.346, "font": {"size": 7, "color": "clWindowText"}},
   {"name": "ppDBCalc3", "type": "dbCalc", "field": "quantidade_cx", "resetGroup": "ppGroup1", "displayFormat": "#,0.0;-#,0.0", "alignment": "right", "left": 144.992, "top": 1.588, "width": 15.346, "font": {"size": 7, "color": "clWindowText"}},
   {"name": "ppDBCalc2", "type": "dbCalc", "field": "peso", "resetGroup": "ppGroup1", "displayFormat": "#,0.000;-#,0.000", "alignment": "right", "left": 162.984, "top": 1.588, "width": 13.494, "font": {"size": 7, "color": "clWindowText"}}]}
 ]})";

// CPU time of the process in milliseconds: the machine may be shared, so
// wall-clock figures are shown next to the CPU they took.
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

void ensureData(int rows)
{
    const QString have = test::psql(QStringLiteral(
        "select count(*) from information_schema.tables where table_schema = 'h4_bench'"
        " and table_name = 'recv'"));
    if (have == u"1"
        && test::psql(QStringLiteral("select count(*) from h4_bench.recv"))
            == QString::number(rows))
        return;
    test::psql(QStringLiteral(
                   "drop schema if exists h4_bench cascade; create schema h4_bench;"
                   "create table h4_bench.recv as select"
                   " 'FRIGORIFICO MODELO LTDA' empresa, '01/01/2026 a 31/01/2026' periodo,"
                   " case when g % 50 = 0 then 'Devolução de Produtos' else 'Todos' end tipo,"
                   " lpad((g / 8)::text, 5, '0') || ' - FAMILIA ' || (g / 8) familia,"
                   " (100000 + g)::numeric codigo_produto,"
                   " 'PRODUTO CONGELADO EMBALAGEM ' || g || ' KG' descricao_produto,"
                   " (g % 1000 + 0.5)::numeric quantidade_pc, (g % 40 + 1)::numeric quantidade_cx,"
                   " (g % 997 * 1.237)::numeric peso, (g % 97 * 0.113)::numeric peso_medio,"
                   " 'KORVA_APP'::text usuario"
                   " from generate_series(0, %1 - 1) g;"
                   "analyze h4_bench.recv;")
                   .arg(rows));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rows = args.size() > 1 && args[1].toInt() > 0 ? args[1].toInt() : 100000;
    const bool keep = args.contains(QStringLiteral("--keep"));
    ensureData(rows);

    test::AttachedDatabase adb;
    db::Query query;
    query.setDatabaseName(QStringLiteral("Data_Base"));
    query.setSql({ QStringLiteral("select empresa, periodo \"PERIODO\", tipo \"Tipo Recepção\","),
                   QStringLiteral("       familia, codigo_produto \"CODIGO_PRODUTO\","),
                   QStringLiteral("       descricao_produto \"DESCRICAO_PRODUTO\", quantidade_pc,"),
                   QStringLiteral("       quantidade_cx, peso, peso_medio, usuario \"USUARIO\""),
                   QStringLiteral("  from h4_bench.recv order by familia, codigo_produto") });
    QElapsedTimer t;
    t.start();
    query.open();
    const double openMs = t.nsecsElapsed() / 1e6;

    auto report = report::Report::fromJson(QJsonDocument::fromJson(kLayout).object());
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
    report::Viewer viewer;
    viewer.resize(1000, 700);
    viewer.show();
    for (int i = 0; i < 20 && !viewer.windowHandle()->isExposed(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    viewer.setReport(report.get());
    t.restart();
    double cpu = cpuMs();
    report->printToDevices();
    const double passOneMs = t.nsecsElapsed() / 1e6;
    viewer.viewport()->repaint(); // lays out and draws page 1
    const double firstPageMs = t.nsecsElapsed() / 1e6;
    const double firstPageCpuMs = cpuMs() - cpu;
    const int pages = viewer.pageCount();
    t.restart();
    viewer.lastPage();
    viewer.viewport()->repaint();
    const double lastPageMs = t.nsecsElapsed() / 1e6;

    // Whole report to PDF (a new run, as a print from the preview does).
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("relatorio.pdf"));
    report::ReportDocument doc(*report);
    t.restart();
    cpu = cpuMs();
    doc.generate();
    report::writePdf(doc, pdf);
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
    std::printf("rows %d, pages %d (viewer) / %d (pdf)\n", query.recordCount(), pages,
                doc.pageCount());
    std::printf("query open                 %8.1f ms\n", openMs);
    std::printf("pass one (page total)      %8.1f ms\n", passOneMs);
    std::printf("first page in the viewer   %8.1f ms, CPU %.1f ms (goal <= 500)\n", firstPageMs,
                firstPageCpuMs);
    std::printf("jump to the last page      %8.1f ms\n", lastPageMs);
    std::printf("PDF, all pages             %8.1f ms, %.0f pages/s (goal >= 500), %.1f MB\n", pdfMs,
                pagesPerSecond, pdfBytes / 1048576.0);
    std::printf("   on CPU time             %8.1f ms, %.0f pages/s\n", pdfCpuMs,
                doc.pageCount() / (pdfCpuMs / 1000.0));
    std::printf("display lists only         %8.1f ms, %.0f pages/s, %lld items\n", listMs,
                doc.pageCount() / (listMs / 1000.0), static_cast<long long>(items));
    std::printf("   on CPU time             %8.1f ms, %.0f pages/s\n", listCpuMs,
                doc.pageCount() / (listCpuMs / 1000.0));
    std::printf("peak memory                %8.1f MB (goal <= 300)\n", peak);
    const QJsonObject figures { { "rows", query.recordCount() },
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
        test::psql(QStringLiteral("drop schema if exists h4_bench cascade"));
    return 0;
}
