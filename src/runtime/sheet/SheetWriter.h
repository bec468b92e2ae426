#pragma once

#include "korva_export.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace korva::db {
class AtomicFile;
}

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace korva::sheet {

// Writes an XLSX workbook row by row in constant memory: a row is on disk as
// soon as the next one starts, so rows of a sheet must come in ascending
// order (cells of one row in any order).
//
// The file appears only when close() succeeds. Until then the workbook goes
// to a hidden file beside the target (db::AtomicFile), which then replaces the
// target in one step: an existing file is replaced, or left untouched when
// writing fails or the process is killed, and no partial file ever bears the
// target's name. Symbolic links of other users are not written through.
// Failures throw SheetError.
class KORVA_EXPORT SheetWriter
{
public:
    // The spreadsheet program's width of a column nobody has set.
    static constexpr double DefaultColumnWidth = 8.43;
    // What one cell holds; longer texts are cut to this many characters.
    static constexpr int MaxTextLength = 32767;
    static constexpr int MaxRows = 1048576;
    static constexpr int MaxColumns = 16384;

    SheetWriter();
    ~SheetWriter(); // an unfinished workbook is discarded
    SheetWriter(const SheetWriter &) = delete;
    SheetWriter &operator=(const SheetWriter &) = delete;

    void open(const QString &path);
    bool isOpen() const { return m_workbook != nullptr; }
    QString fileName() const { return m_target; }

    // Adds a worksheet and sends the following cells to it. An empty name
    // takes the program's default (Sheet1, Sheet2, ...).
    void addSheet(const QString &name = {});

    // Width in characters, as the spreadsheet program counts them.
    void setColumnWidth(int col, double width);
    // Keeps the first `rows` rows in view while the sheet scrolls.
    void freezeRows(int rows);
    // A filter button on each column of `row` over the rows down to lastRow.
    void setAutoFilter(int row, int firstCol, int lastRow, int lastCol);

    // A cell format: a number format code as the spreadsheet program writes
    // it ("#,##0.000", "dd/mm/yyyy"; empty for General) and bold text. The
    // same format asked twice gives the same id; NoFormat is General.
    static constexpr int NoFormat = -1;
    int addFormat(const QString &numberFormat, bool bold = false);

    void writeText(int row, int col, const QString &text, int format = NoFormat);
    // Non-finite values go as text.
    void writeNumber(int row, int col, double value, int format = NoFormat);
    void writeInteger(int row, int col, qlonglong value);
    // Date cells show dd/mm/yyyy, and hh:mm:ss after it when there is a time
    // of day. Dates the program cannot hold (before 1900) go as that text.
    void writeDate(int row, int col, const QDate &date);
    void writeDateTime(int row, int col, const QDateTime &dateTime);
    // The same from the system's day count (days since 30/12/1899, time as the fraction).
    void writeDayCount(int row, int col, double days);
    void writeHeader(const QStringList &captions, int row = 0, int format = NoFormat);

    // Assembles the file and puts it in place. On failure the partial file
    // is removed, the workbook is gone and SheetError says why.
    void close();
    // Drops the workbook without writing anything.
    void discard();

private:
    lxw_worksheet *sheet(int row, int col);
    void check(int result, int row, int col);
    lxw_format *format(int id) const;

    lxw_workbook *m_workbook = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_dateFormat = nullptr;
    lxw_format *m_dateTimeFormat = nullptr;
    std::vector<lxw_format *> m_formats;
    QHash<QString, int> m_formatIds;
    QString m_target; // the file the user asked for
    std::unique_ptr<db::AtomicFile> m_file; // where the workbook is assembled
};

} // namespace korva::sheet
