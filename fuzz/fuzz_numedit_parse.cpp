// The number edit's pure text helpers. Arbitrary text always parses to a
// number (never NaN); a formatted value reads back within half a unit of its
// last decimal, formats again to the same text, never shows a signed zero,
// and the grouped form is the fixed form with separators added.
//
// Input: 8 bytes of a double, one byte of decimals, one byte choosing the
// separators, then text to parse.

#include "controls/NumEdit.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static void fail(const char *what, double x, int decimals, const QString &text)
{
    std::fprintf(stderr, "%s: x=%.17g decimals=%d text=\"%s\"\n", what, x, decimals,
                 qPrintable(text));
    std::abort();
}

// Digits from the first non-zero one to the last, ignoring everything else.
static int significantDigits(const QString &s)
{
    int first = -1, last = -1, i = 0;
    for (QChar c : s) {
        if (c.isDigit()) {
            if (first < 0 && c != u'0')
                first = i;
            if (first >= 0)
                last = i;
            ++i;
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

static bool hasNonZeroDigit(const QString &s)
{
    for (QChar c : s)
        if (c >= u'1' && c <= u'9')
            return true;
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QChar decimalSeparators[] = { u'.', u',', QChar(0x066B) };
    static const QChar groupSeparators[] = { QChar(), u',', u'.', u' ', QChar(0x00A0), u'\'' };

    if (size < 10)
        return 0;
    double x;
    std::memcpy(&x, data, sizeof x);
    const int decimals = data[8] % 24;
    const QChar dec = decimalSeparators[(data[9] & 0x0f) % 3];
    QChar group = groupSeparators[(data[9] >> 4) % 6];
    if (group == dec)
        group = QChar();
    const QString text
        = QString::fromUtf8(reinterpret_cast<const char *>(data + 10), qsizetype(size - 10));

    if (std::isnan(TNumEdit::ParseNumber(text, dec)))
        fail("ParseNumber gave NaN", 0, 0, text);

    const QString fixed = TNumEdit::FormatFixed(x, decimals, dec);
    const QString grouped = TNumEdit::FormatNumber(x, decimals, dec, group);
    QString ungrouped = grouped;
    if (!group.isNull())
        ungrouped.remove(group);
    if (ungrouped != fixed)
        fail("grouped form differs from the fixed form", x, decimals,
             grouped + QStringLiteral(" / ") + fixed);
    if (!std::isfinite(x))
        return 0;

    if (fixed.startsWith(u'-') && !hasNonZeroDigit(fixed))
        fail("signed zero", x, decimals, fixed);

    const double back = TNumEdit::ParseNumber(fixed, dec);
    const double halfUnit = 0.5 * std::pow(10.0, -decimals);
    const double tolerance = halfUnit * (1 + 1e-9) + std::fabs(x) * 0x1p-50;
    if (!(std::fabs(back - x) <= tolerance))
        fail("fixed form reads back too far from the value", x, decimals, fixed);
    if (TNumEdit::ParseNumber(grouped, dec) != back)
        fail("grouped form reads back differently", x, decimals, grouped);

    // Up to 15 significant digits a decimal text survives a trip through a
    // double, so formatting what was read gives the same text.
    if (significantDigits(fixed) <= 15) {
        const QString again = TNumEdit::FormatFixed(back, decimals, dec);
        if (again != fixed)
            fail("formatting what was read changes the text", x, decimals,
                 fixed + QStringLiteral(" -> ") + again);
    }
    return 0;
}
