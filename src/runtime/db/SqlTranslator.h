#pragma once

#include "Driver.h"
#include "korva_export.h"

#include <QString>
#include <QStringList>

namespace korva::db {

struct KORVA_EXPORT TranslatorConfig
{
    // Stored packages called as OWNER.PACKAGE.ROUTINE on Oracle that live as
    // schema PACKAGE on PostgreSQL (lower case names).
    QStringList packages;
    // Routines that Oracle lets a statement call without parentheses.
    QStringList bareRoutines;
    // What the driver translates with: no packages and SYSDATE until the
    // application sets its own (at load, before any statement runs).
    static TranslatorConfig standard();
    static void setStandard(const TranslatorConfig &config);
};

// Turns one Oracle statement of the system into the PostgreSQL statement(s)
// that give the same result on our compatibility schema (db/postgres). The
// text is tokenized first; string literals, quoted names and comments are
// never looked into or changed. Rules, in the order they apply:
//
//  - "SET ROLE ..." (with or without IDENTIFIED BY) gives no statement at all:
//    on PostgreSQL the role comes from the login, and SET ROLE would change
//    USER. The caller gets an empty list.
//  - "BEGIN s1; s2; END;" becomes the separate statements s1, s2 (the driver
//    runs a list as one transaction). "NULL;" is dropped. A statement of the
//    block that is a routine name with optional arguments becomes
//    "CALL name(args)". DECLARE, nested blocks, assignments and control flow
//    are refused.
//  - OWNER.PACKAGE.ROUTINE becomes package.routine for the configured
//    packages (each package is a schema on PostgreSQL).
//  - A configured routine named without parentheses (SYSDATE, GET_EMPRESA)
//    gets "()". USER is left alone: PostgreSQL knows it as a keyword.
//  - "DELETE t ..." becomes "DELETE FROM t ...".
//  - '' next to a comparison operator or LIKE becomes NULL: Oracle reads ''
//    as NULL, so "x = ''" is never true there.
//  - "x LIKE pattern" gets " ESCAPE ''" unless it has an ESCAPE clause, so a
//    backslash in the pattern is an ordinary character, as on Oracle.
//  - String and number constants are dropped from GROUP BY lists (PostgreSQL
//    refuses the former and reads the latter as column positions).
//  - A sub-select in a FROM list without an alias gets one (korva_sqN).
//  - Oracle outer joins: in the AND-conjuncts of a WHERE clause, a column
//    marked "(+)" makes its table the optional side. The comma FROM list is
//    rewritten as "a CROSS JOIN b LEFT JOIN c ON <those conjuncts>", at any
//    sub-select depth. A marker inside OR, a marker on an unqualified column,
//    markers of two tables in one conjunct, a marker outside a WHERE clause,
//    mixing with JOIN syntax and circular outer joins are refused.
//  - Parameters (:name, :1) become $1..$n, one number per name (ignoring
//    letter case) within each statement; RunStatement::paramOrder lists them.
//
// Throws DbError when a construct cannot be translated faithfully, rather
// than sending a statement that would give a different result.
KORVA_EXPORT QList<RunStatement> translateOracleToPostgres(const QString &sql,
                                                           const TranslatorConfig &config
                                                           = TranslatorConfig::standard());

} // namespace korva::db
