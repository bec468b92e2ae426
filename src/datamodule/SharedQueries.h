#pragma once

#include <QImage>
#include <QString>
#include <QVariant>
#include <memory>

// Module-wide query routines over the database DataBaseName. Each one opens a
// transient query of its own and releases it on every path.

// The marked hand-off rows as "NAME=VALUE" lines, each ended by CR LF; the
// rows are deleted after reading.
QString ImportSessionParams();
// Upper-case registered name of a company; "<Todas>" for a code of 0 or less.
QString CompanyName(double code);
// The current company's logo, owned by the caller, or nullptr (never fails).
std::unique_ptr<QImage> CompanyLogo();
// The session's current company code as an integer variant.
QVariant CurrentCompany();
// The database server's clock as a day count.
double ServerDateTime();

// Letters a..z to upper case; everything else, accented letters included, as is.
QString asciiUpper(const QString &s);
