/*
 * Turns the raw texts and numbers of a batch call into Qt values, or into one message in the
 * wanted language. checkBatchArguments runs its checks in a fixed order and stops at the first
 * failure; it fills a local struct and assigns out at the very end, so a refused call leaves the
 * caller's struct as it was. The messages sit in a table indexed by Reason and language, which
 * batchText reads too.
 */
#include "BatchArguments.h"

#include <QStringDecoder>

#include <cmath>
#include <cstring>

namespace korva::module {

namespace {

// The numeric value is the row in kTexts, so both lists must keep the same order; a reason added
// in the middle without its row would shift the later messages.
enum class Reason {
    FromMissing,
    FromInvalid,
    ToMissing,
    ToInvalid,
    StartAfterEnd,
    UnknownKind,
    Reception,
    NoOutput,
    FileNotUtf8,
    UnknownCompany,
};

// Portuguese, Spanish, English. The Portuguese text of a start after the end
// is the report form's own message.
const char *const kTexts[][3] = {
    // FromMissing
    { "Informe a data inicial no formato dd/mm/aaaa.",
      "Indique la fecha inicial con el formato dd/mm/aaaa.", "Give the start date as dd/mm/yyyy." },
    // FromInvalid
    { "A data inicial \"%1\" não é uma data válida no formato dd/mm/aaaa.",
      "La fecha inicial \"%1\" no es una fecha válida con el formato dd/mm/aaaa.",
      "The start date \"%1\" is not a valid date as dd/mm/yyyy." },
    // ToMissing
    { "Informe a data final no formato dd/mm/aaaa.",
      "Indique la fecha final con el formato dd/mm/aaaa.", "Give the end date as dd/mm/yyyy." },
    // ToInvalid
    { "A data final \"%1\" não é uma data válida no formato dd/mm/aaaa.",
      "La fecha final \"%1\" no es una fecha válida con el formato dd/mm/aaaa.",
      "The end date \"%1\" is not a valid date as dd/mm/yyyy." },
    // StartAfterEnd
    { "Data Inicial não pode ser maior que Data Final!",
      "¡La fecha inicial no puede ser mayor que la fecha final!",
      "The start date cannot be after the end date." },
    // UnknownKind
    { "Tipo de recepção desconhecido \"%1\": use E, X, R, N, C, A, I, M, D ou T.",
      "Tipo de recepción desconocido \"%1\": use E, X, R, N, C, A, I, M, D o T.",
      "Unknown kind of reception \"%1\": use E, X, R, N, C, A, I, M, D or T." },
    // Reception
    { "O número da recepção deve ser um número inteiro, zero ou maior.",
      "El número de recepción debe ser un número entero, cero o mayor.",
      "The reception number must be a whole number, zero or more." },
    // NoOutput
    { "Informe o arquivo de saída: PDF, planilha ou ambos.",
      "Indique el archivo de salida: PDF, hoja de cálculo o ambos.",
      "Give an output file: PDF, spreadsheet or both." },
    // FileNotUtf8
    { "O nome do arquivo \"%1\" não está em UTF-8; use um nome em UTF-8. Nada foi gravado.",
      "El nombre del archivo \"%1\" no está en UTF-8; use un nombre en UTF-8. No se guardó nada.",
      "The file name \"%1\" is not valid UTF-8; use a UTF-8 name. Nothing was written." },
    // UnknownCompany
    { "A empresa %1 não existe ou não é permitida para este usuário.",
      "La empresa %1 no existe o no está permitida para este usuario.",
      "Company %1 does not exist or is not allowed for this user." },
};

QString text(Reason reason, int language)
{
    // Languages count from 1 and columns from 0: 2 gives column 1, while 0, 4 or a negative number
    // gives column 0, so the index stays inside the row.
    const int column = language >= 1 && language <= 3 ? language - 1 : 0;
    return QString::fromUtf8(kTexts[int(reason)][column]);
}

// A caller's text inside a message: at most 40 characters, invalid bytes
// shown as replacement characters.
QString quoted(const char *s)
{
    QString t = QString::fromUtf8(s);
    // Cut after decoding, so no multi-byte sequence is split: 41 characters become the first 39
    // plus an ellipsis, 40 in all.
    if (t.size() > 40)
        t = t.left(39) + QChar(0x2026);
    return t;
}

// 2^53 + 1 has no double of its own and rounds back to this value, so above the limit a number
// could stand for its neighbour.
constexpr double kLargestReception = 9007199254740992.0; // 2^53

} // namespace

QDate parseBatchDate(const char *s)
{
    // The order matters: null is ruled out before strlen, and the length before the fixed
    // positions here and in the loop are read.
    if (!s || std::strlen(s) != 10 || s[2] != '/' || s[5] != '/')
        return {};
    int parts[3] = { 0, 0, 0 };
    const int starts[3] = { 0, 3, 6 };
    const int lengths[3] = { 2, 2, 4 };
    for (int p = 0; p < 3; ++p) {
        for (int i = 0; i < lengths[p]; ++i) {
            const char c = s[starts[p] + i];
            if (c < '0' || c > '9')
                return {};
            // Builds the number digit by digit: "2024" gives 2, 20, 202, 2024. Signs and spaces
            // were refused above.
            parts[p] = parts[p] * 10 + (c - '0');
        }
    }
    // QDate takes year, month, day, the reverse of the text. 31/02/2024 has the right form but is
    // no calendar day, so it ends as a null date.
    const QDate date(parts[2], parts[1], parts[0]);
    return date.isValid() ? date : QDate();
}

bool isReceptionNumber(double reception)
{
    // The floor comparison refuses fractions: 12.5 floors to 12 and differs.
    return std::isfinite(reception) && reception >= 0 && reception <= kLargestReception
        && std::floor(reception) == reception;
}

bool isUtf8(const char *s)
{
    if (!s)
        return true;
    // Stateless makes a sequence cut off at the end of the text an error; otherwise the decoder
    // would keep those bytes and wait for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() is lazy: the conversion to QString does the work and sets the error state, so this
    // variable is needed although its text is not.
    const QString decoded = decoder.decode(QByteArrayView(s));
    Q_UNUSED(decoded);
    return !decoder.hasError();
}

QString checkBatchArguments(const BatchArgumentsInput &in, int language, BatchArguments &out)
{
    BatchArguments a;
    a.company = in.company;

    if (!in.from || !*in.from)
        return text(Reason::FromMissing, language);
    a.from = parseBatchDate(in.from);
    if (!a.from.isValid())
        return text(Reason::FromInvalid, language).arg(quoted(in.from));
    if (!in.to || !*in.to)
        return text(Reason::ToMissing, language);
    a.to = parseBatchDate(in.to);
    if (!a.to.isValid())
        return text(Reason::ToInvalid, language).arg(quoted(in.to));
    // Equal dates pass and give a range of one day.
    if (a.to < a.from)
        return text(Reason::StartAfterEnd, language);

    // A null kind keeps the default of BatchArguments. An empty one is refused by the length test,
    // which must come first because strchr would find the terminator of the list. Case counts: "e"
    // is refused.
    if (in.kind) {
        if (std::strlen(in.kind) != 1 || !std::strchr("EXRNCAIMDT", in.kind[0]))
            return text(Reason::UnknownKind, language).arg(quoted(in.kind));
        a.kind = QString::fromLatin1(in.kind);
    }

    if (!isReceptionNumber(in.reception))
        return text(Reason::Reception, language);
    a.reception = in.reception;

    const bool pdf = in.pdfFile && *in.pdfFile;
    const bool xlsx = in.xlsxFile && *in.xlsxFile;
    if (!pdf && !xlsx)
        return text(Reason::NoOutput, language);
    // An absent file is null in this list and is skipped. The bytes are checked before the
    // conversion below, which would replace invalid ones and so change the name.
    for (const char *file : { pdf ? in.pdfFile : nullptr, xlsx ? in.xlsxFile : nullptr }) {
        if (file && !isUtf8(file))
            return text(Reason::FileNotUtf8, language).arg(quoted(file));
    }
    if (pdf)
        a.pdfFile = QString::fromUtf8(in.pdfFile);
    if (xlsx)
        a.xlsxFile = QString::fromUtf8(in.xlsxFile);

    out = a;
    return {};
}

QString batchText(BatchText which, int language)
{
    // The text goes out with its %1 still in place, for the caller to fill in. A value outside the
    // enum gets an empty text.
    switch (which) {
    case BatchText::UnknownCompany:
        return text(Reason::UnknownCompany, language);
    case BatchText::UnknownKind:
        return text(Reason::UnknownKind, language);
    }
    return {};
}

} // namespace korva::module
