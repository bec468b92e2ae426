#pragma once

// Banded report model: a report with paper, margins and output settings,
// bands (header, detail, footer, summary, group header/footer), groups that
// break on a field's value, and elements placed inside the bands.
//
// Lengths are held in micrometres (thousandths of a millimetre, the unit the
// stored definitions may use as well); use mm() to convert from millimetres.
//
// JSON form (Report::fromJson / Report::toJson):
//
// {
//   "name": "ppReport1",
//   "units": "mm",                  // or "mmThousandths": every length below in 0.001 mm
//   "paper": { "name": "A4", "width": 210, "height": 297,
//              "orientation": "portrait" },        // or "landscape" (swaps width/height)
//   "margins": { "top": 6.35, "bottom": 6.35, "left": 8, "right": 6.35 },
//   "documentName": "Relatório",    // printer queue / PDF title
//   "deviceType": "Screen",         // "Screen", "Printer", "PDFFile", "ArchiveFile"
//   "printerName": "Default",
//   "outputFileName": "",           // file of the PDFFile / ArchiveFile devices
//   "textFileName": "($MyDocuments)\\Report.pdf",           // default PDF file
//   "archiveFileName": "($MyDocuments)\\ReportArchive.raf", // default archive file
//   "showPrintDialog": true, "allowPrintToFile": true, "allowPrintToArchive": true,
//   "twoPass": true,
//   "locale": "pt_BR",              // separators and page wording; default: the module's locale
//   "pipeline": "ppBDEPipeline1",   // name of the data pipeline (resolved by the form loader)
//   "events": { "beforePrint": "ppReport1BeforePrint" },
//   "groups": [ { "name": "ppGroup1", "field": "familia", "newPage": false } ],
//   "bands": [
//     { "name": "ppHeaderBand1", "type": "header", "height": 35.719, "visible": true,
//       "events": { "beforePrint": "ppHeaderBand1BeforePrint" },
//       "elements": [ ELEMENT, ... ] },
//     { "type": "detail", ... }, { "type": "footer", ... }, { "type": "summary", ... },
//     { "type": "groupHeader", "group": "ppGroup1", ... },
//     { "type": "groupFooter", "group": "ppGroup1", ... }
//   ]
// }
//
// ELEMENT:
// { "name": "ppDBText7", "type": T, "left": 125.677, "top": 0, "width": 17.198, "height": 3,
//   "visible": true, "tag": 0,
//   "font": { "family": "Arial", "size": 7, "bold": false, "italic": false,
//             "underline": false, "strikeOut": false, "color": "#000000" },
//   "alignment": "left" | "center" | "right",
//   "transparent": true, "color": "#ffffff",          // background when not transparent
//   ...kind-specific keys }
// T and its keys:
//   "label"          "caption"
//   "dbText"         "field", "displayFormat" (e.g. "#,0.0;-#,0.0"; empty: as returned)
//   "memo"           "caption" or "field"; "stretch": true grows the band with the text
//   "dbCalc"         "field", "function": "sum" | "count", "resetGroup": "ppGroup1"
//                    (absent: over the whole report), "displayFormat"
//   "image"          "stretch": true (fill the box), "center": true, "picture": base64 PNG
//   "line"           "position": "top" | "bottom" | "left" | "right", "weight": points
//   "shape"          "shape": "rectangle" | "ellipse", "brushColor": "#ecebe8" (absent: no
//                    fill), "penColor" (absent: no outline), "penWidth": points
//   "systemVariable" "variable": "printDateTime" | "printDate" | "printTime" | "pageNo" |
//                    "pageCount" | "pageSetDesc"; "displayFormat" (date-time pattern, or a
//                    page text with %1 = page and %2 = page total)
// Colours are "#rrggbb" or the names "clBlack", "clWindowText", "clWhite", "clNavy".
// Labels and texts without "width" take the width of their text. Data-bound texts
// and memos with a width are clipped to their box; a number (calculated values,
// numeric fields, texts written only as a figure) never is: see NumberFit.h.

#include "db/Query.h"
#include "korva_export.h"

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace korva::report {

// Micrometres from millimetres.
constexpr qint32 mm(double millimetres)
{
    return qint32(millimetres * 1000.0 + (millimetres < 0 ? -0.5 : 0.5));
}
constexpr double toMm(qint32 micrometres)
{
    return micrometres / 1000.0;
}

// Failures of the engine (bad definition, missing printer, unwritable file).
class KORVA_EXPORT ReportError : public std::runtime_error
{
public:
    explicit ReportError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

struct KORVA_EXPORT FontSpec
{
    QString family = QStringLiteral("Arial");
    double size = 8.0; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QColor color = Qt::black;

    bool operator==(const FontSpec &o) const = default;
};

enum class ElementType { Label, DBText, Memo, DBCalc, Image, Line, Shape, SystemVariable };
enum class CalcFunction { Sum, Count };
enum class LinePosition { Top, Bottom, Left, Right };
enum class ShapeType { Rectangle, Ellipse };
enum class SystemVariable { PrintDateTime, PrintDate, PrintTime, PageNo, PageCount, PageSetDesc };

class Band;
class Group;

// One element of a band. Plain data: print-time code changes captions,
// pictures and visibility directly.
class KORVA_EXPORT Element
{
public:
    Element(ElementType elementType, const QString &elementName)
        : type(elementType)
        , name(elementName)
    { }

    void setGeometryMm(double l, double t, double w, double h)
    {
        left = mm(l), top = mm(t), width = mm(w), height = mm(h);
    }

    ElementType type;
    QString name;
    qint32 left = 0, top = 0, width = 0, height = 0; // micrometres inside the band
    bool visible = true;
    int tag = 0;
    FontSpec font;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool transparent = true;
    QColor color = Qt::white; // background when not transparent

    QString caption; // label, memo
    QString field; // dbText, memo, dbCalc
    QString displayFormat; // dbText, dbCalc, systemVariable
    bool stretch = false; // memo: grows the band; image: fill the box
    bool center = false; // image
    QImage picture; // image
    CalcFunction function = CalcFunction::Sum;
    QString resetGroup; // dbCalc: name of the group that restarts the sum; empty: never
    LinePosition linePosition = LinePosition::Top;
    double weight = 0.75; // line weight, points
    ShapeType shape = ShapeType::Rectangle;
    QColor brushColor; // invalid: no fill
    QColor penColor; // invalid: no outline
    double penWidth = 0.75;
    SystemVariable variable = SystemVariable::PageSetDesc;
};

enum class BandType { Header, Detail, Footer, Summary, GroupHeader, GroupFooter };

class KORVA_EXPORT Band
{
public:
    Band(BandType bandType, const QString &bandName, qint32 bandHeight)
        : type(bandType)
        , name(bandName)
        , height(bandHeight)
    { }

    Element &addElement(ElementType elementType, const QString &elementName = {});
    Element *element(const QString &elementName) const;
    const std::vector<std::unique_ptr<Element>> &elements() const { return m_elements; }

    BandType type;
    QString name;
    qint32 height; // micrometres; the printed height may grow with stretching memos
    bool visible = true;
    QString group; // group bands: the group's name
    QString beforePrintHandler;
    std::function<void()> beforePrint;

private:
    std::vector<std::unique_ptr<Element>> m_elements;
};

class KORVA_EXPORT Group
{
public:
    QString name;
    QString field; // the group breaks when this field's value changes
    bool newPage = false; // start each group on a new page
};

// The rows a report reads: a query's result, row by row. The pipeline never
// moves the query itself except to make the row current before band events,
// so print-time code reading the query sees the row being printed.
class KORVA_EXPORT DataPipeline : public QObject
{
    Q_OBJECT
public:
    explicit DataPipeline(QObject *parent = nullptr)
        : QObject(parent)
    { }
    void setQuery(db::Query *query) { m_query = query; }
    db::Query *query() const { return m_query; }

private:
    QPointer<db::Query> m_query;
};

enum class Orientation { Portrait, Landscape };

// Paper and margins of a report, in micrometres. Landscape swaps the
// paper's width and height on the page.
struct KORVA_EXPORT PageSetup
{
    QString paperName = QStringLiteral("A4");
    qint32 paperWidth = mm(210), paperHeight = mm(297);
    Orientation orientation = Orientation::Portrait;
    qint32 marginTop = mm(6.35), marginBottom = mm(6.35), marginLeft = mm(6.35),
           marginRight = mm(6.35);

    bool landscape() const { return orientation == Orientation::Landscape; }
    qint32 pageWidth() const { return landscape() ? paperHeight : paperWidth; }
    qint32 pageHeight() const { return landscape() ? paperWidth : paperHeight; }
    qint32 printableWidth() const { return pageWidth() - marginLeft - marginRight; }

    bool operator==(const PageSetup &o) const = default;
};

// Where Report::print sends the pages. The JSON form names them "Screen",
// "Printer", "PDFFile" and "ArchiveFile".
enum class Device { Screen, Printer, PdfFile, ArchiveFile };

class KORVA_EXPORT Report : public QObject
{
    Q_OBJECT
public:
    explicit Report(QObject *parent = nullptr);
    ~Report() override;

    // Definition
    Band &addBand(BandType type, const QString &name = {}, qint32 height = 0);
    Group &addGroup(const QString &name, const QString &field);
    const std::vector<std::unique_ptr<Band>> &bands() const { return m_bands; }
    const std::vector<Group> &groups() const { return m_groups; }
    Band *band(const QString &name) const;
    Band *firstBand(BandType type) const;
    Element *element(const QString &name) const; // any band; names ignore letter case
    void clear();

    static std::unique_ptr<Report> fromJson(const QJsonObject &json, QObject *parent = nullptr);
    void loadJson(const QJsonObject &json); // replaces the definition; throws ReportError
    QJsonObject toJson() const;

    // Page
    const PageSetup &pageSetup() const { return m_pageSetup; }
    void setPageSetup(const PageSetup &page) { m_pageSetup = page; }

    // Output
    Device device() const { return m_device; }
    void setDevice(Device device) { m_device = device; }
    QString documentName = QStringLiteral("Report");
    QString printerName = QStringLiteral("Default");
    QString outputFileName;
    QString textFileName;
    QString archiveFileName;
    bool showPrintDialog = true;
    bool allowPrintToFile = false;
    bool allowPrintToArchive = false;
    bool twoPass = true;
    // Separators of the display formats and the page wording. A definition
    // may name its own ("locale", ownLocale set); otherwise every run takes
    // the module's locale (korva::moduleLocale()) and leaves it here.
    QLocale locale;
    bool ownLocale = false;
    // The locale a run starts with.
    QLocale runLocale() const;

    void setDataPipeline(DataPipeline *pipeline) { m_pipeline = pipeline; }
    DataPipeline *dataPipeline() const { return m_pipeline; }
    QString pipelineName; // as stored; the form loader resolves it

    QString beforePrintHandler;
    std::function<void()> beforePrint;

    // Generates the pages and sends them to device().
    // Device::Screen shows them in a preview dialog unless a viewer is attached
    // (Viewer::setReport), in which case the viewer shows them.
    void print();
    // Generates into the attached viewer (what a preview window calls).
    void printToDevices();

    // The file a file device writes: outputFileName, else the default of the
    // device, with "($MyDocuments)" expanded and backslashes as slashes.
    QString resolvedFileName() const;

    // The viewer showing this report, set by Viewer::setReport.
    void setViewer(QObject *viewer) { m_viewer = viewer; }
    QObject *viewer() const { return m_viewer; }

    // Changes whenever the definition is replaced (clear, loadJson), so a
    // run made before knows its bands are gone.
    quint64 definitionVersion() const { return m_definitionVersion; }

private:
    PageSetup m_pageSetup;
    Device m_device = Device::Screen;
    quint64 m_definitionVersion = 0;
    std::vector<std::unique_ptr<Band>> m_bands;
    std::vector<Group> m_groups;
    QPointer<DataPipeline> m_pipeline;
    QPointer<QObject> m_viewer;
};

KORVA_EXPORT QString elementTypeName(ElementType t);

} // namespace korva::report
