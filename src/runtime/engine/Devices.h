#pragma once

// Output devices of the report engine: PDF file, printer and archive file.
// Pages come from any PageSource (a report run or an archive read back).
//
// The printer device sends its pages to a PDF file instead of a printer when
// the environment variable KORVA_PRINTER_PDF names a file (tests, machines
// without a print server); no print dialog is shown then. A PDF file chosen
// in the print dialog is written by the PDF device as well.
//
// Archive files: a QDataStream (Qt 6.4) of the magic "KRA1", a format
// version, the document name, the font table, the image table (PNG) and the
// pages with their items and texts. readArchive opens them again.

#include "PageList.h"

#include <QString>
#include <memory>

namespace korva::report {

struct KORVA_EXPORT PrintSettings
{
    QString documentName;
    QString printerName = QStringLiteral("Default");
    bool showPrintDialog = true;
    bool allowPrintToFile = false;
};

// Writes all pages (or pages first..last, 1-based) to a PDF file with the
// fonts embedded as subsets. Throws ReportError when the file cannot be written.
// Like every output file (archives too), it replaces the target only when
// complete (db::AtomicFile): a failure leaves the old file as it was.
// The engine's own writer is used; documents with fonts that are not
// TrueType, or any document when KORVA_PDF_QT is set, go through Qt's PDF engine.
KORVA_EXPORT void writePdf(PageSource &pages, const QString &fileName, int first = 1,
                           int last = -1);

// Prints through a printer (or KORVA_PRINTER_PDF). Returns false when the
// user cancels the print dialog. Throws ReportError when no printer exists.
KORVA_EXPORT bool printPages(PageSource &pages, const PrintSettings &settings);

KORVA_EXPORT void writeArchive(PageSource &pages, const QString &fileName);
KORVA_EXPORT std::unique_ptr<PageSource> readArchive(const QString &fileName);

} // namespace korva::report
