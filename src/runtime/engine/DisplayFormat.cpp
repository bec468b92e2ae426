/*
 * Turns numbers and date-times into display text by format strings. For a number, formatFloat gets
 * the parsed sections from a small per-thread cache, rounds the absolute value to digit characters
 * in a Fixed, then picks the section by sign and by whether those digits are all zero. The digits
 * come from scientific15, which tries exact integer arithmetic before library conversions, and
 * fixedText rounds them to the wanted decimals. withDigits joins sign, literal text and digits.
 * formatDateTime works apart from this, in one pass over its format that remembers whether an hour
 * came last.
 */
#include "DisplayFormat.h"

#include <QStringList>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace korva::report {

namespace {

// Splits at ';' outside quotes.
QStringList sections(const QString &format)
{
    // Quotes stay in the pieces, because parse needs them to tell literal text from digit places.
    // There is at least one entry, even for an empty format.
    QStringList out;
    QString cur;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    out << cur;
    return out;
}

struct Pattern
{
    QString prefix, suffix; // literal text around the digits
    int minInt = 0; // '0's before the decimal point
    int minDec = 0, maxDec = 0;
    bool grouping = false;
    bool hasDigits = false;
};

// Reads prefix, digits and suffix in turn. The first literal after a digit ends the number, so
// digit characters behind it are plain text: "000-00" gives minInt 3 and the suffix "-00". An
// unclosed quote makes the rest literal.
Pattern parse(const QString &section)
{
    Pattern p;
    bool inDigits = false, afterDigits = false, afterPoint = false;
    QChar quote;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                (afterDigits ? p.suffix : p.prefix) += c;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            if (inDigits)
                afterDigits = true, inDigits = false;
            continue;
        }
        const bool digitChar = c == u'0' || c == u'#';
        if (digitChar && !afterDigits) {
            inDigits = true;
            p.hasDigits = true;
            if (afterPoint) {
                ++p.maxDec;
                // A '0' also makes the '#' places before it mandatory: "0.#0" gives minDec 2,
                // while "0.0#" gives minDec 1 and maxDec 2.
                if (c == u'0')
                    p.minDec = p.maxDec;
            } else if (c == u'0') {
                ++p.minInt;
            }
            continue;
        }
        // A comma outside quotes neither prints nor ends the digits, so "#,##0" is one run with
        // minInt 1.
        if (c == u',') {
            p.grouping = true;
            continue;
        }
        if (c == u'.' && !afterPoint && !afterDigits) {
            afterPoint = true;
            inDigits = true;
            p.hasDigits = true;
            continue;
        }
        if (inDigits)
            afterDigits = true, inDigits = false;
        (afterDigits ? p.suffix : p.prefix) += c;
    }
    return p;
}

// The value with the given decimals as plain digits, the integer part and
// the decimals apart. The value is taken at 15 significant digits first and
// rounded half away from zero on those digits, so 1234567.8915 gives
// 1234567.892 as the reader expects, whatever its binary representation.
using Digits = QVarLengthArray<char, 48>;
struct Fixed
{
    Digits intPart, decPart;
    bool isZero() const
    {
        return std::all_of(intPart.begin(), intPart.end(), [](char c) { return c == '0'; })
            && std::all_of(decPart.begin(), decPart.end(), [](char c) { return c == '0'; });
    }
};

// The 15 significant digits of a finite positive value, correctly rounded,
// and its decimal exponent. to_chars rounds an exact tie to even where
// QString::number rounds it up; a tie needs the exact value to end in a 5 at
// the 16th digit, which only a dyadic value with at most 22 binary decimals
// can, so those few values that render with such a 5 go the Qt way.
// Exactly, with 128-bit integers, for values from 1e-8 to 1e15 (nearly all
// a report shows): v = m * 2^e, so v * 10^k = m * 10^k / 2^-e, rounded
// half up as QString::number does. Returns false outside that range.
using U128 = unsigned __int128;
bool scientific15Exact(double v, char *digits, int &exp)
{
    // These bounds keep m * 10^k inside 128 bits: m is below 2^53 and 10^22 below 2^74. The
    // negated test turns NaN away too.
    if (!(v >= 1e-8 && v < 1e15))
        return false;
    int e2 = 0;
    const double f = std::frexp(v, &e2);
    const auto m = static_cast<U128>(std::ldexp(f, 53));
    const int shift = 53 - e2; // v = m / 2^shift
    if (shift <= 0 || shift >= 127)
        return false;
    // log10 can land on the wrong side of a power of ten, so this is a first guess. The loop moves
    // d until q has 15 digits. For 0.5, d is -1, k is 15 and q is 500000000000000.
    int d = int(std::floor(std::log10(v)));
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int k = 14 - d;
        if (k < 0 || k > 22)
            return false;
        U128 scale = 1;
        for (int i = 0; i < k; ++i)
            scale *= 10;
        const U128 x = m * scale;
        quint64 q = quint64(x >> shift);
        if (q >= 1000000000000000ull) {
            ++d;
            continue;
        }
        if (q < 100000000000000ull) {
            --d;
            continue;
        }
        const U128 rest = x & ((U128(1) << shift) - 1);
        if (rest >= (U128(1) << (shift - 1)))
            ++q;
        // Rounding up fifteen nines gives a 16-digit number, so it becomes 1 and zeros with the
        // exponent one higher.
        if (q == 1000000000000000ull) {
            q = 100000000000000ull;
            ++d;
        }
        for (int i = 14; i >= 0; --i, q /= 10)
            digits[i] = char('0' + q % 10);
        exp = d;
        return true;
    }
    return false;
}

int scientific15(double v, char *digits)
{
    if (int exp = 0; scientific15Exact(v, digits, exp))
        return exp;
    char buf[40];
    const double scaled = std::ldexp(v, 22);
    bool qt = false;
    if (scaled == std::floor(scaled)) {
        // Precision 15 prints 16 significant digits. With the point at index 1, index 16 holds the
        // last of them, the one that shows a tie.
        const auto r16 = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 15);
        qt = r16.ec != std::errc() || buf[16] == '5';
    }
    const char *text = buf;
    QByteArray qtText;
    if (!qt) {
        const auto r
            = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific, 14);
        qt = r.ec != std::errc();
        *r.ptr = 0;
    }
    if (qt) {
        qtText = QString::number(v, 'e', 14).toLatin1();
        text = qtText.constData();
    }
    // The text looks like d.dddddddddddddde+XX, so the point at index 1 is skipped and the signed
    // exponent starts at index 17.
    digits[0] = text[0];
    std::memcpy(digits + 1, text + 2, 14);
    return std::atoi(text + 17);
}

void zeroText(int decimals, Fixed &out)
{
    out.intPart.clear();
    out.intPart.append('0');
    out.decPart.clear();
    out.decPart.resize(decimals, '0');
}

void fixedText(double absValue, int decimals, Fixed &out)
{
    out.intPart.clear();
    out.decPart.clear();
    if (absValue == 0.0)
        return zeroText(decimals, out);
    Digits digits(15);
    int exp = scientific15(absValue, digits.data());
    int keep = exp + 1 + decimals; // significant digits that stay
    // Here even the first digit lies past the place that decides the rounding: 0.04 without
    // decimals has keep -1. A keep of 0 must go on, since 0.6 still rounds up to 1.
    if (keep < 0)
        return zeroText(decimals, out);
    if (keep < digits.size()) {
        const bool up = digits[keep] >= '5';
        digits.resize(keep);
        if (up) {
            int i = keep - 1;
            for (; i >= 0; --i) {
                if (digits[i] == '9') {
                    digits[i] = '0';
                } else {
                    ++digits[i];
                    break;
                }
            }
            // Either all kept digits were nines or none were kept. exp grows with the new leading
            // 1 so that the point stays right: 9.99 with one decimal turns 99 into 100 with exp 1,
            // which reads 10.0.
            if (i < 0) {
                digits.insert(digits.cbegin(), '1');
                ++exp;
                ++keep;
            }
        }
    }
    if (digits.size() < keep)
        digits.resize(keep, '0');
    // digits now holds keep digits with the point after exp + 1 of them.
    if (exp >= 0) {
        const qsizetype n = std::min<qsizetype>(exp + 1, digits.size());
        out.intPart.append(digits.constData(), n);
        if (out.intPart.size() < exp + 1)
            out.intPart.resize(exp + 1, '0');
        if (digits.size() > n)
            out.decPart.append(digits.constData() + n,
                               std::min<qsizetype>(digits.size() - n, decimals));
    } else {
        out.intPart.append('0');
        // Zeros between the point and the first digit: 0.05 with two decimals has exp -2, so one
        // zero comes before the 5.
        out.decPart.resize(std::min(-exp - 1, decimals), '0');
        out.decPart.append(digits.constData(),
                           std::min<qsizetype>(digits.size(), decimals - out.decPart.size()));
    }
    if (out.decPart.size() < decimals)
        out.decPart.resize(decimals, '0');
}

// A format's sections parsed, with the separators of one locale; the last
// few are kept per thread, as a report formats many values with few formats.
struct Parsed
{
    QString format;
    QLocale locale;
    QString groupSep, decimalPoint;
    Pattern pos, neg, zero;
    bool hasNeg = false;
};

// The reference points into the thread's cache, where slots are overwritten in turn. Use it within
// one formatting call and do not store it, as later misses replace the entry.
const Parsed &parsed(const QString &format, const QLocale &locale)
{
    thread_local std::array<std::optional<Parsed>, 8> cache;
    thread_local size_t next = 0;
    for (const auto &p : cache)
        if (p && p->format == format && p->locale == locale)
            return *p;
    Parsed p;
    p.format = format;
    p.locale = locale;
    p.groupSep = locale.groupSeparator();
    p.decimalPoint = locale.decimalPoint();
    const QStringList secs = sections(format);
    p.pos = parse(secs[0]);
    // An empty second or third section counts as absent. Zero then uses the first section, and
    // formatFloat prints negatives with the first section and a minus.
    p.zero = secs.size() >= 3 && !secs[2].isEmpty() ? parse(secs[2]) : p.pos;
    p.hasNeg = secs.size() >= 2 && !secs[1].isEmpty();
    if (p.hasNeg)
        p.neg = parse(secs[1]);
    auto &slot = cache[next];
    next = (next + 1) % cache.size();
    slot = std::move(p);
    return *slot;
}

// Trims and pads fixed in place, so its digits serve for one output only.
void appendDigits(QString &out, Fixed &fixed, const Pattern &p, const Parsed &f)
{
    Digits &intPart = fixed.intPart;
    Digits &decPart = fixed.decPart;
    // The digits arrive with maxDec decimals, and zeros beyond minDec go: 2.50 under "0.0#" prints
    // 2 and one decimal.
    while (decPart.size() > p.minDec && decPart.back() == '0')
        decPart.removeLast();
    // Without a '0' before the point a lone zero is dropped, so 0.5 under "#.##" starts with the
    // decimal point.
    if (intPart.size() == 1 && intPart[0] == '0' && p.minInt == 0)
        intPart.clear();
    if (intPart.size() < p.minInt)
        intPart.insert(intPart.begin(), p.minInt - intPart.size(), '0');
    const int n = int(intPart.size());
    if (p.grouping && n > 3) {
        for (int i = 0; i < n; ++i) {
            // A separator goes where the digits still to come are a multiple of three: for 1234567
            // at i = 1 and i = 4.
            if (i > 0 && (n - i) % 3 == 0)
                out += f.groupSep;
            out += QLatin1Char(intPart[i]);
        }
    } else {
        out += QLatin1StringView(intPart.constData(), n);
    }
    if (decPart.isEmpty())
        return;
    out += f.decimalPoint;
    out += QLatin1StringView(decPart.constData(), decPart.size());
}

QString withDigits(const Pattern &p, Fixed &fixed, const Parsed &f, bool minus)
{
    QString out;
    out.reserve(p.prefix.size() + p.suffix.size() + fixed.intPart.size() * 2 + fixed.decPart.size()
                + 4);
    // The minus stands before the literal prefix, so -5 under "R$ 0" gives "-R$ 5".
    if (minus)
        out += u'-';
    out += p.prefix;
    appendDigits(out, fixed, p, f);
    out += p.suffix;
    return out;
}

} // namespace

QString formatFloat(double value, const QString &format, const QLocale &locale)
{
    if (!std::isfinite(value))
        return locale.toString(value);
    if (format.isEmpty()) {
        QLocale loc = locale;
        loc.setNumberOptions(QLocale::OmitGroupSeparator);
        return loc.toString(value, 'g', 15);
    }
    const Parsed &f = parsed(format, locale);
    const Pattern &pos = f.pos;
    // Decide on the rounded value, so a tiny negative number is a zero.
    Fixed fixed;
    // The first section's decimals decide what counts as zero, whichever section prints: -0.004
    // under "0.00" takes the zero section and gets no minus.
    fixedText(std::fabs(value), pos.maxDec, fixed);
    if (fixed.isZero()) {
        const Pattern &zero = f.zero;
        if (!zero.hasDigits)
            return zero.prefix + zero.suffix;
        zeroText(zero.maxDec, fixed);
        return withDigits(zero, fixed, f, false);
    }
    if (value < 0) {
        if (f.hasNeg) {
            const Pattern &neg = f.neg;
            if (!neg.hasDigits)
                return neg.prefix + neg.suffix;
            // Rounds afresh from the value, because rounding the already rounded digits again
            // could give another result.
            if (neg.maxDec != pos.maxDec)
                fixedText(-value, neg.maxDec, fixed);
            return withDigits(neg, fixed, f, false);
        }
        if (!pos.hasDigits)
            return pos.prefix + pos.suffix;
        return withDigits(pos, fixed, f, true);
    }
    if (!pos.hasDigits)
        return pos.prefix + pos.suffix;
    return withDigits(pos, fixed, f, false);
}

// Format letters count in either case, and the length of a run picks plain or zero-padded output.
// An invalid value gives an empty text.
QString formatDateTime(const QDateTime &value, const QString &format)
{
    if (!value.isValid())
        return {};
    const QDate d = value.date();
    const QTime t = value.time();
    const QString f = format.isEmpty() ? QStringLiteral("dd/mm/yyyy hh:nn:ss") : format;
    QString out;
    auto count = [&](qsizetype i, QChar c) {
        qsizetype n = 0;
        while (i + n < f.size() && f[i + n].toLower() == c)
            ++n;
        return int(n);
    };
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    bool lastWasHour = false;
    for (qsizetype i = 0; i < f.size();) {
        const QChar c = f[i].toLower();
        if (f[i] == u'"' || f[i] == u'\'') {
            const qsizetype end = f.indexOf(f[i], i + 1);
            // Without a closing quote the rest of the format is literal.
            out += f.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? f.size() : end + 1;
            continue;
        }
        // Must come before the switch, which would copy the 'a' and read the 'm' as a month or
        // minutes.
        if (f.mid(i, 4).toLower() == u"ampm") {
            out += t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            i += 4;
            continue;
        }
        const int n = count(i, c);
        switch (c.unicode()) {
        case 'd':
            out += n >= 2 ? two(d.day()) : QString::number(d.day());
            break;
        case 'm':
            // "mm" right after an hour means minutes, as the original formats use it.
            if (lastWasHour)
                out += n >= 2 ? two(t.minute()) : QString::number(t.minute());
            else
                out += n >= 2 ? two(d.month()) : QString::number(d.month());
            break;
        case 'y':
            out += n >= 4 ? QString::number(d.year()) : two(d.year() % 100);
            break;
        case 'h':
            out += n >= 2 ? two(t.hour()) : QString::number(t.hour());
            break;
        case 'n':
            out += n >= 2 ? two(t.minute()) : QString::number(t.minute());
            break;
        case 's':
            out += n >= 2 ? two(t.second()) : QString::number(t.second());
            break;
        default:
            // The continue below leaves lastWasHour alone, so the ':' in "hh:mm" does not turn the
            // minutes into a month.
            out += f.mid(i, n > 0 ? n : 1);
            i += n > 0 ? n : 1;
            continue;
        }
        // The next field after an hour clears the flag: in "hh:mm mm" the first mm is minutes and
        // the second the month.
        if (c != u'm' || lastWasHour)
            lastWasHour = c == u'h';
        i += n;
    }
    return out;
}

} // namespace korva::report
