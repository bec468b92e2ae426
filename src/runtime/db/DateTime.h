#pragma once

#include "korva_export.h"

#include <QDateTime>

namespace korva {

// The system's date-time: days since 30/12/1899 with the time of day as the
// fraction (0.125 is three hours).
KORVA_EXPORT double toDayCount(const QDateTime &dt);
KORVA_EXPORT double toDayCount(const QDate &d);
KORVA_EXPORT QDateTime fromDayCount(double days);
KORVA_EXPORT QDate dateOfDayCount(double days);

// Parses "YYYY-MM-DD[ HH:MM:SS[.ffffff]]" as PostgreSQL prints it in ISO style.
KORVA_EXPORT QDateTime parseIsoDateTime(const char *text, int len);

} // namespace korva
