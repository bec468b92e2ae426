#pragma once

#include <QString>

// Values and names written into SQL text.
namespace korva::db {

// A text as an SQL string literal: between single quotes, every single
// quote inside doubled. Nothing else is escaped: a backslash stays a plain
// character (Oracle, and PostgreSQL with standard_conforming_strings).
inline QString sqlLiteral(const QString &text)
{
    QString inner = text;
    inner.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

// A name as a double-quoted identifier, every double quote inside doubled.
inline QString sqlIdentifier(const QString &name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

} // namespace korva::db
