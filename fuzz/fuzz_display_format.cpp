// Report display formats on arbitrary format strings, numbers and
// date-times: never crash, output bounded by the format, and a number
// format of digits only never prints a minus before a zero.
//
// Input: 8 bytes of a double, 8 bytes of milliseconds since the epoch, one
// byte choosing the locale, then the format text.

#include "engine/DisplayFormat.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace korva::report;

static void fail(const char *what, double x, const QString &format, const QString &out)
{
    std::fprintf(stderr, "%s: x=%.17g format=\"%s\" out=\"%s\"\n", what, x, qPrintable(format),
                 qPrintable(out));
    std::abort();
}

static bool hasNonZeroDigit(const QString &s)
{
    for (QChar c : s)
        if (c.digitValue() > 0)
            return true;
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QLocale locales[]
        = { QLocale(QLocale::Portuguese, QLocale::Brazil), QLocale::c(),
            QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Arabic, QLocale::Egypt) };
    if (size < 17)
        return 0;
    double x;
    qint64 ms;
    std::memcpy(&x, data, sizeof x);
    std::memcpy(&ms, data + 8, sizeof ms);
    const QLocale &locale = locales[data[16] % 4];
    const QString format
        = QString::fromUtf8(reinterpret_cast<const char *>(data + 17), qsizetype(size - 17));

    // The longest number text is about 310 digits with a separator per three.
    const qsizetype bound = 8 * format.size() + 1024;
    const QString number = formatFloat(x, format, locale);
    if (number.size() > bound)
        fail("number text out of proportion to the format", x, format, number);

    // Only digit placeholders, point and grouping comma: no literal minus.
    QString digitsOnly;
    for (QChar c : format)
        if (c == u'0' || c == u'#' || c == u'.' || c == u',')
            digitsOnly += c;
    if (std::isfinite(x)) {
        const QString plain = formatFloat(x, digitsOnly, locale);
        const bool negative = plain.contains(u'-') || plain.contains(locale.negativeSign());
        if (negative && !hasNonZeroDigit(plain))
            fail("negative zero printed", x, digitsOnly, plain);
    }

    const QDateTime when = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    const QString date = formatDateTime(when, format);
    if (date.size() > bound)
        fail("date text out of proportion to the format", x, format, date);
    (void)formatDateTime(QDateTime(), format);
    return 0;
}
