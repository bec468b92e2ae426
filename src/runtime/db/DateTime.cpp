/*
 * Converts between Qt dates and a signed count of days, and reads ISO text into Qt values. Both
 * directions take the whole part as days from kEpoch and the size of the fraction as the time of
 * day, so they must change together.
 */
#include "DateTime.h"

#include <cmath>

namespace korva {

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;
} // namespace

double toDayCount(const QDate &d)
{
    return double(kEpoch.daysTo(d));
}

double toDayCount(const QDateTime &dt)
{
    const double days = double(kEpoch.daysTo(dt.date()));
    const double frac = double(dt.time().msecsSinceStartOfDay()) / double(kMsPerDay);
    // Before the epoch the fraction counts away from zero (-1.25 is 29/12/1899 06:00).
    return days < 0 ? days - frac : days + frac;
}

QDate dateOfDayCount(double days)
{
    // Truncates toward zero to match the sign rule: -1.25 gives day -1, where rounding down would
    // give -2.
    return kEpoch.addDays(qint64(std::trunc(days)));
}

QDateTime fromDayCount(double days)
{
    const double whole = std::trunc(days);
    qint64 ms = qint64(std::llround(std::fabs(days - whole) * kMsPerDay));
    QDate date = kEpoch.addDays(qint64(whole));
    // Rounding can reach a full day: 1.999999999 comes to 86400000 ms, which becomes midnight of
    // day 2. Before the epoch the carry goes to the earlier day.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        date = date.addDays(days < 0 ? -1 : 1);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

static int digits(const char *p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

QDateTime parseIsoDateTime(const char *s, int len)
{
    if (len < 10 || s[4] != '-' || s[7] != '-')
        return {};
    const QDate date(digits(s, 4), digits(s + 5, 2), digits(s + 8, 2));
    if (!date.isValid())
        return {};
    QTime time(0, 0);
    if (len >= 19 && (s[10] == ' ' || s[10] == 'T')) {
        int ms = 0;
        // Keeps milliseconds only: ".5" is padded to 500, and ".123456" is cut to 123 without
        // rounding.
        if (len > 20 && s[19] == '.') {
            int n = 0;
            for (int i = 20; i < len && n < 3 && s[i] >= '0' && s[i] <= '9'; ++i, ++n)
                ms = ms * 10 + (s[i] - '0');
            for (; n < 3; ++n)
                ms *= 10;
        }
        time = QTime(digits(s + 11, 2), digits(s + 14, 2), digits(s + 17, 2), ms);
        if (!time.isValid())
            return {};
    }
    return QDateTime(date, time);
}

} // namespace korva
