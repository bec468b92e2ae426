/*
 * Builds one workbook at a time through libxlsxwriter and puts it at its target when finished.
 * open() prepares the file and the two date formats; the cell writers then get the current
 * worksheet from sheet(), which also enforces the row and column limits, and hand the library's
 * result code to check(), which turns an error into SheetError. m_workbook marks the writer as
 * open, m_sheet is where cells go, and m_file holds the output until close() commits it or
 * discard() drops it. Dates become 1900-system serial numbers on the way, and those outside that
 * range go out as text.
 */
#include "SheetWriter.h"

#include "SheetError.h"
#include "db/AtomicFile.h"
#include "db/DateTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <xlsxwriter.h>

namespace korva::sheet {

namespace {

QString systemError(int err)
{
    // strerror() answers in the encoding of the C locale, not necessarily UTF-8.
    return QString::fromLocal8Bit(std::strerror(err));
}

// Serial day of the spreadsheet program's 1900 date system, which counts a
// 29/02/1900 that never was; -1 when the date is out of its range.
double excelSerial(const QDate &date)
{
    static const QDate epoch(1899, 12, 30);
    static const QDate first(1900, 1, 1);
    static const QDate leapBug(1900, 3, 1);
    static const QDate last(9999, 12, 31);
    if (!date.isValid() || date < first || date > last)
        return -1;
    const double days = double(epoch.daysTo(date));
    // From 01/03/1900 on, the plain distance from the epoch is the serial: 61 for that day.
    // Earlier dates lie before the extra leap day, so one is taken off: 28/02/1900 is 60 days from
    // the epoch and becomes 59, 01/01/1900 is 2 and becomes 1. Serial 60 is never produced.
    return date < leapBug ? days - 1 : days;
}

} // namespace

// Defined here and not in the header because the unique_ptr member needs the complete
// db::AtomicFile, which the header only declares.
SheetWriter::SheetWriter() = default;

SheetWriter::~SheetWriter()
{
    // Does nothing after a finished close(), which has already cleared both the workbook and the
    // file.
    discard();
}

void SheetWriter::open(const QString &path)
{
    if (isOpen())
        throw SheetError(QStringLiteral("A workbook is already open for '%1'.").arg(m_target));
    if (path.trimmed().isEmpty())
        throw SheetError(QStringLiteral("No file name was given for the spreadsheet."));

    // Set before the file is tried, so fileName() gives this path even when open() throws.
    m_target = path;
    m_file = std::make_unique<db::AtomicFile>(path);
    if (!m_file->open()) {
        // The error and its text are copied first, because the reset destroys the object that
        // holds them.
        const db::AtomicFile::Error error = m_file->error();
        const QString reason = m_file->errorString();
        m_file.reset();
        if (error == db::AtomicFile::ForeignLink)
            throw SheetError(db::AtomicFile::foreignLinkMessage(path));
        if (error == db::AtomicFile::IsFolder)
            throw SheetError(
                QStringLiteral("Cannot write the spreadsheet '%1': it is a folder.").arg(path));
        // A folder on the way that is missing or is a file: named.
        const QString dir = QFileInfo(path).absolutePath();
        const QFileInfo dirInfo(dir);
        if (!dirInfo.isDir())
            throw SheetError(QStringLiteral("Cannot create the spreadsheet '%1': '%2' %3.")
                                 .arg(path, QDir::toNativeSeparators(dir),
                                      dirInfo.exists() ? QStringLiteral("is not a folder")
                                                       : QStringLiteral("does not exist")));
        throw SheetError(
            QStringLiteral("Cannot create the spreadsheet '%1': %2").arg(path, reason));
    }

    lxw_workbook_options options {};
    // In this mode the library keeps only the current row in memory. The price is the ascending
    // row order that check() reports on.
    options.constant_memory = LXW_TRUE;
    // The library opens the file by name: the name of the very file being written.
    const QByteArray name = QFile::encodeName(m_file->openPath());
    m_workbook = workbook_new_opt(name.constData(), &options);
    if (!m_workbook) {
        m_file.reset();
        throw SheetError(
            QStringLiteral("Cannot start the spreadsheet '%1': out of memory.").arg(path));
    }
    // Formats belong to the workbook and are freed with it, so the two date formats are made anew
    // for each one.
    m_dateFormat = workbook_add_format(m_workbook);
    format_set_num_format(m_dateFormat, "dd/mm/yyyy");
    m_dateTimeFormat = workbook_add_format(m_workbook);
    format_set_num_format(m_dateTimeFormat, "dd/mm/yyyy hh:mm:ss");
    // Entries left from an earlier workbook point to freed formats. Ids start again at 0, so an id
    // from addFormat() is good only for the workbook it was asked for.
    m_formats.clear();
    m_formatIds.clear();
}

int SheetWriter::addFormat(const QString &numberFormat, bool bold)
{
    if (!isOpen())
        throw SheetError(QStringLiteral("No workbook is open."));
    // Plain General needs no format object: format() maps NoFormat to null, which the library
    // takes as no format.
    if (numberFormat.isEmpty() && !bold)
        return NoFormat;
    // The bar is there for plain formats too, so that a number format which itself begins with
    // "b|" cannot share a key with a bold one.
    const QString key = (bold ? QStringLiteral("b|") : QStringLiteral("|")) + numberFormat;
    if (auto it = m_formatIds.constFind(key); it != m_formatIds.constEnd())
        return it.value();
    lxw_format *f = workbook_add_format(m_workbook);
    if (!f)
        throw SheetError(QStringLiteral("Cannot add a cell format: out of memory."));
    if (!numberFormat.isEmpty())
        format_set_num_format(f, numberFormat.toUtf8().constData());
    if (bold)
        format_set_bold(f);
    m_formats.push_back(f);
    // The id is the index in m_formats. Nothing is removed while the workbook is open, so ids stay
    // valid until then.
    const int id = int(m_formats.size()) - 1;
    m_formatIds.insert(key, id);
    return id;
}

lxw_format *SheetWriter::format(int id) const
{
    // An id outside the list gives null, and the cell is written without a format instead of
    // failing.
    return id >= 0 && id < int(m_formats.size()) ? m_formats[size_t(id)] : nullptr;
}

void SheetWriter::freezeRows(int rows)
{
    // Checks the last frozen row: 3 rows check row index 2. With 0 rows the index is held at 0, as
    // sheet() would refuse -1.
    lxw_worksheet *ws = sheet(std::max(0, rows - 1), 0);
    worksheet_freeze_panes(ws, lxw_row_t(rows), 0);
}

void SheetWriter::setAutoFilter(int row, int firstCol, int lastRow, int lastCol)
{
    lxw_worksheet *ws = sheet(row, firstCol);
    // Called only for its range check of the far corner; the worksheet is the one already fetched.
    sheet(lastRow, lastCol);
    check(worksheet_autofilter(ws, lxw_row_t(row), lxw_col_t(firstCol), lxw_row_t(lastRow),
                               lxw_col_t(lastCol)),
          row, firstCol);
}

void SheetWriter::addSheet(const QString &name)
{
    if (!isOpen())
        throw SheetError(QStringLiteral("No workbook is open."));
    const QByteArray utf8 = name.toUtf8();
    if (!name.isEmpty()) {
        // Asked beforehand because adding a sheet only returns null on failure, while this gives
        // the reason, a name already in use included. An empty name skips the check, since the
        // library then picks the name itself.
        const lxw_error err = workbook_validate_sheet_name(m_workbook, utf8.constData());
        if (err != LXW_NO_ERROR)
            throw SheetError(QStringLiteral("'%1' is not a valid sheet name: %2")
                                 .arg(name, QString::fromUtf8(lxw_strerror(err))));
    }
    lxw_worksheet *ws
        = workbook_add_worksheet(m_workbook, name.isEmpty() ? nullptr : utf8.constData());
    if (!ws)
        throw SheetError(QStringLiteral("Cannot add the sheet '%1'.").arg(name));
    // Changed only after success, so a refused name leaves the following cells going to the
    // previous sheet.
    m_sheet = ws;
}

lxw_worksheet *SheetWriter::sheet(int row, int col)
{
    if (!m_sheet) {
        if (!isOpen())
            throw SheetError(QStringLiteral("No workbook is open."));
        // The first access without a sheet adds one under the library's default name, so callers
        // that need no name can skip addSheet().
        addSheet();
    }
    // Indexes count from 0 and messages from 1: row index 1048576 is refused and reported as row
    // 1048577.
    if (row < 0 || row >= MaxRows)
        throw SheetError(QStringLiteral("Row %1 is outside the sheet: a sheet holds at most "
                                        "%2 rows.")
                             .arg(row + 1)
                             .arg(MaxRows));
    if (col < 0 || col >= MaxColumns)
        throw SheetError(QStringLiteral("Column %1 is outside the sheet: a sheet holds at most "
                                        "%2 columns.")
                             .arg(col + 1)
                             .arg(MaxColumns));
    return m_sheet;
}

void SheetWriter::check(int result, int row, int col)
{
    if (result == LXW_NO_ERROR)
        return;
    // sheet() has already refused indexes beyond the limits, so for a cell this code means that
    // its row lies before the one the library is now writing.
    if (result == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)
        throw SheetError(QStringLiteral("Row %1 was already finished; rows are written in "
                                        "ascending order.")
                             .arg(row + 1));
    throw SheetError(QStringLiteral("Cannot write the cell at row %1, column %2: %3")
                         .arg(row + 1)
                         .arg(col + 1)
                         .arg(QString::fromUtf8(lxw_strerror(lxw_error(result)))));
}

void SheetWriter::setColumnWidth(int col, double width)
{
    // Row 0 merely satisfies sheet(), which is needed here for the column check. It is accepted
    // even when later rows have been written.
    lxw_worksheet *ws = sheet(0, col);
    check(worksheet_set_column(ws, lxw_col_t(col), lxw_col_t(col), width, nullptr), 0, col);
}

void SheetWriter::writeText(int row, int col, const QString &text, int formatId)
{
    lxw_worksheet *ws = sheet(row, col);
    // size() counts UTF-16 units, which are never fewer than the characters, so a text within the
    // limit by size needs no counting.
    if (text.size() <= MaxTextLength) {
        check(worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(col), text.toUtf8().constData(),
                                     format(formatId)),
              row, col);
        return;
    }
    // The cell limit counts characters; never split a surrogate pair.
    qsizetype cut = MaxTextLength;
    qsizetype chars = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isLowSurrogate())
            continue;
        if (++chars > MaxTextLength) {
            cut = i;
            break;
        }
    }
    check(worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(col),
                                 text.left(cut).toUtf8().constData(), format(formatId)),
          row, col);
}

void SheetWriter::writeNumber(int row, int col, double value, int formatId)
{
    // A number cell has no form for NaN or the infinities. The text that replaces them is written
    // without the caller's format.
    if (!std::isfinite(value)) {
        writeText(row, col,
                  std::isnan(value)
                      ? QStringLiteral("NaN")
                      : (value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity")));
        return;
    }
    check(worksheet_write_number(sheet(row, col), lxw_row_t(row), lxw_col_t(col), value,
                                 format(formatId)),
          row, col);
}

void SheetWriter::writeInteger(int row, int col, qlonglong value)
{
    // A double holds integers exactly up to 2^53 (9007199254740992); beyond that the value may be
    // rounded.
    writeNumber(row, col, double(value));
}

void SheetWriter::writeDate(int row, int col, const QDate &date)
{
    const double serial = excelSerial(date);
    // An invalid date also lands here, and its text is empty.
    if (serial < 0) {
        writeText(row, col, date.toString(QStringLiteral("dd/MM/yyyy")));
        return;
    }
    check(worksheet_write_number(sheet(row, col), lxw_row_t(row), lxw_col_t(col), serial,
                                 m_dateFormat),
          row, col);
}

void SheetWriter::writeDateTime(int row, int col, const QDateTime &dateTime)
{
    const QTime time = dateTime.time();
    // Midnight counts as having no time of day, so the cell shows the date alone.
    if (!time.isValid() || time == QTime(0, 0)) {
        writeDate(row, col, dateTime.date());
        return;
    }
    const double serial = excelSerial(dateTime.date());
    if (serial < 0) {
        writeText(row, col, dateTime.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
        return;
    }
    // The time is the fraction of a day: 18:00 is 64800000 ms, or 0.75, so 01/01/1900 18:00 is
    // stored as 1.75.
    const double value = serial + time.msecsSinceStartOfDay() / 86400000.0;
    check(worksheet_write_number(sheet(row, col), lxw_row_t(row), lxw_col_t(col), value,
                                 m_dateTimeFormat),
          row, col);
}

void SheetWriter::writeDayCount(int row, int col, double days)
{
    // 2 is 01/01/1900, 2958466 is 01/01/10000; the program counts a 29/02/1900
    // that never was, so its serials before 01/03/1900 (61) are one lower.
    // No calendar date at all (past any year a date can hold): the number as it is.
    if (!std::isfinite(days) || std::fabs(days) > 1e9) {
        writeNumber(row, col, days);
        return;
    }
    // Day count 0, for example, is 30/12/1899 and goes out as that text.
    if (!(days >= 2 && days < 2958466)) {
        const QDateTime dt = fromDayCount(days);
        writeText(row, col,
                  dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd/MM/yyyy"))
                                           : dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
        return;
    }
    // 60.25 becomes 59.25, shown as 28/02/1900 06:00:00, while 61 stays 61. The test on days below
    // sees the same fraction, as the shift is a whole day.
    const double serial = days < 61 ? days - 1 : days;
    const bool wholeDay = days == std::floor(days);
    check(worksheet_write_number(sheet(row, col), lxw_row_t(row), lxw_col_t(col), serial,
                                 wholeDay ? m_dateFormat : m_dateTimeFormat),
          row, col);
}

void SheetWriter::writeHeader(const QStringList &captions, int row, int format)
{
    // Captions fill the row from column 0. An empty list writes nothing and does not add a sheet
    // either.
    for (int c = 0; c < captions.size(); ++c)
        writeText(row, c, captions.at(c), format);
}

void SheetWriter::close()
{
    if (!isOpen())
        throw SheetError(QStringLiteral("No workbook is open."));
    if (!m_sheet)
        addSheet(); // a workbook needs at least one sheet
    lxw_workbook *wb = m_workbook;
    // Cleared before the library frees the workbook, so that neither isOpen() nor a later
    // discard() can touch the freed pointer.
    m_workbook = nullptr;
    m_sheet = nullptr;
    db::AtomicFile::checkpoint("write");
    // Reset so that a leftover value from an earlier call is not reported as the cause, and read
    // right after the close, before other calls can change it.
    errno = 0;
    const lxw_error err = workbook_close(wb); // frees the workbook whatever happens
    const int sysErr = errno;
    if (err != LXW_NO_ERROR) {
        m_file.reset();
        QString reason = QString::fromUtf8(lxw_strerror(err));
        if (sysErr != 0)
            reason += QStringLiteral(" (%1)").arg(systemError(sysErr));
        throw SheetError(
            QStringLiteral("Cannot write the spreadsheet '%1': %2").arg(m_target, reason));
    }
    // The target is replaced only now, when the library has written and closed the whole workbook.
    const bool committed = m_file->commit();
    // Taken before the reset, which destroys the file object and its error text.
    const QString reason = m_file->errorString();
    m_file.reset();
    if (!committed)
        throw SheetError(
            QStringLiteral("Cannot write the spreadsheet '%1': %2").arg(m_target, reason));
}

void SheetWriter::discard()
{
    if (m_workbook) {
        // Frees the library's memory without assembling the file, unlike workbook_close().
        lxw_workbook_free(m_workbook);
        m_workbook = nullptr;
        m_sheet = nullptr;
    }
    m_file.reset();
}

} // namespace korva::sheet
