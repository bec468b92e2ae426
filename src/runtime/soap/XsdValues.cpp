#include "XsdValues.h"
#include "SoapError.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>

namespace korva::soap {

XsDecimal::XsDecimal(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*([+-]?)(\d*)(?:\.(\d*))?\s*$)"));
    const QRegularExpressionMatch m = pattern.match(text);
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
    const auto result
        = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return XsDecimal(QString::fromLatin1(buffer, result.ptr - buffer));
}

XsDateTime::XsDateTime(const QDateTime &value)
    : m_value(value)
    , m_hasZone(value.timeSpec() != Qt::LocalTime)
{ }

XsDateTime XsDateTime::fromXml(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(Z|[+-]\d{2}:\d{2})?\s*$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    const auto fail = [&] {
        return SoapError(QStringLiteral("\"%1\" is not a date and time").arg(text.left(40)));
    };
    if (!m.hasMatch())
        throw fail();
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int msec = 0;
    if (m.hasCaptured(7))
        msec = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    int hour = m.captured(4).toInt();
    bool endOfDay = false;
    if (hour == 24 && m.captured(5).toInt() == 0 && m.captured(6).toInt() == 0 && msec == 0) {
        hour = 0;
        endOfDay = true;
    }
    const QTime time(hour, m.captured(5).toInt(), m.captured(6).toInt(), msec);
    if (!date.isValid() || !time.isValid())
        throw fail();
    XsDateTime result;
    const QString zone = m.captured(8);
    if (zone.isEmpty()) {
        result.m_value = QDateTime(date, time);
    } else if (zone == QLatin1String("Z")) {
        result.m_value = QDateTime(date, time, Qt::UTC);
        result.m_hasZone = true;
    } else {
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(4, 2).toInt();
        if (hours > 14 || minutes > 59)
            throw fail();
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
    if (m_hasZone)
        return m_value == other.m_value && m_value.offsetFromUtc() == other.m_value.offsetFromUtc();
    return m_value.date() == other.m_value.date() && m_value.time() == other.m_value.time();
}

} // namespace korva::soap
