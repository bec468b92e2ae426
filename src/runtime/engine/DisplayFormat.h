#pragma once

// Display formats of numbers and date-times as report definitions write them.
//
// Numbers: up to three sections "positive;negative;zero". In a section,
// '0' is a digit that always prints, '#' a digit that prints when
// significant, the first '.' the decimal point, any ',' turns on thousands
// grouping, text in single or double quotes and any other character print
// as they are. The negative section prints the absolute value (it carries
// its own minus); with one section a negative value gets a leading minus.
// A value that rounds to zero uses the zero section (else the first), so no
// "-0,0" is printed. Separators come from the locale (by default the
// module's): pt_BR "1.234,5".
//
// Date-times: d, dd, m, mm, yy, yyyy, h, hh, n, nn (minutes), s, ss, and
// "ampm"; other characters print as they are.

#include "db/ModuleLocale.h"
#include "korva_export.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace korva::report {

KORVA_EXPORT QString formatFloat(double value, const QString &format,
                                 const QLocale &locale = korva::moduleLocale());
KORVA_EXPORT QString formatDateTime(const QDateTime &value, const QString &format);

} // namespace korva::report
