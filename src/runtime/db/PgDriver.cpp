/*
 * Runs translated statements through libpq and presents the rows behind the Connection and
 * ResultSet interfaces. openPostgresConnection() turns the settings into libpq keywords, connects,
 * and hands the PGconn to a PgConnection, which owns it from then on. For a statement, run() or
 * runIncremental() calls runOne(), which binds parameters by name and wraps the libpq result in a
 * PgResult. A PgResult converts cells from PostgreSQL's text format on demand and, when backed by
 * a cursor, fetches further blocks over the same connection. Connection and results share a
 * PgLink, so a result can outlive the connection and still tell that it is gone.
 */
#include "PgDriver.h"

#include "DateTime.h"
#include "DbError.h"
#include "SqlLexer.h"
#include "SqlTranslator.h"

#include <QHash>
#include <algorithm>
#include <charconv>
#include <libpq-fe.h>
#include <vector>

namespace korva::db {

namespace {

// Type OIDs of the PostgreSQL catalog that matter here.
enum : Oid {
    BOOLOID = 16,
    BYTEAOID = 17,
    CHAROID = 18,
    NAMEOID = 19,
    INT8OID = 20,
    INT2OID = 21,
    INT4OID = 23,
    TEXTOID = 25,
    OIDOID = 26,
    FLOAT4OID = 700,
    FLOAT8OID = 701,
    BPCHAROID = 1042,
    VARCHAROID = 1043,
    DATEOID = 1082,
    TIMESTAMPOID = 1114,
    TIMESTAMPTZOID = 1184,
    NUMERICOID = 1700
};

// Decides how PgResult converts a column. BIGINT and NUMERIC go to Float along with the real
// floating types, so value() gives a double for them, while INT4 gives a 64-bit integer. Types not
// listed here, and those that fall to the default such as TEXT or BPCHAR, are handled as plain
// strings.
FieldType typeOfOid(Oid oid)
{
    switch (oid) {
    case INT2OID:
    case INT4OID:
    case OIDOID:
        return FieldType::Integer;
    case INT8OID:
    case FLOAT4OID:
    case FLOAT8OID:
    case NUMERICOID:
        return FieldType::Float;
    case DATEOID:
        return FieldType::Date;
    case TIMESTAMPOID:
    case TIMESTAMPTZOID:
        return FieldType::DateTime;
    case BYTEAOID:
        return FieldType::Blob;
    case BOOLOID:
        return FieldType::Boolean;
    default:
        return FieldType::String;
    }
}

// Reads server text with std::from_chars, which ignores the process locale, so "1.5" reads the
// same where the decimal separator is a comma. The text is bounded by len and needs no terminator.
// Text that does not start with a number gives 0 instead of an error.
double parseDouble(const char *s, int len)
{
    double v = 0;
    const auto r = std::from_chars(s, s + len, v);
    if (r.ec != std::errc()) {
        if (len >= 3 && (s[0] == 'N' || s[0] == 'n'))
            return std::numeric_limits<double>::quiet_NaN();
        return 0;
    }
    return v;
}

// What an empty statement list gives: no columns, no rows.
class EmptyResult final : public ResultSet
{
public:
    int rowCount() const override { return 0; }
    int columnCount() const override { return 0; }
    QString columnName(int) const override { return {}; }
    FieldType columnType(int) const override { return FieldType::Unknown; }
    bool isNull(int, int) const override { return true; }
    QVariant value(int, int) const override { return {}; }
    QString text(int, int) const override { return {}; }
    double toDouble(int, int) const override { return 0; }
    QByteArray bytes(int, int) const override { return {}; }
};

// The connection as results that outlive a call see it: null once closed.
struct PgLink
{
    PGconn *conn = nullptr;
};

// Rows of one statement: one libpq result, or, when read on demand through a
// cursor, the blocks fetched so far.
class PgResult final : public ResultSet
{
public:
    // Takes ownership of the libpq result, which the destructor clears. With no link and no cursor
    // name, m_more stays false and closeCursor() does nothing.
    explicit PgResult(PGresult *res) { init(res); }

    // The first block of a held cursor; the rest comes with fetchMore().
    PgResult(PGresult *first, std::shared_ptr<PgLink> link, QByteArray cursor, int requested)
        : m_link(std::move(link))
        , m_cursor(std::move(cursor))
    {
        init(first);
        // A full block suggests there may be more rows; a short one proves the end. With 500
        // requested, 500 rows keep the cursor open and 320 close it at once. If the query has
        // exactly 500 rows, the next fetch returns 0 and closes it then.
        m_more = m_rows >= requested;
        if (!m_more)
            closeCursor();
    }

    ~PgResult() override
    {
        closeCursor();
        for (const Block &b : m_blocks)
            PQclear(b.res);
    }

    int rowCount() const override { return m_rows; }
    // The first block is kept for the whole life of the result, even when it has no rows, so
    // column data can be read from it. All blocks come from the same query and have the same
    // columns.
    int columnCount() const override { return PQnfields(m_blocks.front().res); }
    QString columnName(int col) const override
    {
        return QString::fromUtf8(PQfname(m_blocks.front().res, col));
    }
    FieldType columnType(int col) const override { return m_types[col]; }
    bool isNull(int row, int col) const override
    {
        const auto [res, r] = at(row);
        return PQgetisnull(res, r, col);
    }

    // SQL NULL and an empty string both come back as an empty QString; isNull() tells them apart.
    QString text(int row, int col) const override
    {
        const auto [res, r] = at(row);
        if (PQgetisnull(res, r, col))
            return {};
        return QString::fromUtf8(PQgetvalue(res, r, col), PQgetlength(res, r, col));
    }

    // NULL reads as 0, so a caller that must tell it from a real zero has to ask isNull() first.
    // Dates become day counts through toDayCount(), and booleans become 1 or 0 from PostgreSQL's
    // "t" and "f".
    double toDouble(int row, int col) const override
    {
        const auto [res, r] = at(row);
        if (PQgetisnull(res, r, col))
            return 0;
        const char *s = PQgetvalue(res, r, col);
        const int len = PQgetlength(res, r, col);
        switch (m_types[col]) {
        case FieldType::Date:
        case FieldType::DateTime:
            return toDayCount(parseIsoDateTime(s, len));
        case FieldType::Boolean:
            return s[0] == 't' ? 1 : 0;
        default:
            return parseDouble(s, len);
        }
    }

    QByteArray bytes(int row, int col) const override
    {
        const auto [res, r] = at(row);
        if (PQgetisnull(res, r, col))
            return {};
        // Columns other than BYTEA are returned as the raw text bytes the server sent, without
        // unescaping.
        if (m_types[col] != FieldType::Blob)
            return QByteArray(PQgetvalue(res, r, col), PQgetlength(res, r, col));
        size_t len = 0;
        // Results are requested in text format, so BYTEA arrives escaped: "\x4142" decodes to the
        // two bytes "AB". libpq allocates the decoded buffer, so it is copied into the QByteArray
        // and then released with PQfreemem.
        unsigned char *raw = PQunescapeBytea(
            reinterpret_cast<const unsigned char *>(PQgetvalue(res, r, col)), &len);
        QByteArray out(reinterpret_cast<const char *>(raw), qsizetype(len));
        PQfreemem(raw);
        return out;
    }

    // Gives the cell in the Qt type that matches its column type: qlonglong, double, QDate,
    // QDateTime, QByteArray, bool or QString. NULL gives an invalid QVariant, whatever the column
    // type.
    QVariant value(int row, int col) const override
    {
        const auto [res, r] = at(row);
        if (PQgetisnull(res, r, col))
            return {};
        const char *s = PQgetvalue(res, r, col);
        const int len = PQgetlength(res, r, col);
        switch (m_types[col]) {
        case FieldType::Integer: {
            qlonglong v = 0;
            std::from_chars(s, s + len, v);
            return v;
        }
        case FieldType::Float:
            return parseDouble(s, len);
        case FieldType::Date:
            return parseIsoDateTime(s, len).date();
        case FieldType::DateTime:
            return parseIsoDateTime(s, len);
        case FieldType::Blob:
            return bytes(row, col);
        case FieldType::Boolean:
            return s[0] == 't';
        default:
            return QString::fromUtf8(s, len);
        }
    }

    bool canFetchMore() const override { return m_more; }

    // Appends the next block and returns how many rows were added, which may be fewer than asked
    // for or 0. Row numbers already handed out stay valid, because earlier blocks are neither
    // moved nor released. On failure m_more is cleared before throwing, so loops on canFetchMore()
    // come to an end.
    int fetchMore(int rows) override
    {
        if (!m_more || rows <= 0)
            return 0;
        PGconn *conn = m_link ? m_link->conn : nullptr;
        if (!conn || PQstatus(conn) != CONNECTION_OK) {
            m_more = false;
            throw DbError(QStringLiteral("The database connection is closed; the remaining rows "
                                         "cannot be read."));
        }
        const QByteArray sql = "FETCH FORWARD " + QByteArray::number(rows) + " FROM " + m_cursor;
        PGresult *res = PQexec(conn, sql.constData());
        if (PQresultStatus(res) != PGRES_TUPLES_OK) {
            // The message is copied out before PQclear, which frees the memory it points into.
            const QString msg = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
            PQclear(res);
            m_more = false;
            closeCursor();
            throw DbError(msg.isEmpty() ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : msg);
        }
        const int got = PQntuples(res);
        // An empty block is released instead of stored, so block starts stay strictly increasing,
        // as the binary search in at() expects. m_rows must be read as the new block's start
        // before it is increased.
        if (got > 0) {
            m_blocks.push_back({ res, m_rows });
            m_rows += got;
        } else {
            PQclear(res);
        }
        // Fewer rows than requested means the cursor is exhausted, so the server can drop the held
        // result now instead of when this object is destroyed.
        if (got < rows) {
            m_more = false;
            closeCursor();
        }
        return got;
    }

private:
    // start is the overall number of the block's first row. With blocks of 500 the starts are 0,
    // 500, 1000 and so on.
    struct Block
    {
        PGresult *res;
        int start;
    };

    void init(PGresult *res)
    {
        m_blocks.push_back({ res, 0 });
        m_rows = PQntuples(res);
        const int n = PQnfields(res);
        m_types.reserve(n);
        for (int i = 0; i < n; ++i)
            m_types.push_back(typeOfOid(PQftype(res, i)));
    }

    // Turns an overall row number into a block and a row inside it. The block used last is tried
    // first, which makes reading in sequence cheap. Otherwise upper_bound finds the first block
    // starting after the row, and the one before it holds the row: with starts 0, 500 and 1000,
    // row 742 lands in block 1 as row 242. The row must be below m_rows; it is not checked here.
    std::pair<PGresult *, int> at(int row) const
    {
        if (m_blocks.size() == 1)
            return { m_blocks.front().res, row };
        const Block *b = &m_blocks[m_last];
        if (row < b->start || row >= b->start + PQntuples(b->res)) {
            auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), row,
                                       [](int r, const Block &blk) { return r < blk.start; });
            m_last = size_t(std::distance(m_blocks.begin(), it)) - 1;
            b = &m_blocks[m_last];
        }
        return { b->res, row - b->start };
    }

    // Tells the server to drop the held result. CLOSE is sent only on a live connection with no
    // transaction open, as a failed transaction would reject it. The name is cleared in either
    // case, so the calls from fetchMore() and the destructor cannot close the cursor twice.
    void closeCursor()
    {
        if (m_cursor.isEmpty())
            return;
        PGconn *conn = m_link ? m_link->conn : nullptr;
        if (conn && PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) == PQTRANS_IDLE)
            PQclear(PQexec(conn, ("CLOSE " + m_cursor).constData()));
        m_cursor.clear();
    }

    std::vector<Block> m_blocks;
    // Index of the block at() used last. It changes inside const reads, so even reading one result
    // from two threads needs a lock.
    mutable size_t m_last = 0;
    int m_rows = 0;
    std::vector<FieldType> m_types;
    std::shared_ptr<PgLink> m_link;
    QByteArray m_cursor;
    bool m_more = false;
};

// Whether a translated statement is a query (rows may be read on demand).
bool returnsRows(const QString &text)
{
    // The first token that is neither space nor comment decides. "(" is accepted for queries such
    // as "(SELECT ...) UNION (SELECT ...)". An UPDATE, even with RETURNING, gives false and is run
    // whole, since DECLARE CURSOR takes a query.
    for (const SqlToken &t : tokenizeSql(text)) {
        if (t.kind == SqlToken::Space || t.kind == SqlToken::Comment)
            continue;
        return (t.kind == SqlToken::Word
                && (t.text.compare(QLatin1String("select"), Qt::CaseInsensitive) == 0
                    || t.text.compare(QLatin1String("with"), Qt::CaseInsensitive) == 0))
            || (t.kind == SqlToken::Symbol && t.text == QLatin1String("("));
    }
    return false;
}

// Prefers the primary message, which leaves out the severity prefix, detail and hint. With no
// result, or no text in it, the connection's last error is used. Call it before PQclear(res) and
// before the next command on conn, since both discard the text.
QString pgMessage(PGconn *conn, PGresult *res)
{
    QString msg;
    if (res) {
        const char *primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
        msg = primary ? QString::fromUtf8(primary) : QString::fromUtf8(PQresultErrorMessage(res));
    }
    if (msg.isEmpty())
        msg = QString::fromUtf8(PQerrorMessage(conn));
    return msg.trimmed();
}

// The five-character SQLSTATE, such as "23505" for a duplicate key, or an empty string when the
// error did not come from the server, as with a lost connection.
QString sqlStateOf(PGresult *res)
{
    const char *s = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    return s ? QString::fromLatin1(s) : QString();
}

// Statement texts carry values as quoted literals with inner quotes doubled,
// which reads as written only while standard_conforming_strings is on (off,
// a backslash would end a literal early). Turns it on where a session has it
// off; throws when the server keeps it off.
void requireStandardStrings(PGconn *conn)
{
    const char *value = PQparameterStatus(conn, "standard_conforming_strings");
    if (value && qstrcmp(value, "on") == 0)
        return;
    PGresult *res = PQexec(conn, "SET standard_conforming_strings = on");
    const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
    const QString msg = ok ? QString() : pgMessage(conn, res);
    PQclear(res);
    // Read again because the server reports the changed setting back to libpq. Success of the SET
    // alone is not accepted as proof; the reported value has to be "on" as well.
    value = PQparameterStatus(conn, "standard_conforming_strings");
    if (!ok || !value || qstrcmp(value, "on") != 0)
        throw DbError(
            QStringLiteral("The database session refuses standard_conforming_strings = on, "
                           "which the module needs to send text values safely%1")
                .arg(msg.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + msg));
}

// One parameter in the form PQexecParams takes. runOne() passes pointers into data, so the object
// must stay in place until the statement has been sent.
struct BoundParam
{
    Oid oid = TEXTOID;
    QByteArray data;
    bool null = true;
    bool binary = false;
};

// Converts a value to the text or bytes sent to the server. The type OID is set for nulls too, so
// the server sees a typed NULL and need not infer the type. Values that cannot be represented,
// such as an infinite number or an invalid date, throw before anything is sent.
BoundParam bind(const ParamValue &p)
{
    BoundParam b;
    switch (p.type) {
    case FieldType::Float:
    case FieldType::Integer: {
        // Integers and floats are both sent as NUMERIC. to_chars writes the shortest text that
        // reads back as the same double, so 0.1 goes out as "0.1" without binary noise, and with a
        // point in any locale.
        b.oid = NUMERICOID;
        if (!p.null) {
            if (p.type == FieldType::Integer) {
                b.data = QByteArray::number(p.value.toLongLong());
            } else {
                const double d = p.value.toDouble();
                char buf[64];
                const auto r = std::to_chars(buf, buf + sizeof buf, d);
                b.data = QByteArray(buf, int(r.ptr - buf));
                if (!std::isfinite(d))
                    throw DbError(QStringLiteral("Invalid number for a parameter: %1")
                                      .arg(QString::fromLatin1(b.data)));
            }
        }
        break;
    }
    case FieldType::Date:
    case FieldType::DateTime: {
        b.oid = TIMESTAMPOID;
        if (!p.null) {
            // A plain date becomes midnight of that day, so a Date parameter is sent as a
            // TIMESTAMP too: 5 March 2024 goes out as "2024-03-05 00:00:00.000". No time zone is
            // attached.
            const QDateTime dt = p.value.typeId() == QMetaType::QDate
                ? p.value.toDate().startOfDay()
                : p.value.toDateTime();
            if (!dt.isValid())
                throw DbError(QStringLiteral("Invalid date for a parameter."));
            b.data = dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
        }
        break;
    }
    case FieldType::Blob:
        b.oid = BYTEAOID;
        // Binary format sends the bytes as they are, so zero bytes survive and no escaping is
        // needed. The other types go as text, which ends at the first zero byte.
        b.binary = true;
        if (!p.null)
            b.data = p.value.toByteArray();
        break;
    case FieldType::Boolean:
        b.oid = BOOLOID;
        if (!p.null)
            b.data = p.value.toBool() ? "t" : "f";
        break;
    default:
        b.oid = TEXTOID;
        if (!p.null)
            b.data = p.value.toString().toUtf8();
        break;
    }
    b.null = p.null;
    return b;
}

class PgConnection final : public Connection
{
public:
    // Takes ownership of an established connection; close() or the destructor ends it.
    explicit PgConnection(PGconn *conn)
        : m_conn(conn)
        , m_link(std::make_shared<PgLink>())
    {
        m_link->conn = conn;
    }
    ~PgConnection() override { close(); }

    QString driverName() const override { return QStringLiteral("POSTGRES"); }
    bool isOpen() const override { return m_conn != nullptr; }
    void close() override
    {
        if (m_conn) {
            // The link is cleared first, because PQfinish frees the PGconn and results still alive
            // would otherwise use it. Calling close() again does nothing.
            m_link->conn = nullptr;
            PQfinish(m_conn);
            m_conn = nullptr;
        }
    }

    QList<RunStatement> prepare(const QString &text) const override
    {
        return translateOracleToPostgres(text);
    }

    QString userName() const override
    {
        return m_conn ? QString::fromUtf8(PQuser(m_conn)) : QString();
    }

    // Runs the statements in order and returns the result of the last one; earlier results are
    // released as the next arrives. Several statements run inside one transaction, so they take
    // effect together or not at all. A single statement is left to autocommit.
    std::unique_ptr<ResultSet> run(const QList<RunStatement> &statements,
                                   const QList<QPair<QString, ParamValue>> &params) override
    {
        if (!m_conn)
            throw DbError(QStringLiteral("The database connection is closed."));
        // A statement with no PostgreSQL counterpart (the Oracle role
        // statement) translates to nothing: nothing to run.
        if (statements.isEmpty())
            return std::make_unique<EmptyResult>();
        requireStandardStrings(m_conn);
        const bool block = statements.size() > 1;
        if (block)
            command("BEGIN");
        try {
            std::unique_ptr<ResultSet> last;
            for (const RunStatement &st : statements) {
                // An earlier statement of the block may have turned it off.
                if (last)
                    requireStandardStrings(m_conn);
                last = runOne(st, params);
            }
            if (block)
                command("COMMIT");
            return last;
        } catch (...) {
            // runOne() may have closed the connection and set m_conn to null, so both are checked
            // before ROLLBACK. The result of the ROLLBACK is ignored, so the caller gets the error
            // that caused it.
            if (block && m_conn && PQstatus(m_conn) == CONNECTION_OK)
                PQclear(PQexec(m_conn, "ROLLBACK"));
            throw;
        }
    }

    // One query read in blocks: a cursor WITH HOLD, declared and committed in
    // a transaction of its own, so the connection stays in autocommit and free
    // for other statements while the rows are read; the server keeps the
    // result until the last block is read or the result is released.
    std::unique_ptr<ResultSet> runIncremental(const QList<RunStatement> &statements,
                                              const QList<QPair<QString, ParamValue>> &params,
                                              int blockRows) override
    {
        if (!m_conn)
            throw DbError(QStringLiteral("The database connection is closed."));
        // Falls back to reading everything at once when a cursor would not fit: no block size,
        // several statements, or a statement that is not a query. An open transaction also rules
        // it out, because the COMMIT below would end the caller's transaction.
        if (blockRows <= 0 || statements.size() != 1 || !returnsRows(statements[0].text)
            || PQtransactionStatus(m_conn) != PQTRANS_IDLE)
            return run(statements, params);
        requireStandardStrings(m_conn);
        // The counter gives each cursor on this connection its own name, korva_fetch_1, then
        // korva_fetch_2, so several results can be read in turn without clashing.
        const QByteArray cursor = "korva_fetch_" + QByteArray::number(++m_cursors);
        // The prefix contains no parameters, so the placeholders in the query keep their numbers
        // and paramOrder can be passed on unchanged.
        const RunStatement declare { QStringLiteral("DECLARE %1 NO SCROLL CURSOR WITH HOLD FOR ")
                                             .arg(QString::fromLatin1(cursor))
                                         + statements[0].text,
                                     statements[0].paramOrder };
        command("BEGIN");
        try {
            runOne(declare, params);
            // The COMMIT makes the cursor outlive its transaction, so the FETCH below and those in
            // fetchMore() run outside any transaction.
            command("COMMIT");
        } catch (...) {
            if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
                PQclear(PQexec(m_conn, "ROLLBACK"));
            throw;
        }
        const QByteArray fetch
            = "FETCH FORWARD " + QByteArray::number(blockRows) + " FROM " + cursor;
        PGresult *first = PQexec(m_conn, fetch.constData());
        if (PQresultStatus(first) != PGRES_TUPLES_OK) {
            const QString msg = pgMessage(m_conn, first);
            const QString state = sqlStateOf(first);
            PQclear(first);
            // By now the cursor is committed, so a ROLLBACK would not remove it and it has to be
            // closed explicitly. The error text was copied before this, since another command
            // replaces it.
            PQclear(PQexec(m_conn, ("CLOSE " + cursor).constData()));
            throw DbError(msg, state);
        }
        return std::make_unique<PgResult>(first, m_link, cursor, blockRows);
    }

private:
    // Runs a parameterless command that returns no rows, such as BEGIN or COMMIT, and throws with
    // the server's message and SQLSTATE if it fails.
    void command(const char *sql)
    {
        PGresult *res = PQexec(m_conn, sql);
        const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
        if (!ok) {
            const QString msg = pgMessage(m_conn, res);
            const QString state = sqlStateOf(res);
            PQclear(res);
            throw DbError(msg, state);
        }
        PQclear(res);
    }

    // Entry i of paramOrder names the value for placeholder $i+1, and a name may occur more than
    // once: with the order id, day, id, the value of id is bound as both $1 and $3. Names are
    // matched without regard to case, and the first match in params is taken. A name without a
    // value throws before the server is contacted.
    std::unique_ptr<ResultSet> runOne(const RunStatement &st,
                                      const QList<QPair<QString, ParamValue>> &params)
    {
        const int n = int(st.paramOrder.size());
        std::vector<BoundParam> bound(n);
        for (int i = 0; i < n; ++i) {
            const ParamValue *pv = nullptr;
            for (const auto &p : params) {
                if (p.first.compare(st.paramOrder[i], Qt::CaseInsensitive) == 0) {
                    pv = &p.second;
                    break;
                }
            }
            if (!pv)
                throw DbError(QStringLiteral("No value for parameter '%1'.").arg(st.paramOrder[i]));
            bound[i] = bind(*pv);
        }
        std::vector<Oid> types(n);
        std::vector<const char *> values(n);
        std::vector<int> lengths(n), formats(n);
        for (int i = 0; i < n; ++i) {
            types[i] = bound[i].oid;
            // A null pointer is how libpq marks SQL NULL. An empty QByteArray still gives a valid
            // pointer, so an empty string is sent as one. The pointers refer into bound, which
            // must not change before PQexecParams returns.
            values[i] = bound[i].null ? nullptr : bound[i].data.constData();
            lengths[i] = int(bound[i].data.size());
            formats[i] = bound[i].binary ? 1 : 0;
        }
        const QByteArray text = st.text.toUtf8();
        // The last argument, 0, asks for results in text format, which the conversions in PgResult
        // depend on. Lengths matter only for the binary parameters; libpq ignores them for text.
        PGresult *res = PQexecParams(m_conn, text.constData(), n, types.data(), values.data(),
                                     lengths.data(), formats.data(), 0);
        const ExecStatusType status = PQresultStatus(res);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            // Message and state are taken while both the result and the connection exist; PQclear
            // and close() below free what they are read from.
            QString msg = pgMessage(m_conn, res);
            const QString state = sqlStateOf(res);
            PQclear(res);
            if (PQstatus(m_conn) != CONNECTION_OK) {
                // The server went away: the connection is of no further use.
                close();
                if (msg.isEmpty())
                    msg = QStringLiteral("The connection to the database server was lost.");
                else
                    msg = QStringLiteral("The connection to the database server was lost: %1")
                              .arg(msg);
            }
            throw DbError(msg, state);
        }
        return std::make_unique<PgResult>(res);
    }

    PGconn *m_conn;
    std::shared_ptr<PgLink> m_link;
    quint64 m_cursors = 0;
};

// Maps the database object's settings onto libpq's keywords. "SERVER NAME"
// may hold a libpq connection string or URI; the rest fall back to libpq's
// own environment (PGHOST, PGPORT, PGDATABASE, PGUSER).
void connectionKeywords(const QStringList &params, QList<QByteArray> &keys, QList<QByteArray> &vals)
{
    static const QHash<QString, QByteArray> map = {
        { QStringLiteral("SERVER NAME"), "dbname" }, { QStringLiteral("HOST"), "host" },
        { QStringLiteral("PORT"), "port" },          { QStringLiteral("DATABASE NAME"), "dbname" },
        { QStringLiteral("USER NAME"), "user" },     { QStringLiteral("PASSWORD"), "password" },
    };
    for (const QString &line : params) {
        // Only the first "=" separates name from value, so "SERVER NAME=host=db1 port=5433" keeps
        // "host=db1 port=5433" as the value. Names are trimmed and matched without case, while
        // values keep their spaces. Lines without a name, with an unknown name or with an empty
        // value are skipped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString name = line.left(eq).trimmed().toUpper();
        const QString value = line.mid(eq + 1);
        auto it = map.constFind(name);
        if (it == map.constEnd() || value.isEmpty())
            continue;
        // SERVER NAME and DATABASE NAME both map to dbname, so a keyword may come up twice. The
        // later line replaces the earlier value, which leaves one entry per keyword.
        const qsizetype existing = keys.indexOf(*it);
        if (existing >= 0) {
            vals[existing] = value.toUtf8();
        } else {
            keys.append(*it);
            vals.append(value.toUtf8());
        }
    }
    keys.append("application_name");
    vals.append("korva");
    // Statements are sent as UTF-8 and results read as UTF-8, so the session encoding must match.
    // Coming last, this entry also wins over an encoding given inside a connection string, as
    // libpq lets later keywords override earlier ones.
    keys.append("client_encoding");
    vals.append("UTF8");
}

} // namespace

std::unique_ptr<Connection> openPostgresConnection(const QStringList &params)
{
    QList<QByteArray> keys, vals;
    connectionKeywords(params, keys, vals);
    // These arrays borrow pointers from keys and vals, so the two lists must stay alive and
    // unchanged until the connect call returns. libpq finds the end of the arrays by the null
    // entries.
    std::vector<const char *> k, v;
    for (int i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(vals[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    // The final 1 lets libpq expand a dbname that is itself a connection string or URI, which is
    // what makes such a SERVER NAME work.
    PGconn *conn = PQconnectdbParams(k.data(), v.data(), 1);
    if (!conn)
        throw DbError(QStringLiteral("Out of memory while connecting to the database."));
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString msg = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        // libpq returns an object even when connecting fails, and it must be freed. The message
        // belongs to it and is therefore copied first.
        PQfinish(conn);
        throw DbError(QStringLiteral("Cannot connect to the database: %1").arg(msg));
    }
    try {
        // Until PgConnection takes over, nothing else frees conn, so a refusal here has to release
        // it before the error goes on.
        requireStandardStrings(conn);
    } catch (...) {
        PQfinish(conn);
        throw;
    }
    return std::make_unique<PgConnection>(conn);
}

} // namespace korva::db
