/*
 * Turns one Oracle statement, or a simple BEGIN ... END block, into statements for PostgreSQL,
 * with :name parameters replaced by $n. The text is tokenized, parseNodes nests the tokens by
 * brackets, and Translator rewrites that tree from the innermost bracket outwards before finish
 * turns it back into text. Constructs that are recognised but cannot be converted end in refuse,
 * which throws DbError, so the caller gets no partial result. A mutex guards the process-wide
 * default configuration; a Translator serves a single call and keeps its lookup sets and alias
 * counter to itself.
 */
#include "SqlTranslator.h"

#include "DbError.h"
#include "SqlLexer.h"

#include <QMutex>
#include <QSet>

namespace korva::db {

namespace {

struct StandardConfig
{
    QMutex mutex;
    // The default knows no packages and one bare routine, so a plain sysdate is written as
    // sysdate().
    TranslatorConfig config { {}, { QStringLiteral("sysdate") } };
};

StandardConfig &standardConfig()
{
    static StandardConfig s;
    return s;
}

// Copies of our own: the caller's texts may live in a library that is
// unloaded later.
QStringList ownCopy(const QStringList &names)
{
    QStringList copy;
    copy.reserve(names.size());
    // A plain QString copy would share its buffer with the source, and a QStringLiteral buffer
    // lies in the library's own data. Building from pointer and length allocates new memory.
    for (const QString &n : names)
        copy << QString(n.constData(), n.size());
    return copy;
}

} // namespace

TranslatorConfig TranslatorConfig::standard()
{
    StandardConfig &s = standardConfig();
    QMutexLocker lock(&s.mutex);
    // The return value is copied while the lock is still held, so a concurrent setStandard cannot
    // change the lists halfway through.
    return s.config;
}

void TranslatorConfig::setStandard(const TranslatorConfig &config)
{
    // The deep copy is made before the lock is taken, so the mutex is held only for the move.
    TranslatorConfig copy { ownCopy(config.packages), ownCopy(config.bareRoutines) };
    StandardConfig &s = standardConfig();
    QMutexLocker lock(&s.mutex);
    s.config = std::move(copy);
}

namespace {

// A token, or a parenthesised group holding the nodes between its brackets.
struct Node
{
    // For a group this is the opening bracket. The closing one is not stored; whoever writes the
    // node out has to add it. Nodes made here rather than read from the source have position -1.
    SqlToken tok;
    bool group = false;
    QList<Node> kids;
};
using Nodes = QList<Node>;

Node word(const QString &text)
{
    return Node { { SqlToken::Word, text, -1 }, false, {} };
}
Node space()
{
    return Node { { SqlToken::Space, QStringLiteral(" "), -1 }, false, {} };
}
void insertNodes(Nodes &l, qsizetype at, const Nodes &what)
{
    // Adding k to the position keeps the new nodes in their given order, in front of the node that
    // was at that index.
    for (qsizetype k = 0; k < what.size(); ++k)
        l.insert(at + k, what[k]);
}
Node emptyGroup()
{
    Node n { { SqlToken::Symbol, QStringLiteral("("), -1 }, true, {} };
    return n;
}

bool significant(const Node &n)
{
    // A group counts even when it holds nothing, so the brackets of "f()" are still seen as an
    // argument list.
    return n.group || (n.tok.kind != SqlToken::Space && n.tok.kind != SqlToken::Comment);
}
bool isWord(const Node &n, QLatin1StringView w)
{
    return !n.group && n.tok.kind == SqlToken::Word
        && n.tok.text.compare(w, Qt::CaseInsensitive) == 0;
}
bool isSym(const Node &n, QLatin1StringView s)
{
    return !n.group && n.tok.kind == SqlToken::Symbol && n.tok.text == s;
}
bool isNameTok(const Node &n)
{
    return !n.group && (n.tok.kind == SqlToken::Word || n.tok.kind == SqlToken::QuotedName);
}

int nextSig(const Nodes &l, int i)
{
    // An index past the end is accepted and gives -1, so callers can pass i + 1 without a check.
    // prevSig accepts -1 in the same way.
    for (; i < l.size(); ++i)
        if (significant(l[i]))
            return i;
    return -1;
}
int prevSig(const Nodes &l, int i)
{
    for (; i >= 0; --i)
        if (significant(l[i]))
            return i;
    return -1;
}

bool isOuterMarker(const Node &n)
{
    if (!n.group)
        return false;
    int count = 0;
    bool plus = false;
    for (const Node &k : n.kids) {
        if (!significant(k))
            continue;
        ++count;
        // Overwritten by each significant node, which is harmless because the count must be 1: "(
        // + )" is a marker, "(+ 1)" is not.
        plus = isSym(k, QLatin1StringView("+"));
    }
    return count == 1 && plus;
}

void render(const Nodes &l, QString &out)
{
    // Serves error messages only. Parameters come out without their colon here; numberParams
    // writes the text that is run.
    for (const Node &n : l) {
        out += n.tok.text;
        if (n.group) {
            render(n.kids, out);
            out += QLatin1Char(')');
        }
    }
}
QString render(const Nodes &l)
{
    QString s;
    render(l, s);
    return s;
}

QString snippet(const Nodes &l)
{
    QString s = render(l).simplified();
    // The 77 characters kept plus three dots make exactly 80.
    if (s.size() > 80)
        s = s.left(77) + QStringLiteral("...");
    return s;
}

[[noreturn]] void refuse(const QString &what)
{
    // Never returns, so code after a call can rely on the refused case being gone, and asCall can
    // end with it instead of a return.
    throw DbError(QStringLiteral("Statement cannot be translated for PostgreSQL: %1").arg(what));
}

// Reads nodes up to the bracket that closes the current group, or to the end at the top level. The
// index is shared by reference through the recursion: an inner call leaves it just past its own
// closing bracket, where the outer loop goes on. A closing bracket without a group and a group
// without a closing bracket are both refused.
Nodes parseNodes(const QList<SqlToken> &toks, int &i, bool inGroup)
{
    Nodes out;
    while (i < toks.size()) {
        const SqlToken &t = toks[i];
        if (t.kind == SqlToken::Symbol && t.text == QLatin1String("(")) {
            Node g { t, true, {} };
            ++i;
            g.kids = parseNodes(toks, i, true);
            out.append(g);
            continue;
        }
        if (t.kind == SqlToken::Symbol && t.text == QLatin1String(")")) {
            if (!inGroup)
                refuse(QStringLiteral("unbalanced parentheses"));
            ++i;
            return out;
        }
        out.append(Node { t, false, {} });
        ++i;
    }
    if (inGroup)
        refuse(QStringLiteral("unbalanced parentheses"));
    return out;
}

Nodes trimmed(const Nodes &l)
{
    // Strips blanks from both ends but leaves comments, so the result can still begin or end with
    // one.
    int b = 0, e = int(l.size());
    while (b < e && l[b].tok.kind == SqlToken::Space && !l[b].group)
        ++b;
    while (e > b && l[e - 1].tok.kind == SqlToken::Space && !l[e - 1].group) {
        // A line comment needs the line break after it.
        const Node &before = l[e - 2 >= 0 ? e - 2 : 0];
        if (e - 1 > b && before.tok.kind == SqlToken::Comment
            && before.tok.text.startsWith(QLatin1String("--")))
            break;
        --e;
    }
    return l.mid(b, e - b);
}

bool containsMarker(const Nodes &l)
{
    // Looks at this level only. A marker inside further brackets was already met when rewriteLevel
    // worked on that inner level, which refuses what it cannot turn into a join.
    for (const Node &n : l)
        if (isOuterMarker(n))
            return true;
    return false;
}

// Words that end a FROM item or a clause; never taken for an alias.
bool isClauseWord(const Node &n)
{
    // Compared in lower case and only against unquoted words, so a quoted "left" still counts as a
    // name.
    static const QSet<QString> words
        = { QStringLiteral("where"),  QStringLiteral("group"),    QStringLiteral("having"),
            QStringLiteral("order"),  QStringLiteral("union"),    QStringLiteral("intersect"),
            QStringLiteral("minus"),  QStringLiteral("except"),   QStringLiteral("connect"),
            QStringLiteral("start"),  QStringLiteral("for"),      QStringLiteral("limit"),
            QStringLiteral("offset"), QStringLiteral("fetch"),    QStringLiteral("join"),
            QStringLiteral("left"),   QStringLiteral("right"),    QStringLiteral("inner"),
            QStringLiteral("full"),   QStringLiteral("cross"),    QStringLiteral("natural"),
            QStringLiteral("on"),     QStringLiteral("using"),    QStringLiteral("window"),
            QStringLiteral("outer"),  QStringLiteral("returning") };
    return !n.group && n.tok.kind == SqlToken::Word && words.contains(n.tok.text.toLower());
}

class Translator
{
public:
    explicit Translator(const TranslatorConfig &c)
    {
        // Both sets hold lower-case names; lookups must lower the name they ask for.
        for (const QString &p : c.packages)
            m_packages.insert(p.toLower());
        for (const QString &r : c.bareRoutines)
            m_bare.insert(r.toLower());
    }

    QList<RunStatement> translate(const QString &sql)
    {
        const QList<SqlToken> toks = tokenizeSql(sql);
        int i = 0;
        Nodes top = parseNodes(toks, i, false);
        const int first = nextSig(top, 0);
        if (first < 0)
            return {}; // nothing but blanks and comments
        // SET ROLE yields an empty list, the same result as text without any statement.
        if (isWord(top[first], QLatin1StringView("set"))) {
            const int second = nextSig(top, first + 1);
            if (second >= 0 && isWord(top[second], QLatin1StringView("role")))
                return {};
        }
        if (isWord(top[first], QLatin1StringView("declare")))
            refuse(QStringLiteral("PL/SQL declarations are not supported"));
        if (isWord(top[first], QLatin1StringView("begin")))
            return translateBlock(top, first);
        return { finish(rewriteStatement(top)) };
    }

private:
    QList<RunStatement> translateBlock(const Nodes &top, int begin)
    {
        // Split the body at ';' and find END.
        QList<Nodes> parts;
        Nodes cur;
        bool ended = false;
        // Only semicolons at the block's top level separate statements; one inside brackets
        // belongs to its group and is not seen here.
        for (int i = begin + 1; i < top.size(); ++i) {
            const Node &n = top[i];
            if (ended) {
                if (significant(n) && !isSym(n, QLatin1StringView(";")))
                    refuse(QStringLiteral("text after END of a block"));
                continue;
            }
            if (isSym(n, QLatin1StringView(";"))) {
                parts.append(cur);
                cur.clear();
                continue;
            }
            // END closes the block only where a new statement would begin. In "update t set a =
            // case when b = 1 then 2 end; end;" the first END follows other nodes and stays in the
            // UPDATE, while the second comes right after a semicolon and ends the block.
            if (isWord(n, QLatin1StringView("end")) && nextSig(cur, 0) < 0) {
                ended = true;
                continue;
            }
            cur.append(n);
        }
        if (!ended)
            refuse(QStringLiteral("block without END"));
        QList<RunStatement> out;
        for (const Nodes &p : parts) {
            const int f = nextSig(p, 0);
            if (f < 0)
                continue;
            // A lone NULL does nothing in PL/SQL, so it produces no statement. A block holding
            // only NULL gives an empty list.
            if (isWord(p[f], QLatin1StringView("null")) && nextSig(p, f + 1) < 0)
                continue;
            static const char *const refused[]
                = { "begin",     "declare", "if",    "loop", "for",  "while",
                    "exception", "return",  "raise", "goto", "case", "execute" };
            // Only the first word of a statement is tested, so a CASE expression further inside an
            // UPDATE is let through.
            for (const char *w : refused)
                if (isWord(p[f], QLatin1StringView(w)))
                    refuse(QStringLiteral("PL/SQL statement '%1' inside a block").arg(snippet(p)));
            for (const Node &n : p)
                if (isSym(n, QLatin1StringView(":=")))
                    refuse(QStringLiteral("assignment inside a block: %1").arg(snippet(p)));
            // Blanks are trimmed first because asCall expects the routine name at index 0. Each
            // statement gets its own parameter list, so numbering starts again at $1.
            out.append(finish(rewriteStatement(asCall(trimmed(p)))));
        }
        return out;
    }

    // "name" or "name(args)" on its own becomes "CALL name(args)".
    Nodes asCall(const Nodes &p)
    {
        static const QSet<QString> sqlWords
            = { QStringLiteral("select"),    QStringLiteral("insert"), QStringLiteral("update"),
                QStringLiteral("delete"),    QStringLiteral("merge"),  QStringLiteral("with"),
                QStringLiteral("lock"),      QStringLiteral("commit"), QStringLiteral("rollback"),
                QStringLiteral("savepoint"), QStringLiteral("call") };
        if (p.isEmpty() || !isNameTok(p[0])
            || (p[0].tok.kind == SqlToken::Word && sqlWords.contains(p[0].tok.text.toLower())))
            return p;
        int i = 0;
        // Walks a dotted name and leaves i one past it. For "pkg.proc(1)" i goes from 0 over the
        // dot to 2 and stops at 3, the argument group. A dot with no name after it leaves the
        // statement as it was.
        while (true) {
            if (i >= p.size() || !isNameTok(p[i]))
                return p;
            ++i;
            if (i < p.size() && isSym(p[i], QLatin1StringView(".")))
                ++i;
            else
                break;
        }
        const int after = nextSig(p, i);
        Nodes out { word(QStringLiteral("CALL")), space() };
        out += p.mid(0, i);
        // CALL needs brackets even without arguments: "proc" becomes "CALL proc()".
        if (after < 0) {
            out.append(emptyGroup());
            return out;
        }
        // The arguments must be the last significant thing in the statement; anything after them
        // is refused below.
        if (p[after].group && nextSig(p, after + 1) < 0) {
            out.append(p[after]);
            return out;
        }
        refuse(QStringLiteral("unexpected text in a block: %1").arg(snippet(p)));
    }

    Nodes rewriteStatement(Nodes l)
    {
        // DELETE t -> DELETE FROM t
        const int f = nextSig(l, 0);
        if (f >= 0 && isWord(l[f], QLatin1StringView("delete"))) {
            // The next word decides: "DELETE emp WHERE ..." gets FROM in front of emp, while
            // "DELETE FROM emp" is left alone.
            const int t = nextSig(l, f + 1);
            if (t >= 0 && isNameTok(l[t]) && !isWord(l[t], QLatin1StringView("from")))
                insertNodes(l, t, { word(QStringLiteral("FROM")), space() });
        }
        rewriteLevel(l);
        return l;
    }

    void rewriteLevel(Nodes &l)
    {
        // Inner levels are finished first, so when a condition or FROM item is moved at this
        // level, the sub-selects inside it are already rewritten. Outer join markers are skipped
        // because outerJoins must still recognise them.
        for (Node &n : l)
            if (n.group && !isOuterMarker(n))
                rewriteLevel(n.kids);
        routines(l);
        emptyStrings(l);
        likeEscape(l);
        const int f = nextSig(l, 0);
        // A leading group is accepted because a set operation may start with a bracketed SELECT;
        // selectBlock returns a piece unchanged when it does not begin with SELECT. Levels that
        // start with another word are not split into clauses.
        if (f >= 0 && (isWord(l[f], QLatin1StringView("select")) || l[f].group))
            l = selectBlocks(l);
        // outerJoins removes the markers it converts, so one still present was in a place where it
        // has no translation. Sending it on would give PostgreSQL invalid syntax.
        for (int i = 0; i < l.size(); ++i)
            if (isOuterMarker(l[i]))
                refuse(QStringLiteral("outer join marker (+) outside the AND-conditions of a "
                                      "WHERE clause: %1")
                           .arg(snippet(l)));
    }

    // Package routine names and routines called without parentheses.
    void routines(Nodes &l)
    {
        for (int i = 0; i < l.size(); ++i) {
            // A name right after a dot is the tail of a chain that did not start a rewrite, and
            // must not be taken for a routine by itself.
            if (!isNameTok(l[i]) || (i > 0 && isSym(l[i - 1], QLatin1StringView("."))))
                continue;
            QStringList parts { l[i].tok.text };
            int end = i + 1;
            while (end + 1 < l.size() && isSym(l[end], QLatin1StringView("."))
                   && isNameTok(l[end + 1])) {
                parts << l[end + 1].tok.text;
                end += 2;
            }
            // A single name may be a bare routine. A dotted one qualifies only through a known
            // package, so a column such as t.sysdate gets no brackets.
            bool routine = parts.size() == 1;
            if (l[i].tok.kind == SqlToken::Word && parts.size() == 3
                && m_packages.contains(parts[1].toLower())) {
                // With pkg as a known package, Owner.PKG.Fn becomes the single word pkg.fn: the
                // owner is dropped and the rest lowered. end is then reset, because five nodes
                // have shrunk to one.
                const Node w = word(parts[1].toLower() + QLatin1Char('.') + parts[2].toLower());
                l.erase(l.begin() + i, l.begin() + end);
                l.insert(i, w);
                end = i + 1;
                routine = true;
            } else if (l[i].tok.kind == SqlToken::Word && parts.size() == 2
                       && m_packages.contains(parts[0].toLower())) {
                routine = true;
            }
            const Node &last = l[end - 1];
            if (routine && last.tok.kind == SqlToken::Word && !last.group
                && m_bare.contains(parts.last().toLower())) {
                const int next = nextSig(l, end);
                // Brackets are added only where none follow, so "sysdate" becomes "sysdate()" and
                // "sysdate()" stays as it is.
                if (next < 0 || !l[next].group)
                    l.insert(end, emptyGroup());
            }
            // Together with the loop's increment this continues at the node after the chain.
            i = end - 1;
        }
    }

    static bool isComparison(const Node &n)
    {
        // LIKE is a word token, not a symbol, but compares as well.
        if (n.group || n.tok.kind != SqlToken::Symbol)
            return isWord(n, QLatin1StringView("like"));
        static const QSet<QString> ops
            = { QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("!="),
                QStringLiteral("<"), QStringLiteral(">"),  QStringLiteral("<="),
                QStringLiteral(">=") };
        return ops.contains(n.tok.text);
    }

    // '' compared with anything is NULL on Oracle.
    static void emptyStrings(Nodes &l)
    {
        for (int i = 0; i < l.size(); ++i) {
            if (l[i].group || l[i].tok.kind != SqlToken::String
                || l[i].tok.text != QLatin1String("''"))
                continue;
            const int p = prevSig(l, i - 1);
            const int n = nextSig(l, i + 1);
            // "a = ''" becomes "a = NULL", which is not true for any row, as on Oracle. An empty
            // string with no comparison next to it, such as a function argument, keeps its text.
            if ((p >= 0 && isComparison(l[p])) || (n >= 0 && isComparison(l[n]))) {
                l[i].tok.kind = SqlToken::Word;
                l[i].tok.text = QStringLiteral("NULL");
            }
        }
    }

    // End (exclusive) of one operand starting at or after i; -1 when unknown.
    static int primaryEnd(const Nodes &l, int i)
    {
        i = nextSig(l, i);
        if (i < 0)
            return -1;
        const Node &n = l[i];
        if (n.group)
            return i + 1;
        switch (n.tok.kind) {
        case SqlToken::String:
        case SqlToken::Number:
        case SqlToken::Param:
            return i + 1;
        case SqlToken::Word:
        case SqlToken::QuotedName: {
            // A CASE would need its END matched, so it is reported as unknown and likeEscape
            // refuses the pattern.
            if (isWord(n, QLatin1StringView("case")))
                return -1;
            int end = i + 1;
            while (end + 1 < l.size() && isSym(l[end], QLatin1StringView("."))
                   && isNameTok(l[end + 1]))
                end += 2;
            const int next = nextSig(l, end);
            // Blanks may stand between a function name and its arguments. An outer join marker has
            // the same shape but belongs to the column, so it is left out.
            if (next >= 0 && l[next].group && !isOuterMarker(l[next])
                && l[end - 1].tok.kind == SqlToken::Word)
                return next + 1;
            return end;
        }
        case SqlToken::Symbol:
            // A sign belongs to the operand after it; the recursion also copes with several signs
            // in a row.
            if (n.tok.text == QLatin1String("-") || n.tok.text == QLatin1String("+"))
                return primaryEnd(l, i + 1);
            return -1;
        default:
            return -1;
        }
    }

    // PostgreSQL treats a backslash in a LIKE pattern as an escape character by default, and
    // Oracle does not. An empty ESCAPE string turns that off, so "name LIKE :p" becomes "name LIKE
    // :p ESCAPE ''".
    static void likeEscape(Nodes &l)
    {
        for (int i = 0; i < l.size(); ++i) {
            if (!isWord(l[i], QLatin1StringView("like")))
                continue;
            int end = primaryEnd(l, i + 1);
            // The pattern may be a concatenation, and ESCAPE has to come after the last piece. An
            // unknown operand sets end to -1, which leaves the loop and is refused below.
            while (end > 0) {
                const int op = nextSig(l, end);
                if (op < 0 || !isSym(l[op], QLatin1StringView("||")))
                    break;
                end = primaryEnd(l, op + 1);
            }
            if (end < 0)
                refuse(QStringLiteral("pattern of LIKE not understood: %1").arg(snippet(l)));
            const int next = nextSig(l, end);
            if (next >= 0 && isWord(l[next], QLatin1StringView("escape")))
                continue;
            insertNodes(l, end,
                        { space(), word(QStringLiteral("ESCAPE")), space(),
                          Node { { SqlToken::String, QStringLiteral("''"), -1 }, false, {} } });
            // Four nodes were inserted from index end on, so this is the new string literal, and
            // the loop resumes behind it.
            i = end + 3;
        }
    }

    // Splits a level at UNION/INTERSECT/MINUS/EXCEPT and rewrites each SELECT.
    Nodes selectBlocks(const Nodes &l)
    {
        Nodes out, block;
        for (int i = 0; i < l.size(); ++i) {
            const Node &n = l[i];
            if (isWord(n, QLatin1StringView("union")) || isWord(n, QLatin1StringView("intersect"))
                || isWord(n, QLatin1StringView("minus"))
                || isWord(n, QLatin1StringView("except"))) {
                out += selectBlock(block);
                block.clear();
                out.append(n);
                const int next = nextSig(l, i + 1);
                // ALL or DISTINCT is copied along with the operator. Left in place it would open
                // the next block, and selectBlock would not recognise that block as a SELECT.
                if (next >= 0
                    && (isWord(l[next], QLatin1StringView("all"))
                        || isWord(l[next], QLatin1StringView("distinct")))) {
                    out += l.mid(i + 1, next - i);
                    i = next;
                }
                continue;
            }
            block.append(n);
        }
        out += selectBlock(block);
        return out;
    }

    // Positions of one clause within a single SELECT. All three stay -1 when the clause is absent;
    // begin and end form a half-open range.
    struct Clause
    {
        int keyword = -1; // index of FROM / WHERE / GROUP
        int begin = -1; // first node of its content
        int end = -1; // one past its content
    };

    static int clauseEnd(const Nodes &b, int from, std::initializer_list<const char *> stops)
    {
        // Returns the first stop word at this level, or the size of the list when there is none.
        // Clauses of sub-selects lie inside groups and do not stop the search.
        for (int i = from; i < b.size(); ++i)
            for (const char *s : stops)
                if (isWord(b[i], QLatin1StringView(s)))
                    return i;
        return int(b.size());
    }

    Nodes selectBlock(Nodes b)
    {
        const int f = nextSig(b, 0);
        if (f < 0 || !isWord(b[f], QLatin1StringView("select")))
            return b;
        // Has to run before any index is taken, because it can replace the whole node list.
        groupByConstants(b);
        Clause from;
        for (int i = f; i < b.size(); ++i) {
            // The FROM in "extract(year from d)" is inside a group, so the first one found at this
            // level starts the FROM clause.
            if (isWord(b[i], QLatin1StringView("from"))) {
                from.keyword = i;
                break;
            }
        }
        if (from.keyword < 0)
            return b;
        from.begin = from.keyword + 1;
        from.end = clauseEnd(b, from.begin,
                             { "where", "group", "having", "order", "connect", "start", "for",
                               "limit", "offset", "fetch" });
        QList<Nodes> items = splitAt(b.mid(from.begin, from.end - from.begin), ",");
        bool changed = false;
        // The |= does not short-circuit, so later items are still given an alias after the first
        // change.
        for (Nodes &item : items)
            changed |= aliasSubquery(item);

        Clause where;
        // The FROM clause stopped at its first stop word, so a WHERE can only stand exactly here.
        if (from.end < b.size() && isWord(b[from.end], QLatin1StringView("where"))) {
            where.keyword = from.end;
            where.begin = from.end + 1;
            where.end = clauseEnd(b, where.begin,
                                  { "group", "having", "order", "connect", "start", "for", "limit",
                                    "offset", "fetch" });
        }
        // Markers need the FROM list rebuilt as joins. outerJoins gets the items with their new
        // aliases, so those are not lost on this path.
        if (where.keyword >= 0 && containsMarker(b.mid(where.begin, where.end - where.begin)))
            return outerJoins(b, from, items, where);
        if (!changed)
            return b;
        Nodes out = b.mid(0, from.begin);
        out += joinItems(items, QStringLiteral(","));
        out += b.mid(from.end);
        return out;
    }

    static QList<Nodes> splitAt(const Nodes &l, const char *sep)
    {
        QList<Nodes> parts;
        Nodes cur;
        for (const Node &n : l) {
            if (isSym(n, QLatin1StringView(sep))) {
                parts.append(cur);
                cur.clear();
            } else {
                cur.append(n);
            }
        }
        // The piece after the last separator is added even when empty, so n separators give n + 1
        // parts and joinItems can restore the list.
        parts.append(cur);
        return parts;
    }

    static Nodes joinItems(const QList<Nodes> &items, const QString &sep)
    {
        Nodes out;
        for (int i = 0; i < items.size(); ++i) {
            if (i > 0)
                out.append(Node { { SqlToken::Symbol, sep, -1 }, false, {} });
            out += items[i];
        }
        return out;
    }

    bool aliasSubquery(Nodes &item)
    {
        const int g = nextSig(item, 0);
        if (g < 0 || !item[g].group)
            return false;
        const int inner = nextSig(item[g].kids, 0);
        if (inner < 0
            || !(isWord(item[g].kids[inner], QLatin1StringView("select"))
                 || isWord(item[g].kids[inner], QLatin1StringView("with"))))
            return false;
        const int next = nextSig(item, g + 1);
        // A following word such as JOIN or ON belongs to the syntax and is no alias, so the
        // sub-select still gets one.
        if (next >= 0 && isNameTok(item[next]) && !isClauseWord(item[next]))
            return false; // alias or AS alias
        // Oracle allows a FROM sub-select without a name, while many PostgreSQL servers reject it.
        // The counter runs through the whole call, so nested levels and the statements of a block
        // get different names: korva_sq1, korva_sq2 and so on.
        insertNodes(item, g + 1, { space(), word(QStringLiteral("korva_sq%1").arg(++m_aliases)) });
        return true;
    }

    // Drops constants from GROUP BY. PostgreSQL reads a plain integer there as a position in the
    // select list and rejects a string constant, whereas Oracle groups by the value, which changes
    // nothing. "GROUP BY a, 1, 'x'" becomes "GROUP BY a".
    static void groupByConstants(Nodes &b)
    {
        for (int i = 0; i < b.size(); ++i) {
            if (!isWord(b[i], QLatin1StringView("group")))
                continue;
            const int by = nextSig(b, i + 1);
            if (by < 0 || !isWord(b[by], QLatin1StringView("by")))
                continue;
            const int end = clauseEnd(
                b, by + 1, { "having", "order", "limit", "offset", "fetch", "window", "for" });
            QList<Nodes> items = splitAt(b.mid(by + 1, end - by - 1), ",");
            QList<Nodes> kept;
            for (const Nodes &item : items) {
                const Nodes t = trimmed(item);
                // Exactly one literal node counts as a constant; an expression such as 1 + 2 has
                // more nodes and is kept.
                const bool constant = t.size() == 1 && !t[0].group
                    && (t[0].tok.kind == SqlToken::String || t[0].tok.kind == SqlToken::Number);
                if (!constant)
                    kept.append(item);
                else if (item.size() > t.size() && !kept.isEmpty()
                         && item.last().tok.kind == SqlToken::Space)
                    kept.last().append(item.last()); // keep the line break that ended it
            }
            if (kept.size() == items.size())
                continue;
            if (kept.isEmpty())
                refuse(QStringLiteral("GROUP BY of constants only"));
            // In "GROUP BY 1,a" the blank belonged to the dropped 1. Without a new one the result
            // would read "BYa".
            if (trimmed(kept.first()).size() == kept.first().size())
                kept.first().prepend(space());
            Nodes out = b.mid(0, by + 1);
            out += joinItems(kept, QStringLiteral(","));
            out += b.mid(end);
            b = out;
            return;
        }
    }

    // ---- outer joins --------------------------------------------------------

    struct FromItem
    {
        // The item with outer blanks removed, written out unchanged after its join keyword.
        Nodes nodes;
        QString alias; // lower case; empty when none
        QStringList table; // name parts, lower case; empty for a sub-select
        // Set when a marker names this item. It then becomes a LEFT JOIN with the conditions in
        // on, and has to be placed after the items whose indexes are in deps.
        bool optional = false;
        QList<Nodes> on;
        QSet<int> deps;
    };

    static QString nameText(const Node &n)
    {
        // Quoted names lose their quotes and keep their case, unquoted ones are lowered. Emp and
        // "emp" therefore compare equal, following PostgreSQL's folding.
        if (n.tok.kind == SqlToken::QuotedName)
            return n.tok.text.mid(1, n.tok.text.size() - 2)
                .replace(QStringLiteral("\"\""), QStringLiteral("\""));
        return n.tok.text.toLower();
    }

    static FromItem describe(const Nodes &item)
    {
        FromItem fi;
        fi.nodes = trimmed(item);
        const Nodes &t = fi.nodes;
        int i = nextSig(t, 0);
        // Joins written out with JOIN cannot be reordered as a plain list of items, so an item
        // containing such a word is refused.
        for (const Node &n : t)
            if (isClauseWord(n))
                refuse(QStringLiteral("outer join marker (+) mixed with JOIN syntax"));
        if (i < 0)
            refuse(QStringLiteral("empty FROM item"));
        if (t[i].group) {
            // A sub-select has no table name; only its alias can identify it.
            ++i;
        } else {
            // For "scott.emp e" this collects scott and emp and leaves i behind emp, so the next
            // significant node is the alias e.
            while (i < t.size() && isNameTok(t[i])) {
                fi.table << nameText(t[i]);
                if (i + 1 < t.size() && isSym(t[i + 1], QLatin1StringView(".")))
                    i += 2;
                else {
                    ++i;
                    break;
                }
            }
        }
        int a = nextSig(t, i);
        if (a >= 0 && isWord(t[a], QLatin1StringView("as")))
            a = nextSig(t, a + 1);
        if (a >= 0 && isNameTok(t[a]))
            fi.alias = nameText(t[a]);
        return fi;
    }

    static int findItem(const QList<FromItem> &items, const QStringList &qualifier)
    {
        const QString q = qualifier.join(QLatin1Char('.'));
        for (int k = 0; k < items.size(); ++k) {
            const FromItem &it = items[k];
            // An alias hides the table name: with "emp e" the qualifier e matches and emp does
            // not. Without an alias, either the full dotted name or its last part will do, and the
            // first matching item wins.
            if (!it.alias.isEmpty()) {
                if (it.alias == q)
                    return k;
                continue;
            }
            if (!it.table.isEmpty()
                && (it.table.join(QLatin1Char('.')) == q || it.table.last() == q))
                return k;
        }
        return -1;
    }

    // Qualifier parts of the column chain that ends at index `last`.
    static QStringList qualifierBefore(const Nodes &c, int last)
    {
        // Reads the chain backwards and drops the column itself: for "e.id" the result is e. A
        // column without a table gives an empty list, which the marker code refuses.
        QStringList parts;
        int i = last;
        while (i >= 0 && isNameTok(c[i])) {
            parts.prepend(nameText(c[i]));
            if (i >= 2 && isSym(c[i - 1], QLatin1StringView(".")))
                i -= 2;
            else
                break;
        }
        if (!parts.isEmpty()) // a marker after something that is no column has no chain
            parts.removeLast();
        return parts;
    }

    // Rebuilds FROM and WHERE with explicit joins. "FROM a, b WHERE a.id = b.id(+) AND a.x = 1"
    // becomes "FROM a LEFT JOIN b ON a.id = b.id WHERE a.x = 1": marked conditions move to ON, the
    // others stay in WHERE.
    Nodes outerJoins(const Nodes &b, const Clause &from, const QList<Nodes> &rawItems,
                     const Clause &where)
    {
        QList<FromItem> items;
        for (const Nodes &raw : rawItems)
            items.append(describe(raw));

        // AND-conjuncts of the WHERE clause (BETWEEN .. AND and CASE kept whole).
        QList<Nodes> conj;
        Nodes cur;
        bool between = false;
        int caseDepth = 0;
        for (int i = where.begin; i < where.end; ++i) {
            const Node &n = b[i];
            if (isWord(n, QLatin1StringView("between")))
                between = true;
            else if (isWord(n, QLatin1StringView("case")))
                ++caseDepth;
            else if (isWord(n, QLatin1StringView("end")) && caseDepth > 0)
                --caseDepth;
            else if (isWord(n, QLatin1StringView("and")) && caseDepth == 0) {
                // The first AND after BETWEEN belongs to its range and is kept. In "a.d between 1
                // and 2 and a.x = 3" only the second AND separates conditions.
                if (between) {
                    between = false;
                } else {
                    // The separating AND itself is not stored; it is written again when the
                    // conditions are put back together.
                    conj.append(cur);
                    cur.clear();
                    continue;
                }
            }
            cur.append(n);
        }
        conj.append(cur);

        QList<Nodes> remaining;
        for (const Nodes &c : conj) {
            if (!containsMarker(c)) {
                remaining.append(c);
                continue;
            }
            for (const Node &n : c)
                if (isWord(n, QLatin1StringView("or")))
                    refuse(QStringLiteral("outer join marker (+) inside OR: %1").arg(snippet(c)));
            // Index of the one table that the markers of this condition point at. A LEFT JOIN has
            // a single optional side, so a second table is refused.
            int optional = -1;
            Nodes on;
            QSet<int> refs;
            for (int i = 0; i < c.size(); ++i) {
                if (isOuterMarker(c[i])) {
                    const int col = prevSig(c, i - 1);
                    const QStringList q = col >= 0 ? qualifierBefore(c, col) : QStringList();
                    if (q.isEmpty())
                        refuse(QStringLiteral("outer join marker (+) on a column without its "
                                              "table: %1")
                                   .arg(snippet(c)));
                    const int k = findItem(items, q);
                    if (k < 0)
                        refuse(QStringLiteral("table '%1' of an outer join is not in the FROM "
                                              "list")
                                   .arg(q.join(QLatin1Char('.'))));
                    if (optional >= 0 && optional != k)
                        refuse(QStringLiteral("outer join markers (+) of two tables in one "
                                              "condition: %1")
                                   .arg(snippet(c)));
                    optional = k;
                    continue;
                }
                on.append(c[i]);
                // Other tables this condition needs.
                if (isNameTok(c[i])
                    && (i + 1 >= c.size() || !isSym(c[i + 1], QLatin1StringView("."))) && i >= 2
                    && isSym(c[i - 1], QLatin1StringView("."))) {
                    // Looks up the table of a complete dotted name. A qualifier missing from the
                    // FROM list, such as a package name, creates no dependency.
                    const int k = findItem(items, qualifierBefore(c, i));
                    if (k >= 0)
                        refs.insert(k);
                }
            }
            // The table's own columns appear in its condition too. Left in, the table would wait
            // for itself and be reported as circular. A marker was found in this condition, so
            // optional is a valid index by now.
            refs.remove(optional);
            items[optional].optional = true;
            items[optional].on.append(trimmed(on));
            items[optional].deps += refs;
        }

        // Required tables first, then each optional one after what it needs.
        QList<int> order;
        for (int k = 0; k < items.size(); ++k)
            if (!items[k].optional)
                order.append(k);
        // A LEFT JOIN needs something on its left, so at least one table must be without a marker.
        if (order.isEmpty())
            refuse(QStringLiteral("every table of the FROM list is outer-joined"));
        const int required = int(order.size());
        // Each round places one table or refuses, so the loop ends. For "a, c, b" where c depends
        // on b and b on a, the order becomes a, b, c.
        while (order.size() < items.size()) {
            bool placed = false;
            for (int k = 0; k < items.size(); ++k) {
                if (!items[k].optional || order.contains(k))
                    continue;
                bool ready = true;
                for (int d : std::as_const(items[k].deps))
                    ready = ready && order.contains(d);
                if (ready) {
                    order.append(k);
                    placed = true;
                    break;
                }
            }
            if (!placed)
                refuse(QStringLiteral("circular outer joins"));
        }

        Nodes out = b.mid(0, from.begin);
        out.append(space());
        for (int n = 0; n < order.size(); ++n) {
            const FromItem &it = items[order[n]];
            if (n > 0) {
                out.append(space());
                // A comma binds more loosely than JOIN, so after "a, b LEFT JOIN c" the ON
                // condition could not refer to a. CROSS JOIN keeps every earlier table visible.
                if (n < required)
                    out += Nodes { word(QStringLiteral("CROSS")), space(),
                                   word(QStringLiteral("JOIN")) };
                else
                    out += Nodes { word(QStringLiteral("LEFT")), space(),
                                   word(QStringLiteral("JOIN")) };
                out.append(space());
            }
            out += it.nodes;
            if (n >= required) {
                out += Nodes { space(), word(QStringLiteral("ON")), space() };
                // The list has at least one entry, because a table is marked optional in the same
                // step that adds a condition to it.
                for (int c = 0; c < it.on.size(); ++c) {
                    if (c > 0)
                        out += Nodes { space(), word(QStringLiteral("AND")), space() };
                    out += it.on[c];
                }
            }
        }
        out.append(space());
        bool any = false;
        // When every condition has moved to ON, or only blanks and comments remain, no WHERE is
        // written.
        for (const Nodes &c : remaining)
            any = any || nextSig(c, 0) >= 0;
        if (any) {
            out.append(b[where.keyword]);
            for (int c = 0; c < remaining.size(); ++c) {
                // No blanks are added around AND, since the conditions still carry those that
                // stood around them in the source.
                if (c > 0)
                    out.append(word(QStringLiteral("AND")));
                out += remaining[c];
            }
        }
        // Grouping, ordering and whatever else follows the WHERE clause is copied as it is.
        out += b.mid(where.end);
        return out;
    }

    // Parameters to $n, one number per name.
    static RunStatement finish(const Nodes &l)
    {
        RunStatement st;
        numberParams(l, st);
        return st;
    }

    // Writes the nodes out and numbers parameters in the order they appear in the rewritten text,
    // which can differ from the source once conditions have moved to ON. With :a, :b and :A the
    // text gets $1, $2 and $1, and paramOrder holds a and b.
    static void numberParams(const Nodes &l, RunStatement &st)
    {
        for (const Node &n : l) {
            if (n.group) {
                st.text += n.tok.text;
                numberParams(n.kids, st);
                st.text += QLatin1Char(')');
                continue;
            }
            if (n.tok.kind != SqlToken::Param) {
                st.text += n.tok.text;
                continue;
            }
            qsizetype idx = -1;
            for (qsizetype i = 0; i < st.paramOrder.size(); ++i) {
                if (st.paramOrder[i].compare(n.tok.text, Qt::CaseInsensitive) == 0) {
                    idx = i;
                    break;
                }
            }
            if (idx < 0) {
                st.paramOrder.append(n.tok.text);
                idx = st.paramOrder.size() - 1;
            }
            // Entry idx of paramOrder supplies the value for $(idx + 1), since PostgreSQL counts
            // from 1.
            st.text += QLatin1Char('$') + QString::number(idx + 1);
        }
    }

    QSet<QString> m_packages;
    QSet<QString> m_bare;
    int m_aliases = 0;
};

} // namespace

QList<RunStatement> translateOracleToPostgres(const QString &sql, const TranslatorConfig &config)
{
    // A new Translator for each call restarts the alias numbering and shares no state between
    // threads.
    return Translator(config).translate(sql);
}

} // namespace korva::db
