#pragma once

#include "korva_export.h"

#include <QList>
#include <QLocale>
#include <QString>

namespace korva::db {
class Query;
}

namespace korva::sheet {

class SheetWriter;

// One column of the typed spreadsheet; empty members take the defaults.
struct KORVA_EXPORT SheetColumn
{
    QString caption; // header text; empty: the field's display name
    QString numberFormat; // format code of its number cells ("#,##0.000"); empty: General
};

// The sheet name used when none is given: "Sheet1" until the application
// sets its own (at load, before any export).
KORVA_EXPORT QString defaultSheetName();
KORVA_EXPORT void setDefaultSheetName(const QString &name);

struct KORVA_EXPORT TypedSheetOptions
{
    QString sheetName; // empty: defaultSheetName()
    QList<SheetColumn> columns; // by field index; fields beyond take the defaults
    bool nullDatesAsZero = false; // a null date is the value 0, else an empty cell
};

// Both writers read every row of an open query (rows still on the server are
// fetched) without moving its current row, write one worksheet and replace
// an existing file at `path`. They throw SheetError (file, sheet) or DbError
// (reading the data set); nothing is left at `path` when they fail.

// The report export's spreadsheet: a header row of the fields' display names,
// then one row per record, cells typed by the field's type: floats as
// numbers, integers as integers, dates and date-times as date cells
// (dd/mm/yyyy), anything else as its display text. A null number is written
// as 0, a null date or text as an empty cell. A data set without records
// gives the header row alone. A number with more than 15 significant digits,
// which a spreadsheet cannot hold, is written as its text.
// The sheet is one a user can work with: bold header row kept in view, a
// filter over it, and columns as wide as their contents (within bounds).
KORVA_EXPORT void writeQueryTyped(db::Query &query, const QString &path,
                                  const QString &sheetName = QString());
KORVA_EXPORT void writeQueryTyped(db::Query &query, const QString &path,
                                  const TypedSheetOptions &options);
// The same into a workbook the caller opened and closes.
KORVA_EXPORT void writeQueryTyped(SheetWriter &out, db::Query &query,
                                  const TypedSheetOptions &options);

// A report display format ("#,0.000;-#,0.000") as a spreadsheet number format
// ("#,##0.000"); empty when the display format has no digits to show.
KORVA_EXPORT QString spreadsheetNumberFormat(const QString &displayFormat);
// A sheet name the spreadsheet program accepts: no []:*?/\, at most 31
// characters; defaultSheetName() when nothing of the title is left.
KORVA_EXPORT QString sheetNameFor(const QString &title);
// True when the decimal text has more significant digits than a number cell holds (15).
KORVA_EXPORT bool exceedsNumberPrecision(QByteArrayView decimalText);

// The spreadsheet-application export: the first `columnCount` fields (0: all;
// more than the query has fails on the first record), header and widths
// taken while the first record is written, so a data set without records
// gives an empty sheet. Each cell is the field's text read under the current
// locale (korva::moduleLocale(), which also formats the fields' texts): a number if it
// reads as one, else a date if it reads as dd/mm/yyyy (with an optional
// time), else the text. A column starts at the default width and widens to a
// display name's length + 3 and to a value's length + 5 whenever it is
// narrower.
KORVA_EXPORT void writeQueryConverted(db::Query &query, const QString &path, int columnCount = 0,
                                      const QString &sheetName = QStringLiteral("Plan1"));

// How the converted export reads a text; exposed for the dialog and tests.
KORVA_EXPORT bool textToNumber(const QString &text, const QLocale &locale, double *value);
KORVA_EXPORT bool textToDateTime(const QString &text, QDateTime *value);

} // namespace korva::sheet
