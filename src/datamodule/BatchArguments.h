#pragma once

#include <QDate>
#include <QString>

// The one rule for the batch report's arguments, shared by the module's
// batch exports and korva-report (Qt Core only, so that both can use it).
namespace korva::module {

// The arguments as a caller hands them over: UTF-8 texts, any of them null.
struct BatchArgumentsInput
{
    int company = 0;
    const char *from = nullptr; // dd/mm/yyyy
    const char *to = nullptr; // dd/mm/yyyy
    const char *kind = nullptr; // null: T (all)
    double reception = 0; // 0: every reception
    const char *pdfFile = nullptr; // null or "": none
    const char *xlsxFile = nullptr; // null or "": none
};

// The arguments once they hold.
struct BatchArguments
{
    int company = 0;
    QDate from;
    QDate to;
    QString kind = QStringLiteral("T");
    double reception = 0;
    QString pdfFile;
    QString xlsxFile;
};

// Checks every argument. Returns an empty text and fills out when they hold;
// otherwise the first reason, in the language (1 Portuguese, 2 Spanish,
// 3 English; others: 1). Refused: a null, malformed or impossible date, a
// start after the end, an unknown kind, a reception that is negative, not
// whole or not a number, no output file, a file name that is not valid UTF-8.
QString checkBatchArguments(const BatchArgumentsInput &in, int language, BatchArguments &out);

// A date as the batch takes it: exactly dd/mm/yyyy, a day of the calendar.
QDate parseBatchDate(const char *text);
// A reception number as the batch takes it: whole, 0 or more, not above
// 2^53 (every such number is exact as a double).
bool isReceptionNumber(double reception);
// Valid UTF-8 (no stray or overlong sequence, no surrogate).
bool isUtf8(const char *text);

// The batch's own texts beyond the arguments, in a language.
enum class BatchText {
    UnknownCompany, // %1: the company code
    UnknownKind, // %1: the kind given
};
QString batchText(BatchText text, int language);

} // namespace korva::module
