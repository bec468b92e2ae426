#pragma once

#include "korva_export.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace korva::db {

// Splits Oracle SQL into tokens. String literals, quoted names and comments
// are single tokens whose text is never looked into, so whatever they hold
// cannot turn into SQL or into a parameter.
struct KORVA_EXPORT SqlToken
{
    enum Kind {
        Word, // keyword or unquoted name
        QuotedName, // "..."  (text keeps the quotes)
        String, // '...'  (text keeps the quotes, doubled quotes inside)
        Number,
        Param, // :name or :1 (text without the colon)
        Comment, // /* ... */ or -- ...
        Space,
        Symbol // operators and punctuation, one or two characters
    };
    Kind kind;
    QString text;
    int pos; // offset in the source
};

KORVA_EXPORT QList<SqlToken> tokenizeSql(const QString &sql);

// Parameter names in order of first occurrence; a name used again (ignoring
// letter case) is listed once.
KORVA_EXPORT QStringList sqlParamNames(const QString &sql);

} // namespace korva::db
