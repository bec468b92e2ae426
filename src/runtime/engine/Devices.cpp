/*
 * Sends report pages to a printer, a PDF file or an archive file, and loads an archive back as a
 * page source. Report::print generates the pages and picks the target from the device setting; the
 * writers see only a PageSource, so a fresh report and a loaded archive take the same path. The Qt
 * PDF path and the archive writer put their bytes into an AtomicFile through openOutput, and the
 * target changes only at commitOutput, so an exception before that leaves an existing file as it
 * was. Failures are thrown as ReportError, while a user who cancels a dialog just gets false from
 * printPages.
 */
#include "Devices.h"

#include "PdfWriter.h"
#include "Renderer.h"
#include "ReportDocument.h"
#include "Viewer.h"
#include "db/AtomicFile.h"
#include "db/DbError.h"

#include <QApplication>
#include <QDataStream>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace korva::report {

namespace {

constexpr quint32 kArchiveMagic = 0x4B524131; // "KRA1"
// The reader accepts 1 up to this value, so raise it whenever the field layout changes and keep a
// branch in readArchive for the older layouts.
constexpr quint16 kArchiveVersion = 2; // 2: text items carry their shrunk size

// Wait cursor while the engine works, when there is a widget application.
class WaitCursor
{
public:
    // Qt keeps override cursors on a stack, so instances may nest as long as each set has its
    // restore. m_on records whether this one pushed a cursor.
    WaitCursor()
        : m_on(qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr)
    {
        if (m_on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (m_on)
            QApplication::restoreOverrideCursor();
    }

private:
    bool m_on;
};

// Gives the paper layout for one page, with no margins. QPageSize wants the short side first and
// the orientation turns it: a page of 297 x 210 mm becomes size 210 x 297 with Landscape. A square
// page counts as portrait.
QPageLayout layoutFor(const Page &page)
{
    const double w = toMm(page.width), h = toMm(page.height);
    const bool landscape = w > h;
    // ExactMatch keeps odd report sizes as they are instead of snapping them to a standard paper
    // of nearly the same size.
    const QPageSize size(QSizeF(std::min(w, h), std::max(w, h)), QPageSize::Millimeter, QString(),
                         QPageSize::ExactMatch);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(), QPageLayout::Millimeter);
}

// Draws pages first to last, both counted from 1 and inclusive, while PageSource counts from 0.
// The caller must have set the layout of the first page and begun the painter, because that page
// is already open on the device.
void renderRange(PageSource &pages, QPagedPaintDevice &device, QPainter &painter, int first,
                 int last, double pxPerMm)
{
    PageRenderer renderer(pages.fonts(), pages.images());
    for (int i = first; i <= last; ++i) {
        const auto page = pages.page(i - 1);
        // A new layout takes effect at the next page break, so it has to be set before newPage().
        // This is what lets one report mix page sizes and orientations.
        if (i > first) {
            device.setPageLayout(layoutFor(*page));
            device.newPage();
        }
        renderer.render(painter, *page, pxPerMm);
    }
}

ReportError cannotWrite(const QString &fileName)
{
    return ReportError(QStringLiteral("The file \"%1\" cannot be written.")
                           .arg(QDir::toNativeSeparators(fileName)));
}

// The output file beside its target (db::AtomicFile), as a device for Qt's writers.
void openOutput(db::AtomicFile &out, QFile &device)
{
    if (!out.open()) {
        if (out.error() == db::AtomicFile::ForeignLink)
            throw ReportError(db::AtomicFile::foreignLinkMessage(out.target()));
        throw cannotWrite(out.target());
    }
    // QFile only borrows the descriptor. With DontCloseHandle, closing it leaves the descriptor
    // open for AtomicFile, which still needs it for the commit.
    if (!device.open(out.descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        throw cannotWrite(out.target());
}

void commitOutput(db::AtomicFile &out, QFile &device)
{
    // Data may still sit in QFile's buffer, so it is flushed before the commit. The result is
    // taken before close(), which does not report flush errors.
    const bool written = device.flush() && device.error() == QFileDevice::NoError;
    device.close();
    if (!written || !out.commit())
        throw cannotWrite(out.target());
}

// Holds a whole archive in memory: readArchive fills the public fields once, and page() then hands
// out shared pointers without any layout work.
class ArchiveDocument : public PageSource
{
public:
    int pageCount() const override { return int(pages.size()); }
    std::shared_ptr<const Page> page(int index) override
    {
        if (index < 0 || index >= pageCount())
            throw ReportError(QStringLiteral("Page %1 does not exist.").arg(index + 1));
        return pages[size_t(index)];
    }
    const QList<FontSpec> &fonts() const override { return fontTable; }
    const QList<QImage> &images() const override { return imageTable; }
    QString documentName() const override { return name; }

    QString name;
    QList<FontSpec> fontTable;
    QList<QImage> imageTable;
    std::vector<std::shared_ptr<const Page>> pages;
};

} // namespace

// Writes pages first to last, counted from 1 and inclusive. A negative or too large last means the
// final page, and first is raised to 1: with 5 pages, 0 to 9 becomes 1 to 5, while a first of 6 is
// refused.
void writePdf(PageSource &pages, const QString &fileName, int first, int last)
{
    if (fileName.isEmpty())
        throw ReportError(QStringLiteral("No file name was given for the PDF file."));
    const int count = pages.pageCount();
    if (last < 0 || last > count)
        last = count;
    first = std::max(first, 1);
    if (count == 0 || first > last)
        throw ReportError(QStringLiteral("The report has no pages to write."));
    WaitCursor wait;
    const auto firstPage = pages.page(first - 1);
    // The direct writer goes first, and a false result falls through to QPdfWriter below. Setting
    // KORVA_PDF_QT to any non-empty value skips the direct writer.
    if (qEnvironmentVariableIsEmpty("KORVA_PDF_QT") && writePdfDirect(pages, fileName, first, last))
        return;
    db::AtomicFile out(fileName);
    QFile device;
    openOutput(out, device);
    QPdfWriter writer(&device);
    writer.setResolution(1200);
    writer.setTitle(pages.documentName());
    writer.setCreator(QStringLiteral("Korva"));
    // The layout must be in place before painter.begin(), which opens the first page; renderRange
    // sets it only from the second page on.
    writer.setPageLayout(layoutFor(*firstPage));
    QPainter painter;
    if (!painter.begin(&writer))
        throw cannotWrite(fileName);
    try {
        // Resolution is in dots per inch, so dividing by 25.4 gives dots per millimetre: 1200 dpi
        // is about 47.2.
        renderRange(pages, writer, painter, first, last, writer.resolution() / 25.4);
    } catch (...) {
        painter.end();
        throw; // the target stays as it was
    }
    // Ending the painter makes QPdfWriter write the closing parts of the PDF, so it must come
    // before the commit.
    if (!painter.end())
        throw cannotWrite(fileName);
    commitOutput(out, device);
}

// Without a printer the user can still get the pages: as a PDF file chosen
// in a save dialog (cancelling prints nothing). Without a window system there
// is nobody to ask.
static bool savePdfInstead(PageSource &pages, const PrintSettings &settings)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw ReportError(QStringLiteral("No printer is installed."));
    QFileDialog dialog(
        QApplication::activeWindow(),
        db::userText(QStringLiteral("No printer is installed. Save the report as a PDF file")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(db::userText(QStringLiteral("PDF files (*.pdf)")));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    dialog.setDirectory(QDir(documents).exists() ? documents : QDir::homePath());
    QString name = settings.documentName.isEmpty() ? pages.documentName() : settings.documentName;
    // Replaces characters that file names cannot hold on Windows, so a title such as "Sales
    // 05/2024" is offered as "Sales 05_2024.pdf".
    name.replace(QRegularExpression(QStringLiteral(R"([/\\:*?"<>|])")), QStringLiteral("_"));
    dialog.selectFile((name.isEmpty() ? QStringLiteral("report") : name) + QStringLiteral(".pdf"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    writePdf(pages, dialog.selectedFiles().constFirst());
    return true;
}

// Returns true once the pages went out and false when the user cancelled. A non-empty
// KORVA_PRINTER_PDF wins over all printer settings and sends every job to that PDF file without a
// dialog.
bool printPages(PageSource &pages, const PrintSettings &settings)
{
    const int count = pages.pageCount();
    if (count == 0)
        throw ReportError(QStringLiteral("The report has no pages to print."));
    const QString redirect = qEnvironmentVariable("KORVA_PRINTER_PDF");
    if (!redirect.isEmpty()) {
        writePdf(pages, redirect);
        return true;
    }
    // An empty name or "Default" in any letter case means the system's default printer. An unknown
    // name also ends up there, and only when no default exists is a PDF file offered.
    QPrinterInfo info = settings.printerName.isEmpty()
            || settings.printerName.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0
        ? QPrinterInfo::defaultPrinter()
        : QPrinterInfo::printerInfo(settings.printerName);
    if (info.isNull())
        info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return savePdfInstead(pages, settings);
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(settings.documentName.isEmpty() ? pages.documentName()
                                                       : settings.documentName);
    // Puts the origin at the corner of the paper instead of the printable area, so that page
    // coordinates are not shifted by the printer's margins.
    printer.setFullPage(true);
    printer.setPageLayout(layoutFor(*pages.page(0)));
    printer.setFromTo(1, count);
    int first = 1, last = count;
    if (settings.showPrintDialog) {
        QPrintDialog dialog(&printer);
        dialog.setMinMax(1, count);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, settings.allowPrintToFile);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        // The chosen range is cut to the pages that exist: with 10 pages, 3 to 20 prints 3 to 10.
        // Any other choice in the dialog keeps the full range.
        if (printer.printRange() == QPrinter::PageRange) {
            first = std::max(1, printer.fromPage());
            last = std::min(count, printer.toPage());
        }
        // Printing to a PDF file goes through the PDF device, as the file
        // devices and the batch report do.
        if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
            writePdf(pages, printer.outputFileName(), first, last);
            return true;
        }
    }
    // Created only after the dialog has closed, so the user never has to work in it under a wait
    // cursor.
    WaitCursor wait;
    QPainter painter;
    if (!painter.begin(&printer))
        throw ReportError(
            QStringLiteral("The printer \"%1\" cannot be used.").arg(info.printerName()));
    renderRange(pages, printer, painter, first, last, printer.resolution() / 25.4);
    painter.end();
    return true;
}

// Writes magic, version and name, then the fonts, the images and the pages, each list preceded by
// its count. readArchive reads the same fields in the same order and widths, so change both
// together.
void writeArchive(PageSource &pages, const QString &fileName)
{
    if (fileName.isEmpty())
        throw ReportError(QStringLiteral("No file name was given for the archive."));
    WaitCursor wait;
    db::AtomicFile target(fileName);
    QFile file;
    openOutput(target, file);
    QDataStream out(&file);
    // The stream version fixes how Qt types such as QString and QImage are encoded. It must equal
    // the one in readArchive, whatever Qt release the program runs on.
    out.setVersion(QDataStream::Qt_6_4);
    const int count = pages.pageCount();
    // Lay every page out first: images join the table while pages are laid
    // out, and the reader needs the tables before the pages.
    std::vector<std::shared_ptr<const Page>> all;
    all.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        all.push_back(pages.page(i));
    out << kArchiveMagic << kArchiveVersion << pages.documentName();
    out << quint32(pages.fonts().size());
    for (const FontSpec &f : pages.fonts())
        out << f.family << f.size << f.bold << f.italic << f.underline << f.strikeOut
            << quint32(f.color.rgba());
    out << quint32(pages.images().size());
    for (const QImage &img : pages.images())
        out << img;
    out << quint32(count);
    for (const auto &p : all) {
        out << qint32(p->number) << p->width << p->height << p->texts << quint32(p->items.size());
        for (const PageItem &it : p->items)
            out << quint8(it.kind) << it.flags << it.font << it.x << it.y << it.w << it.h
                << quint32(it.color) << quint32(it.fill) << it.penWidth << it.textWidth << it.ref
                << it.textSize;
    }
    // QDataStream keeps its first error until it is reset, so one check here covers every write
    // above.
    if (out.status() != QDataStream::Ok)
        throw cannotWrite(fileName);
    commitOutput(target, file);
}

// Loads the whole archive before returning, and throws if the file cannot be opened, has the wrong
// magic or version, or ends too early.
std::unique_ptr<PageSource> readArchive(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("The file \"%1\" cannot be opened.")
                              .arg(QDir::toNativeSeparators(fileName)));
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_4);
    const auto bad = [&] {
        return ReportError(QStringLiteral("The file \"%1\" is not a report archive.")
                               .arg(QDir::toNativeSeparators(fileName)));
    };
    quint32 magic = 0;
    quint16 version = 0;
    in >> magic >> version;
    if (magic != kArchiveMagic || version < 1 || version > kArchiveVersion)
        throw bad();
    auto doc = std::make_unique<ArchiveDocument>();
    in >> doc->name;
    quint32 n = 0;
    in >> n;
    if (n > 65535)
        throw bad();
    for (quint32 i = 0; i < n; ++i) {
        FontSpec f;
        quint32 rgba = 0;
        in >> f.family >> f.size >> f.bold >> f.italic >> f.underline >> f.strikeOut >> rgba;
        f.color = QColor::fromRgba(rgba);
        doc->fontTable.append(f);
    }
    in >> n;
    // A failed read stops the loop, so a count larger than the data does not keep adding empty
    // images. The check after the page loop then rejects the file.
    for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        QImage img;
        in >> img;
        doc->imageTable.append(img);
    }
    quint32 pageCount = 0;
    in >> pageCount;
    for (quint32 i = 0; i < pageCount && in.status() == QDataStream::Ok; ++i) {
        auto p = std::make_shared<Page>();
        qint32 number = 0;
        quint32 items = 0;
        in >> number >> p->width >> p->height >> p->texts >> items;
        // Checked before the resize, so that a damaged count does not lead to a huge allocation.
        if (in.status() != QDataStream::Ok || items > 10'000'000)
            throw bad();
        p->number = number;
        p->items.resize(items);
        for (PageItem &it : p->items) {
            quint8 kind = 0;
            quint32 color = 0, fill = 0;
            in >> kind >> it.flags >> it.font >> it.x >> it.y >> it.w >> it.h >> color >> fill
                >> it.penWidth >> it.textWidth >> it.ref;
            // Version 1 items end at ref; reading textSize from them would shift every later
            // field. They keep the default that PageItem gives it.
            if (version >= 2)
                in >> it.textSize;
            // Text items must point into the font table read above: with 3 fonts, index 3 is
            // refused.
            if (kind > PageItem::Image
                || (kind == PageItem::Text && it.font >= doc->fontTable.size()))
                throw bad();
            it.kind = PageItem::Kind(kind);
            it.color = color;
            it.fill = fill;
        }
        doc->pages.push_back(std::move(p));
    }
    if (in.status() != QDataStream::Ok)
        throw bad();
    return doc;
}

// Report::print and printToDevices live here, next to the devices they use.
void Report::print()
{
    if (m_device == Device::Screen) {
        // An attached viewer shows the report itself. Without one, a modal dialog with a temporary
        // viewer is opened, and print() returns when it is closed.
        if (auto *v = qobject_cast<Viewer *>(m_viewer.data())) {
            v->generate();
            return;
        }
        QDialog dialog;
        dialog.setWindowTitle(documentName);
        auto *layout = new QVBoxLayout(&dialog);
        auto *viewer = new Viewer(&dialog);
        layout->addWidget(viewer);
        dialog.resize(900, 700);
        viewer->setReport(this);
        viewer->generate();
        dialog.exec();
        // Detaches the report, which outlives this call, before the dialog is destroyed and
        // deletes its child viewer.
        viewer->setReport(nullptr);
        return;
    }
    ReportDocument doc(*this);
    {
        // The inner block ends the wait cursor before printPages may open a dialog.
        WaitCursor wait;
        doc.generate();
    }
    if (m_device == Device::Printer) {
        printPages(doc,
                   PrintSettings { documentName, printerName, showPrintDialog, allowPrintToFile });
    } else {
        const QString file = resolvedFileName();
        if (file.isEmpty())
            throw ReportError(QStringLiteral("No output file name was given for the report."));
        if (m_device == Device::PdfFile)
            writePdf(doc, file);
        else
            writeArchive(doc, file);
    }
}

void Report::printToDevices()
{
    // An attached viewer takes precedence over the device setting here, whereas print() looks at
    // it only for Device::Screen.
    if (auto *v = qobject_cast<Viewer *>(m_viewer.data()))
        v->generate();
    else
        print();
}

} // namespace korva::report
