/*
 * Exports the rows of an open query to a spreadsheet through SheetWriter, in two ways.
 * writeQueryTyped chooses the cell kind from the field type, while writeQueryConverted chooses it
 * from what the displayed text reads as, using textToNumber and textToDateTime. Both walk the
 * records with hasRow, which fetches further rows as needed, and put captions in row 0, so record
 * r lands in row r + 1. Column widths are gathered during the walk and set after it. The remaining
 * functions turn display formats and titles into number formats and sheet names.
 */
#include "QueryExport.h"

#include "SheetError.h"
#include "SheetWriter.h"
#include "db/DateTime.h"
#include "db/Driver.h"
#include "db/ModuleLocale.h"
#include "db/Query.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <vector>

namespace korva::sheet {

namespace {

void requireOpen(const db::Query &query)
{
    if (!query.isActive())
        throw SheetError(QStringLiteral("The data set to export is not open."));
}

// True while `row` exists, fetching the rows still on the server on the way.
bool hasRow(db::Query &query, int row)
{
    // Rows come in batches, so asking for row 5000 with 4096 loaded triggers another fetch. The
    // loop repeats because one batch need not reach the wanted row.
    while (row >= query.recordCount()) {
        if (!query.canFetchMore() || query.fetchMore(4096) <= 0)
            return row < query.recordCount();
    }
    return true;
}

QDateTime dateTimeOf(const db::Query &query, int row, int col)
{
    const QVariant v = query.value(row, col);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    // Values edited in memory can hold a date, a date with time or something else; whatever is
    // neither of the first two is read as a day count.
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    return fromDayCount(query.floatValue(row, col));
}

void writeDateCell(SheetWriter &out, int row, int col, const QDateTime &dt)
{
    // Midnight counts as no time of day, so a date-time field holding exactly 00:00 is written as
    // a plain date.
    if (dt.time() == QTime(0, 0))
        out.writeDate(row, col, dt.date());
    else
        out.writeDateTime(row, col, dt);
}

QString displayText(const db::Query &query, int row, int col)
{
    if (query.fieldType(col) == db::FieldType::Blob)
        return QStringLiteral("(BLOB)");
    return query.textValue(row, col);
}

// The function-local static is built on first use, so the name is ready even for a caller that
// runs during static initialisation. The reference lets the setter write to it.
QString &defaultSheetNameSlot()
{
    static QString name = QStringLiteral("Sheet1");
    return name;
}

} // namespace

QString defaultSheetName()
{
    return defaultSheetNameSlot();
}

// QString copies share their buffer, so a plain assignment would keep pointing at the caller's
// data; building from pointer and length forces a real copy.
void setDefaultSheetName(const QString &name)
{
    // A copy of our own: the caller's text may live in a library that is unloaded later.
    defaultSheetNameSlot() = QString(name.constData(), name.size());
}

void writeQueryTyped(db::Query &query, const QString &path, const QString &sheetName)
{
    TypedSheetOptions options;
    options.sheetName = sheetName;
    writeQueryTyped(query, path, options);
}

void writeQueryTyped(db::Query &query, const QString &path, const TypedSheetOptions &options)
{
    // Checked before the file is opened, so a closed query does not touch the path.
    requireOpen(query);
    SheetWriter out;
    out.open(path);
    writeQueryTyped(out, query, options);
    out.close();
}

// Writes into a writer the caller has opened and leaves it open, so the caller must close it.
// Columns without an entry in the options fall back to the field's display label and no number
// format.
void writeQueryTyped(SheetWriter &out, db::Query &query, const TypedSheetOptions &options)
{
    requireOpen(query);
    const int columns = query.fieldCount();
    out.addSheet(options.sheetName.isEmpty() ? defaultSheetName() : options.sheetName);

    QStringList header;
    std::vector<db::FieldType> types(columns);
    std::vector<int> formats(columns, SheetWriter::NoFormat);
    std::vector<int> decimals(columns, -1); // of the number format; -1: General
    std::vector<bool> grouped(columns, false);
    for (int c = 0; c < columns; ++c) {
        const SheetColumn column = options.columns.value(c);
        header << (column.caption.isEmpty() ? query.displayLabel(c) : column.caption);
        types[c] = query.fieldType(c);
        if (!column.numberFormat.isEmpty()) {
            formats[c] = out.addFormat(column.numberFormat);
            const QString code = column.numberFormat.section(QLatin1Char(';'), 0, 0);
            const qsizetype point = code.indexOf(QLatin1Char('.'));
            // For "#,##0.00" the size is 8 and the point is at 5, giving 2 decimals. These values
            // serve only to estimate the column width; the cells get the format itself.
            decimals[c] = point < 0 ? 0 : int(code.size() - point - 1);
            grouped[c] = code.contains(QLatin1Char(','));
        }
    }
    out.writeHeader(header, 0, out.addFormat(QString(), true));

    // Widths follow the contents: text lengths as they come, numbers from the
    // largest magnitude once at the end, so the rows stream at full speed.
    std::vector<int> chars(columns, 0);
    std::vector<double> largest(columns, 0);
    std::vector<bool> negative(columns, false);
    const QLocale locale = moduleLocale();
    auto noteText = [&](int c, qsizetype n) {
        chars[c] = std::max(chars[c], int(std::min<qsizetype>(n, 255)));
    };
    auto noteNumber = [&](int c, double v) {
        // Only the largest magnitude and whether a negative value occurred are kept, which spares
        // formatting a number per cell.
        largest[c] = std::max(largest[c], std::fabs(v));
        negative[c] = negative[c] || v < 0;
    };
    // A number too long for a number cell, as the module shows a decimal.
    auto longNumberText = [&](const QByteArray &raw) {
        QString t = QString::fromLatin1(raw);
        t.replace(QLatin1Char('.'), locale.decimalPoint());
        return t;
    };

    // Without values edited in memory the result set is read directly.
    const bool plain = !query.hasCachedValues();
    // Taken once and used while hasRow fetches more rows, so it has to stay valid across
    // fetchMore.
    const db::ResultSet *rs = query.result();
    int line = 0;
    for (int r = 0; hasRow(query, r); ++r) {
        line = r + 1;
        for (int c = 0; c < columns; ++c) {
            switch (types[c]) {
            case db::FieldType::Float:
            case db::FieldType::Integer: {
                if (plain && !rs->isNull(r, c)) {
                    const QByteArray raw = rs->bytes(r, c);
                    // A double cannot hold such a number exactly: 1234567890123456 has 16
                    // significant digits and is written as text to keep them all.
                    if (exceedsNumberPrecision(raw)) {
                        const QString text = longNumberText(raw);
                        out.writeText(line, c, text);
                        noteText(c, text.size());
                        break;
                    }
                }
                // floatValue is 0 for a null number
                const double v = query.floatValue(r, c);
                out.writeNumber(line, c, v, formats[c]);
                noteNumber(c, v);
                break;
            }
            case db::FieldType::Date:
            case db::FieldType::DateTime:
                if (query.isNull(r, c)) {
                    // A null date leaves the cell empty unless the options ask for a zero.
                    if (options.nullDatesAsZero)
                        out.writeNumber(line, c, 0.0);
                    break;
                }
                // The day count needs no local-time conversion; edited values may be any variant.
                if (plain) {
                    const double days = rs->toDouble(r, c);
                    out.writeDayCount(line, c, days);
                    // A whole day count shows as a date of 10 characters; a fraction adds a time,
                    // as in dd/mm/yyyy hh:mm:ss, which takes 19.
                    noteText(c, days == std::floor(days) ? 10 : 19);
                } else {
                    const QDateTime dt = dateTimeOf(query, r, c);
                    writeDateCell(out, line, c, dt);
                    noteText(c, dt.time() == QTime(0, 0) ? 10 : 19);
                }
                break;
            case db::FieldType::String:
                if (plain) {
                    if (!rs->isNull(r, c)) {
                        const QString text = rs->text(r, c);
                        out.writeText(line, c, text);
                        noteText(c, text.size());
                    }
                    break;
                }
                // Edited strings are not in the result set, so they go through the query like the
                // remaining field types.
                [[fallthrough]];
            default:
                if (!query.isNull(r, c)) {
                    const QString text = displayText(query, r, c);
                    out.writeText(line, c, text);
                    noteText(c, text.size());
                }
                break;
            }
        }
    }

    for (int c = 0; c < columns; ++c) {
        if (types[c] == db::FieldType::Float || types[c] == db::FieldType::Integer) {
            QLocale numbers(locale);
            numbers.setNumberOptions(grouped[c] ? QLocale::NumberOptions()
                                                : QLocale::OmitGroupSeparator);
            // A largest value of 1234567.891 with grouping and 2 decimals reads 1,234,567.89 in an
            // English locale, 12 characters; a negative value anywhere in the column adds one for
            // the sign.
            const QString shown = decimals[c] < 0 ? numbers.toString(largest[c], 'g', 15)
                                                  : numbers.toString(largest[c], 'f', decimals[c]);
            noteText(c, shown.size() + (negative[c] ? 1 : 0));
        }
        // Room for the filter button beside the caption; bounded both ways.
        const int wanted = std::max(int(header.at(c).size()) + 4, chars[c] + 2);
        // The caption "Id" with short contents wants 2 + 4 = 6, which is also the minimum; long
        // texts stop at 60.
        out.setColumnWidth(c, std::clamp(wanted, 6, 60));
    }
    out.freezeRows(1);
    // line is the last record's row, or 0 without records, when the filter covers just the header.
    // The max keeps the last column from becoming -1 when there are no fields.
    out.setAutoFilter(0, 0, line, std::max(0, columns - 1));
}

// Reduces a display format to grouping plus a fixed number of decimals: "#,##0.00;(#,##0.00)"
// gives "#,##0.00", and "0.##" gives "0.00" because optional digits become fixed ones. A format
// without digit placeholders gives an empty string, which writeQueryTyped treats as no format.
QString spreadsheetNumberFormat(const QString &displayFormat)
{
    // The positive section decides: digits after the point, and grouping
    // when a comma stands among the digits before it.
    const QString section = displayFormat.section(QLatin1Char(';'), 0, 0);
    const qsizetype point = section.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? section : section.left(point);
    int decimals = 0;
    if (point >= 0) {
        // Counting stops at the first other character, so "0.00 kg" has 2 decimals and the unit is
        // dropped.
        for (qsizetype i = point + 1; i < section.size(); ++i) {
            const QChar ch = section.at(i);
            if (ch == QLatin1Char('0') || ch == QLatin1Char('#'))
                ++decimals;
            else
                break;
        }
    }
    if (!whole.contains(QLatin1Char('0')) && !whole.contains(QLatin1Char('#')) && decimals == 0)
        return {};
    QString code = whole.contains(QLatin1Char(',')) ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (decimals > 0)
        code += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    return code;
}

// Makes a title usable as a sheet name: "Sales 2024/Q1: 'North'" becomes "Sales 2024 Q1 'North".
// Forbidden characters turn into spaces, which simplified then collapses.
QString sheetNameFor(const QString &title)
{
    QString name;
    for (const QChar ch : title) {
        if (QStringLiteral("[]:*?/\\").contains(ch))
            name += QLatin1Char(' ');
        else
            name += ch;
    }
    name = name.simplified();
    // Apostrophes cannot open or close a sheet name.
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    // Sheet names hold at most 31 characters; trimming drops a space the cut may leave at the end.
    if (name.size() > 31)
        name = name.left(31).trimmed();
    return name.isEmpty() ? defaultSheetName() : name;
}

// index counts digits only, so sign and point do not matter. In 0.00123400 the first non-zero
// digit is at index 3 and the last at 6, which makes 4 significant digits. Zero never sets first
// and yields false.
bool exceedsNumberPrecision(QByteArrayView text)
{
    // Significant digits run from the first non-zero digit to the last
    // non-zero one; an exponent ends the mantissa.
    int first = -1, last = -1, index = 0;
    for (const char ch : text) {
        if (ch == 'e' || ch == 'E')
            break;
        if (ch < '0' || ch > '9')
            continue;
        if (ch != '0') {
            if (first < 0)
                first = index;
            last = index;
        }
        ++index;
    }
    return first >= 0 && last - first + 1 > 15;
}

// A columnCount of 0 means all fields, and a negative one is refused before the file is opened. A
// count above the number of fields throws while the captions are written. Without records the
// sheet stays empty, caption row included.
void writeQueryConverted(db::Query &query, const QString &path, int columnCount,
                         const QString &sheetName)
{
    // The module's locale, which also formats the fields' texts, so they read back.
    const QLocale locale = korva::moduleLocale();
    requireOpen(query);
    if (columnCount < 0)
        throw SheetError(
            QStringLiteral("Invalid number of columns to export (%1).").arg(columnCount));
    const int fields = query.fieldCount();
    const int columns = columnCount == 0 ? fields : columnCount;

    SheetWriter out;
    out.open(path);
    out.addSheet(sheetName);
    std::vector<double> widths(columns, SheetWriter::DefaultColumnWidth);

    for (int r = 0; hasRow(query, r); ++r) {
        const int line = r + 1;
        if (r == 0) {
            // The header goes with the first record; its row is finished before row 1 starts.
            for (int c = 0; c < columns; ++c) {
                if (c >= fields)
                    throw SheetError(QStringLiteral("The data set has %1 fields; column %2 cannot "
                                                    "be exported.")
                                         .arg(fields)
                                         .arg(c + 1));
                const QString caption = query.displayLabel(c);
                if (widths[c] < caption.size())
                    widths[c] = caption.size() + 3;
                out.writeText(0, c, caption);
            }
        }
        for (int c = 0; c < columns; ++c) {
            const db::FieldType type = query.fieldType(c);
            const QString text = displayText(query, r, c);
            // The margin saves repeated widening: at width 12 a text of 20 characters sets 25, and
            // a later one of 24 changes nothing.
            if (!query.isNull(r, c) && widths[c] < text.size())
                widths[c] = text.size() + 5;

            double number = 0;
            QDateTime dateTime;
            if (textToNumber(text, locale, &number)) {
                const bool numeric = type == db::FieldType::Float || type == db::FieldType::Integer;
                // The text only decides that the cell is a number. A numeric field then supplies
                // its own value, so 2.345 displayed as 2.35 is still written as 2.345; a string
                // field holding "42" gets the parsed 42.
                out.writeNumber(line, c, numeric ? query.floatValue(r, c) : number);
            } else if (textToDateTime(text, &dateTime)) {
                const bool dated = type == db::FieldType::Date || type == db::FieldType::DateTime;
                // Likewise a date field supplies its stored value, which may hold more than the
                // display shows, while text from other fields uses the parsed date.
                writeDateCell(out, line, c, dated ? dateTimeOf(query, r, c) : dateTime);
            } else {
                out.writeText(line, c, text);
            }
        }
    }
    for (int c = 0; c < columns; ++c) {
        if (widths[c] != SheetWriter::DefaultColumnWidth)
            out.setColumnWidth(c, widths[c]);
    }
    out.close();
}

bool textToNumber(const QString &text, const QLocale &locale, double *value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    QLocale loc(locale);
    // Text with group separators is not taken as a number: "1,234" fails in an English locale.
    loc.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double d = loc.toDouble(t, &ok);
    // QLocale also accepts "inf" and "nan", which are no use in a number cell. On failure value is
    // left untouched.
    if (!ok || !std::isfinite(d))
        return false;
    *value = d;
    return true;
}

bool textToDateTime(const QString &text, QDateTime *value)
{
    // The module's short date format, dd/mm/yyyy, with a time of day optional.
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(\d{1,2})/(\d{1,2})/(\d{4}|\d{2})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    int year = m.captured(3).toInt();
    // Two-digit years below 50 belong to this century's start: 49 gives 2049, 50 gives 1950.
    if (m.captured(3).size() == 2)
        year += year < 50 ? 2000 : 1900;
    // The day comes first, so 5/3/24 is 5 March 2024. The pattern checks only digit counts;
    // isValid turns down dates such as 31/02/2024.
    const QDate date(year, m.captured(2).toInt(), m.captured(1).toInt());
    if (!date.isValid())
        return false;
    QTime time(0, 0);
    if (m.capturedLength(4) > 0) {
        // Seconds are optional, and a missing group converts to 0, so 14:30 becomes 14:30:00. An
        // hour such as 25 makes the whole text fail rather than lose its time.
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        if (!time.isValid())
            return false;
    }
    *value = QDateTime(date, time, Qt::UTC); // a wall-clock value, no zone rules
    return true;
}

} // namespace korva::sheet
