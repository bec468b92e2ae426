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
    static TranslatorConfig standard();
};

// Turns one Oracle statement of the system into the PostgreSQL statement(s)
// that give the same result on our compatibility schema. Parameters become
// $1..$n, one number per name. Throws DbError when a construct cannot be
// translated faithfully.
KORVA_EXPORT QList<RunStatement> translateOracleToPostgres(
    const QString &sql, const TranslatorConfig &config = TranslatorConfig::standard());

} // namespace korva::db
