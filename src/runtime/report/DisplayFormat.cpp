/*
 * Formats numbers and date-times as text from pattern strings. formatFloat splits a pattern into
 * sections for positive, negative and zero values, parses the one it needs into literal text and
 * digit rules, rounds the value to a plain decimal string, and then applies padding, grouping and
 * the locale's signs to that string. Rounding comes before the choice of section, so the choice
 * agrees with what the reader sees. formatDateTime shares none of this: it walks its pattern once
 * and replaces runs of letters.
 */
#include "DisplayFormat.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace korva::report {

namespace {

// Splits at ';' outside quotes.
QStringList sections(const QString &format)
{
    // The quotes stay in the pieces, because parse needs them to tell literal text from digits.
    // Empty pieces are kept too, so that positions hold: "0;;'none'" gives three, the second
    // empty.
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
    // Added even when empty, so the list has at least one entry and secs[0] exists for the caller.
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

// For "#,##0.00 'kg'" this gives minInt 1, minDec and maxDec 2, grouping on, an empty prefix and
// the suffix " kg".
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
            // A quote ends the number, so the quoted text lands in the suffix.
            if (inDigits)
                afterDigits = true, inDigits = false;
            continue;
        }
        const bool digitChar = c == u'0' || c == u'#';
        // Once the number has ended, digit signs are plain text: "0-0" shows 7 as "7-0".
        if (digitChar && !afterDigits) {
            inDigits = true;
            p.hasDigits = true;
            if (afterPoint) {
                ++p.maxDec;
                // A '0' makes all decimals up to its place obligatory, a '#' only allows one more:
                // "0.0#" gives 1 to 2 decimals, "0.0#0" exactly 3.
                if (c == u'0')
                    p.minDec = p.maxDec;
            } else if (c == u'0') {
                ++p.minInt;
            }
            continue;
        }
        if (c == u',') {
            // Outside quotes a comma switches grouping on wherever it stands, and is never printed
            // itself.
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

// The value with the given decimals as plain "123.45" text. The value is
// taken at 15 significant digits first and rounded half away from zero on
// those digits, so 1234567.8915 gives 1234567.892 as the reader expects,
// whatever its binary representation.
QString fixedText(double absValue, int decimals)
{
    if (absValue == 0.0)
        return decimals > 0 ? QStringLiteral("0.") + QString(decimals, u'0') : QStringLiteral("0");
    // One digit and 14 decimals make the 15 significant digits. For 2.675 with 2 decimals, digits
    // is "267500000000000" and exp 0, so 3 digits stay, the next is '5', and the result is 2.68.
    const QString e = QString::number(absValue, 'e', 14); // d.dddddddddddddde±xx
    QString digits = e.left(1) + e.mid(2, 14);
    int exp = e.mid(e.indexOf(u'e') + 1).toInt();
    int keep = exp + 1 + decimals; // significant digits that stay
    // The value is too small to reach even the rounding digit: 0.004 with 1 decimal gives keep -1.
    // With keep 0 the first digit still decides, so 0.06 becomes 0.1.
    if (keep < 0)
        return fixedText(0.0, decimals);
    if (keep < digits.size()) {
        const bool up = digits[keep] >= u'5';
        digits.truncate(keep);
        if (up) {
            int i = keep - 1;
            for (; i >= 0; --i) {
                if (digits[i] == u'9') {
                    digits[i] = u'0';
                } else {
                    digits[i] = QChar(digits[i].unicode() + 1);
                    break;
                }
            }
            // The carry ran through nothing but nines, so the number gains a digit: 9.996 with 2
            // decimals goes from "999" to "000" to "1000", and exp 1 places the point at 10.00.
            if (i < 0) {
                digits.prepend(u'1');
                ++exp;
                ++keep;
            }
        }
    }
    // More places may be asked for than the 15 digits supply, as with 1e20; the rest are zeros.
    while (digits.size() < keep)
        digits += u'0';
    // digits now holds keep digits with the point after exp + 1 of them.
    QString intPart, decPart;
    if (exp >= 0) {
        intPart = digits.left(exp + 1);
        while (intPart.size() < exp + 1)
            intPart += u'0';
        decPart = digits.mid(exp + 1);
    } else {
        intPart = QStringLiteral("0");
        // Puts back the zeros between point and first digit: 0.0042 has exp -3, so two zeros
        // precede "42".
        decPart = QString(-exp - 1, u'0') + digits;
    }
    decPart = decPart.left(decimals);
    while (decPart.size() < decimals)
        decPart += u'0';
    return decimals > 0 ? intPart + u'.' + decPart : intPart;
}

QString digits(const QString &fixed, const Pattern &p, const QLocale &locale)
{
    QString intPart = fixed, decPart;
    const int dot = fixed.indexOf(u'.');
    if (dot >= 0) {
        intPart = fixed.left(dot);
        decPart = fixed.mid(dot + 1);
    }
    // Drops the optional decimals only: 2.50 under "0.0#" becomes 2.5, under "0.00" it stays.
    while (decPart.size() > p.minDec && decPart.endsWith(u'0'))
        decPart.chop(1);
    // Without a '0' before the point a zero whole part is left out, so 0.5 under "#.##" starts
    // with the decimal point.
    if (intPart == u"0" && p.minInt == 0)
        intPart.clear();
    // Padding precedes grouping so that the added zeros are grouped as well: 7 under "0,000"
    // becomes "0007", then 0,007 where the separator is a comma.
    while (intPart.size() < p.minInt)
        intPart.prepend(u'0');
    if (p.grouping && intPart.size() > 3) {
        const QString sep = locale.groupSeparator();
        QString grouped;
        const int n = int(intPart.size());
        for (int i = 0; i < n; ++i) {
            // Counts from the right, so 1234567 gets separators before the 2 and the 5 and none in
            // front.
            if (i > 0 && (n - i) % 3 == 0)
                grouped += sep;
            grouped += intPart[i];
        }
        intPart = grouped;
    }
    if (decPart.isEmpty())
        return intPart;
    return intPart + locale.decimalPoint() + decPart;
}

} // namespace

QString formatFloat(double value, const QString &format, const QLocale &locale)
{
    // Infinity and NaN have no digits for fixedText to round, so they bypass the format.
    if (!std::isfinite(value))
        return locale.toString(value);
    if (format.isEmpty()) {
        QLocale loc = locale;
        loc.setNumberOptions(QLocale::OmitGroupSeparator);
        return loc.toString(value, 'g', 15);
    }
    const QStringList secs = sections(format);
    Pattern pos = parse(secs[0]);
    // Decide on the rounded value, so a tiny negative number is a zero.
    const QString fixed = fixedText(std::fabs(value), pos.maxDec);
    const bool isZero
        = std::all_of(fixed.begin(), fixed.end(), [](QChar c) { return c == u'0' || c == u'.'; });
    if (isZero) {
        // The zero section is used for values that round to zero under the first section: 0.4
        // under "0;-0;'none'" shows "none". If it is missing or empty, the first section serves.
        const Pattern zero = secs.size() >= 3 && !secs[2].isEmpty() ? parse(secs[2]) : pos;
        if (!zero.hasDigits)
            return zero.prefix + zero.suffix;
        return zero.prefix + digits(fixedText(0.0, zero.maxDec), zero, locale) + zero.suffix;
    }
    if (value < 0) {
        if (secs.size() >= 2 && !secs[1].isEmpty()) {
            const Pattern neg = parse(secs[1]);
            if (!neg.hasDigits)
                return neg.prefix + neg.suffix;
            // With a different number of decimals the original value is rounded again, not the
            // rounded text: -2.46 under "0;(0.0)" gives (2.5), where the text "2" would have lost
            // the decimals. The section supplies its own sign or brackets, so no minus is added.
            const QString negFixed
                = neg.maxDec == pos.maxDec ? fixed : fixedText(-value, neg.maxDec);
            return neg.prefix + digits(negFixed, neg, locale) + neg.suffix;
        }
        if (!pos.hasDigits)
            return pos.prefix + pos.suffix;
        // The minus goes before the literal prefix: -3 under "$0.00" gives -$3.00.
        return u'-' + pos.prefix + digits(fixed, pos, locale) + pos.suffix;
    }
    if (!pos.hasDigits)
        return pos.prefix + pos.suffix;
    return pos.prefix + digits(fixed, pos, locale) + pos.suffix;
}

QString formatDateTime(const QDateTime &value, const QString &format)
{
    if (!value.isValid())
        return {};
    const QDate d = value.date();
    const QTime t = value.time();
    const QString f = format.isEmpty() ? QStringLiteral("dd/mm/yyyy hh:nn:ss") : format;
    QString out;
    // Length of the run of one letter from i on, in either case; c must be lower case.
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
            // A quote that is never closed takes the rest of the format as literal text.
            out += f.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? f.size() : end + 1;
            continue;
        }
        // Tested before the single letters, or its 'm' would be taken for a month.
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
            // Fewer than four letters give the last two digits of the year, so 2007 becomes "07".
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
            // Other characters are copied as typed. The continue leaves lastWasHour alone, so the
            // colon in "hh:mm" does not separate the hour from its minutes.
            out += f.mid(i, n > 0 ? n : 1);
            i += n > 0 ? n : 1;
            continue;
        }
        // The first 'm' after an hour uses the flag up: in "hh:mm dd/mm" the first "mm" is minutes
        // and the second the month.
        if (c != u'm' || lastWasHour)
            lastWasHour = c == u'h';
        i += n;
    }
    return out;
}

} // namespace korva::report
