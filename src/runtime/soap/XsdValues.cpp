/*
 * Turns XML text into decimal and date-time values and back. A decimal is held as text in one
 * normal form, and doubles reach that form by passing through the same parsing constructor. A
 * date-time is held as a QDateTime plus a flag telling whether a zone was given; parsing sets the
 * flag, and writing and comparison both depend on it. Text that does not fit is refused with a
 * SoapError.
 */
#include "XsdValues.h"
#include "SoapError.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>

namespace korva::soap {

// Normalises the text so that equal numbers get equal text: "+007.50" becomes "7.5", and "-0.00"
// becomes "0".
XsDecimal::XsDecimal(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*([+-]?)(\d*)(?:\.(\d*))?\s*$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    // Both digit groups are optional in the pattern, so a lone "." or a bare sign matches and has
    // to be refused here. "5." and ".5" pass.
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
        throw SoapError(QStringLiteral("\"%1\" is not a decimal number").arg(text.left(40)));
    QString whole = m.captured(2);
    QString fraction = m.captured(3);
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    QString result = whole;
    if (!fraction.isEmpty())
        result += QLatin1Char('.') + fraction;
    // The sign goes on last, once the zeros are trimmed, so that a negative zero loses it.
    if (m.captured(1) == QLatin1String("-") && result != QLatin1String("0"))
        result.prepend(QLatin1Char('-'));
    m_text = result;
}

XsDecimal XsDecimal::fromDouble(double value)
{
    if (!std::isfinite(value))
        throw SoapError(QStringLiteral("A decimal number must be finite"));
    // The shortest plain text that reads back as the same double.
    char buffer[400];
    // Fixed notation is needed because the constructor's pattern has no exponent. The longest
    // doubles take about 330 characters this way, so the buffer suffices.
    const auto result
        = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return XsDecimal(QString::fromLatin1(buffer, result.ptr - buffer));
}

XsDateTime::XsDateTime(const QDateTime &value)
    : m_value(value)
    , m_hasZone(value.timeSpec() != Qt::LocalTime)
{ }

namespace {

// Digits [from, from + n) of `t` as a number; -1 when one is not an ASCII digit.
int digits(QStringView t, qsizetype from, qsizetype n)
{
    // Short text gives -1 too, so callers can probe fixed offsets without checking the length
    // first.
    if (from + n > t.size())
        return -1;
    int v = 0;
    for (qsizetype i = from; i < from + n; ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

} // namespace

XsDateTime XsDateTime::fromXml(const QString &text)
{
    const auto fail = [&] {
        return SoapError(QStringLiteral("\"%1\" is not a date and time").arg(text.left(40)));
    };
    // YYYY-MM-DDThh:mm:ss[.fff...][Z|(+|-)hh:mm], surrounding white space allowed
    const QStringView t = QStringView(text).trimmed();
    const auto at = [&](qsizetype i, char16_t c) { return i < t.size() && t[i] == c; };
    const int year = digits(t, 0, 4), month = digits(t, 5, 2), day = digits(t, 8, 2);
    const int hh = digits(t, 11, 2), mm = digits(t, 14, 2), ss = digits(t, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hh < 0 || mm < 0 || ss < 0 || !at(4, u'-')
        || !at(7, u'-') || !at(10, u'T') || !at(13, u':') || !at(16, u':'))
        throw fail();
    // The seconds end at offset 18, so a fraction or zone starts here.
    qsizetype pos = 19;
    int msec = 0;
    if (at(pos, u'.')) {
        const qsizetype start = ++pos;
        while (pos < t.size() && t[pos].unicode() >= u'0' && t[pos].unicode() <= u'9')
            ++pos;
        if (pos == start)
            throw fail();
        const QString fraction = t.mid(start, std::min<qsizetype>(pos - start, 3)).toString();
        // Padding on the right gives the digits their place value: ".5" becomes 500. Digits past
        // the third are cut, not rounded: ".1239" becomes 123.
        msec = (fraction + QStringLiteral("00")).left(3).toInt();
    }
    const QStringView zone = t.mid(pos);
    // Whatever is left must be a complete zone or nothing, which also refuses trailing text.
    if (!zone.isEmpty() && zone != u"Z"
        && !(zone.size() == 6 && (zone[0] == u'+' || zone[0] == u'-') && digits(zone, 1, 2) >= 0
             && zone[3] == u':' && digits(zone, 4, 2) >= 0))
        throw fail();
    const QDate date(year, month, day);
    int hour = hh;
    bool endOfDay = false;
    // QTime has no hour 24, so 24:00:00 is built as 00:00:00 and moved on a day at the end:
    // 2024-12-31T24:00:00 becomes 2025-01-01T00:00:00.
    if (hour == 24 && mm == 0 && ss == 0 && msec == 0) {
        hour = 0;
        endOfDay = true;
    }
    const QTime time(hour, mm, ss, msec);
    if (!date.isValid() || !time.isValid())
        throw fail();
    XsDateTime result;
    if (zone.isEmpty()) {
        result.m_value = QDateTime(date, time);
    } else if (zone == u"Z") {
        result.m_value = QDateTime(date, time, Qt::UTC);
        result.m_hasZone = true;
    } else {
        const int sign = zone.startsWith(u'-') ? -1 : 1;
        const int hours = digits(zone, 1, 2);
        const int minutes = digits(zone, 4, 2);
        if (hours > 14 || minutes > 59)
            throw fail();
        // The sign covers hours and minutes alike: "-05:30" gives -(18000 + 1800) = -19800
        // seconds.
        result.m_value
            = QDateTime(date, time, Qt::OffsetFromUTC, sign * (hours * 3600 + minutes * 60));
        result.m_hasZone = true;
    }
    if (endOfDay)
        result.m_value = result.m_value.addDays(1);
    return result;
}

QString XsDateTime::toXml() const
{
    QString text = m_value.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (const int ms = m_value.time().msec())
        text += QStringLiteral(".%1").arg(ms, 3, 10, QLatin1Char('0'));
    if (m_hasZone) {
        const int offset = m_value.offsetFromUtc();
        if (m_value.timeSpec() == Qt::UTC || offset == 0) {
            text += QLatin1Char('Z');
        } else {
            // Splitting the absolute value keeps the sign out of the division: -19800 gives 330
            // minutes, written "-05:30".
            const int a = std::abs(offset) / 60;
            text += QStringLiteral("%1%2:%3")
                        .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                        .arg(a / 60, 2, 10, QLatin1Char('0'))
                        .arg(a % 60, 2, 10, QLatin1Char('0'));
        }
    }
    return text;
}

bool XsDateTime::operator==(const XsDateTime &other) const
{
    if (m_hasZone != other.m_hasZone)
        return false;
    // QDateTime compares instants, so the offsets are compared as well: 12:00Z and 14:00+02:00 on
    // the same day are not equal here.
    if (m_hasZone)
        return m_value == other.m_value && m_value.offsetFromUtc() == other.m_value.offsetFromUtc();
    return m_value.date() == other.m_value.date() && m_value.time() == other.m_value.time();
}

} // namespace korva::soap
