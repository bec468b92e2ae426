/*
 * Cuts SQL text into tokens in one pass from left to right, and lists parameter names from those
 * tokens. Each round of the loop looks at the character at i, picks a token kind, moves i past the
 * token and appends it. The slices follow each other without gaps, so joining the texts gives the
 * source back, except that a Param token drops its colon. The order of the branches matters:
 * quotes and comment openers are tested before the general symbol branch at the end.
 */
#include "SqlLexer.h"

namespace korva::db {

namespace {
bool isWordStart(QChar c)
{
    // Digits, $ and # may continue a word but not start one, so "1else" gives the number 1 and
    // then the word else.
    return c.isLetter() || c == u'_';
}
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}
} // namespace

QList<SqlToken> tokenizeSql(const QString &sql)
{
    QList<SqlToken> out;
    const int n = int(sql.size());
    int i = 0;
    // Takes a half-open range: from is the first character, to is one past the last.
    auto push = [&](SqlToken::Kind k, int from, int to) {
        out.append({ k, sql.mid(from, to - from), from });
    };
    while (i < n) {
        const QChar c = sql[i];
        const int start = i;
        if (c.isSpace()) {
            while (i < n && sql[i].isSpace())
                ++i;
            push(SqlToken::Space, start, i);
        } else if (c == u'\'') {
            ++i;
            // A doubled quote is stepped over as a pair, so 'it''s' stays one token. Without a
            // closing quote the token runs to the end of the text.
            while (i < n) {
                if (sql[i] == u'\'') {
                    if (i + 1 < n && sql[i + 1] == u'\'') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            push(SqlToken::String, start, i);
        } else if (c == u'"') {
            ++i;
            while (i < n) {
                if (sql[i] == u'"') {
                    if (i + 1 < n && sql[i + 1] == u'"') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            push(SqlToken::QuotedName, start, i);
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : int(end) + 2;
            push(SqlToken::Comment, start, i);
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // The line feed is left for the Space token that follows; code that drops blanks after
            // such a comment must keep it.
            while (i < n && sql[i] != u'\n')
                ++i;
            push(SqlToken::Comment, start, i);
        } else if (c == u':' && i + 1 < n && (isWordChar(sql[i + 1])) && sql[i + 1] != u'$'
                   && sql[i + 1] != u'#') {
            // :name or :1; "::" (a cast) and ":=" are not parameters.
            if (i > 0 && sql[i - 1] == u':') {
                push(SqlToken::Symbol, start, ++i);
                continue;
            }
            ++i;
            const int nameStart = i;
            while (i < n && isWordChar(sql[i]))
                ++i;
            out.append({ SqlToken::Param, sql.mid(nameStart, i - nameStart), start });
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(sql[i]))
                ++i;
            push(SqlToken::Word, start, i);
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && sql[i + 1].isDigit())) {
            while (i < n && (sql[i].isDigit() || sql[i] == u'.'))
                ++i;
            if (i < n && (sql[i] == u'e' || sql[i] == u'E')) {
                int j = i + 1;
                if (j < n && (sql[j] == u'+' || sql[j] == u'-'))
                    ++j;
                // An exponent counts only when a digit follows: 2.5e-3 is one number, while in
                // "1e" the e becomes a word.
                if (j < n && sql[j].isDigit()) {
                    i = j;
                    while (i < n && sql[i].isDigit())
                        ++i;
                }
            }
            push(SqlToken::Number, start, i);
        } else {
            static const char *const twoChar[]
                = { "<=", ">=", "<>", "!=", "||", ":=", "::", "=>", "(+" };
            bool two = false;
            if (i + 1 < n) {
                for (const char *t : twoChar) {
                    // The test for "(" keeps an opening bracket a token of its own, which the
                    // translator needs to build its groups.
                    if (sql[i] == QLatin1Char(t[0]) && sql[i + 1] == QLatin1Char(t[1])
                        && QLatin1Char(t[0]) != u'(') {
                        two = true;
                        break;
                    }
                }
            }
            i += two ? 2 : 1;
            push(SqlToken::Symbol, start, i);
        }
    }
    return out;
}

QStringList sqlParamNames(const QString &sql)
{
    QStringList names;
    for (const SqlToken &t : tokenizeSql(sql)) {
        if (t.kind == SqlToken::Param && !names.contains(t.text, Qt::CaseInsensitive))
            names.append(t.text);
    }
    return names;
}

} // namespace korva::db
