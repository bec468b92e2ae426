#include "QueryExport.h"

#include "SheetError.h"
#include "SheetWriter.h"
#include "db/DateTime.h"
#include "db/ModuleLocale.h"
#include "db/Query.h"

#include <QRegularExpression>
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
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    return fromDayCount(query.floatValue(row, col));
}

void writeDateCell(SheetWriter &out, int row, int col, const QDateTime &dt)
{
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

} // namespace

void writeQueryTyped(db::Query &query, const QString &path, const QString &sheetName)
{
    requireOpen(query);
    const int columns = query.fieldCount();
    SheetWriter out;
    out.open(path);
    out.addSheet(sheetName);

    QStringList header;
    for (int c = 0; c < columns; ++c) {
        header << query.displayLabel(c);
        out.setColumnWidth(c, SheetWriter::DefaultColumnWidth);
    }
    out.writeHeader(header);

    std::vector<db::FieldType> types(columns);
    for (int c = 0; c < columns; ++c)
        types[c] = query.fieldType(c);

    // Without values edited in memory the result set is read directly.
    const bool plain = !query.hasCachedValues();
    const db::ResultSet *rs = query.result();
    for (int r = 0; hasRow(query, r); ++r) {
        const int line = r + 1;
        for (int c = 0; c < columns; ++c) {
            switch (types[c]) {
            case db::FieldType::Float:
            case db::FieldType::Integer:
                // floatValue is 0 for a null number
                out.writeNumber(line, c, query.floatValue(r, c));
                break;
            case db::FieldType::Date:
            case db::FieldType::DateTime:
                if (query.isNull(r, c))
                    break;
                // The day count needs no local-time conversion; edited values may be any variant.
                if (plain)
                    out.writeDayCount(line, c, rs->toDouble(r, c));
                else
                    writeDateCell(out, line, c, dateTimeOf(query, r, c));
                break;
            case db::FieldType::String:
                if (plain) {
                    if (!rs->isNull(r, c))
                        out.writeText(line, c, rs->text(r, c));
                    break;
                }
                [[fallthrough]];
            default:
                if (!query.isNull(r, c))
                    out.writeText(line, c, displayText(query, r, c));
                break;
            }
        }
    }
    out.close();
}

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
            if (!query.isNull(r, c) && widths[c] < text.size())
                widths[c] = text.size() + 5;

            double number = 0;
            QDateTime dateTime;
            if (textToNumber(text, locale, &number)) {
                const bool numeric = type == db::FieldType::Float || type == db::FieldType::Integer;
                out.writeNumber(line, c, numeric ? query.floatValue(r, c) : number);
            } else if (textToDateTime(text, &dateTime)) {
                const bool dated = type == db::FieldType::Date || type == db::FieldType::DateTime;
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
    loc.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double d = loc.toDouble(t, &ok);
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
    if (m.captured(3).size() == 2)
        year += year < 50 ? 2000 : 1900;
    const QDate date(year, m.captured(2).toInt(), m.captured(1).toInt());
    if (!date.isValid())
        return false;
    QTime time(0, 0);
    if (m.capturedLength(4) > 0) {
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        if (!time.isValid())
            return false;
    }
    *value = QDateTime(date, time, Qt::UTC); // a wall-clock value, no zone rules
    return true;
}

} // namespace korva::sheet
