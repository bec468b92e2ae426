/*
 * Runs a statement with named parameters against a session database and lets callers walk the rows
 * and read fields. Setting the SQL text rebuilds the parameter list, the caller binds values, and
 * open() or execSql() then passes both through run() to the connection. An open query keeps the
 * result, a current row with begin and end flags, and an overlay of edited cells that is consulted
 * before the result. Field objects read through the query at its current row, so moving the row
 * changes what they return. Statement observers are told about executed and failed statements.
 */
#include "Query.h"

#include "Database.h"
#include "DateTime.h"
#include "DbError.h"
#include "ModuleLocale.h"
#include "SqlLexer.h"

#include <QLocale>
#include <QMap>
#include <QMutex>
#include <cmath>

namespace korva::db {

// ---- observers ------------------------------------------------------------

namespace {
// Ids come from a counter and are not reused after removal. The map is ordered by id, so observers
// are called in the order they were added.
struct Observers
{
    QMutex mutex;
    QMap<int, StatementObserver> list;
    int next = 1;
};
Observers &observers()
{
    // Created on first use and not destroyed, so it can still be used while other static objects
    // are being torn down at exit.
    static Observers *o = new Observers;
    return *o;
}

QString paramText(const ParamValue &v)
{
    if (v.null)
        return QStringLiteral("NULL");
    if (v.type == FieldType::Blob)
        return QStringLiteral("<%1 bytes>").arg(v.value.toByteArray().size());
    return v.value.toString();
}

// Observers are copied under the lock and called after it is released, so an observer may add or
// remove observers without a deadlock. One removed by another thread in the meantime can still get
// this event. Statement texts pass through redactSecrets() on a copy, which leaves the caller's
// event unchanged.
void notify(const StatementEvent &e)
{
    Observers &o = observers();
    QList<StatementObserver> copy;
    {
        QMutexLocker lock(&o.mutex);
        if (o.list.isEmpty())
            return;
        copy = o.list.values();
    }
    StatementEvent safe = e;
    safe.builtText = redactSecrets(safe.builtText);
    for (RunStatement &st : safe.runStatements)
        st.text = redactSecrets(st.text);
    for (const StatementObserver &f : copy)
        f(safe);
}

// Packs a cell position into one number, row in the upper 32 bits and column in the lower: row 2,
// column 3 gives 2 * 4294967296 + 3 = 8589934595. The casts to quint32 stop a negative column from
// spilling into the row half.
quint64 cacheKey(int row, int col)
{
    return (quint64(quint32(row)) << 32) | quint32(col);
}
} // namespace

int addStatementObserver(StatementObserver observer)
{
    Observers &o = observers();
    QMutexLocker lock(&o.mutex);
    const int id = o.next++;
    o.list.insert(id, std::move(observer));
    return id;
}

void removeStatementObserver(int id)
{
    Observers &o = observers();
    QMutexLocker lock(&o.mutex);
    o.list.remove(id);
}

// ---- Param ----------------------------------------------------------------

void Param::setNull(FieldType type)
{
    m_value.type = type;
    m_value.null = true;
    m_value.value = QVariant();
}

// ---- Field ----------------------------------------------------------------

QString Field::fieldName() const
{
    return m_q->m_result->columnName(m_index);
}
FieldType Field::dataType() const
{
    return m_q->fieldType(m_index);
}
bool Field::isNull() const
{
    return m_q->isNull(m_q->currentRowOrThrow(), m_index);
}
QVariant Field::value() const
{
    return m_q->value(m_q->currentRowOrThrow(), m_index);
}
QString Field::asString() const
{
    return m_q->textValue(m_q->currentRowOrThrow(), m_index);
}
double Field::asFloat() const
{
    return m_q->floatValue(m_q->currentRowOrThrow(), m_index);
}

// Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives -3. NULL gives
// 0. The limit 9.2e18 lies just below the largest 64-bit value, about 9.223e18, so llround cannot
// overflow; NaN and infinity are rejected with it.
qlonglong Field::asInteger() const
{
    const double d = asFloat();
    if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
        throw DbError(
            QStringLiteral("Value of field '%1' is not a valid integer.").arg(fieldName()));
    return qlonglong(std::llround(d));
}

int Field::asInt32() const
{
    const qlonglong v = asInteger();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw DbError(
            QStringLiteral("Value of field '%1' is out of range for an integer.").arg(fieldName()));
    return int(v);
}

// Accepts several sources: date values directly, text columns as ISO text, and anything else as a
// day count. NULL gives an invalid QDateTime, while text that is not a date throws.
QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    if (v.isNull())
        return {};
    if (dataType() == FieldType::String) {
        const QByteArray s = v.toString().toLatin1();
        const QDateTime dt = parseIsoDateTime(s.constData(), int(s.size()));
        if (dt.isValid())
            return dt;
        throw DbError(QStringLiteral("'%1' is not a valid date and time.").arg(v.toString()));
    }
    return fromDayCount(v.toDouble());
}

// NULL gives 0, the same as day zero, so use isNull() where the difference matters.
double Field::asDayCount() const
{
    const QDateTime dt = asDateTime();
    return dt.isValid() ? toDayCount(dt) : 0;
}

// Asks the result for bytes directly instead of going through value(), so a text column gives its
// raw bytes. An edited cell still takes precedence.
QByteArray Field::asBytes() const
{
    const int row = m_q->currentRowOrThrow();
    const quint64 key = cacheKey(row, m_index);
    if (m_q->m_cached.contains(key))
        return m_q->m_cached.value(key).toByteArray();
    return m_q->m_result->bytes(row, m_index);
}

QString Field::displayText() const
{
    const QVariant v = value();
    if (v.typeId() == QMetaType::QByteArray && !v.isNull())
        return QStringLiteral("(BLOB)");
    return asString();
}

// ---- Query ----------------------------------------------------------------

Query::Query(QObject *parent)
    : QObject(parent)
{ }

Query::~Query()
{
    // The database is looked up by name and may be gone already, in which case there is nothing to
    // unregister from. No closed() signal is sent from here.
    if (Database *db = Session::defaultSession().findDatabase(m_databaseName))
        db->unregisterDataSet(this);
}

void Query::setDatabaseName(const QString &name)
{
    // Must come before the name changes, since close() uses m_databaseName to find the database
    // this query is registered with.
    close();
    m_databaseName = name;
}

void Query::setSql(const QStringList &lines)
{
    close();
    m_sql = lines;
    refreshParams();
}

void Query::setSqlText(const QString &text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    setSql(t.split(QLatin1Char('\n')));
}

QString Query::sqlText() const
{
    return m_sql.join(QLatin1Char('\n'));
}

// Rebuilds the list from the names in the SQL text. A parameter whose name was there before, in
// any letter case, keeps its value; those no longer in the text are dropped. The list is replaced,
// so pointers and references from findParam() and paramByName() do not survive this call.
void Query::refreshParams()
{
    QList<Param> fresh;
    for (const QString &name : sqlParamNames(sqlText())) {
        Param p(name);
        if (Param *old = findParam(name))
            p = *old;
        fresh.append(p);
    }
    m_params = fresh;
}

Param *Query::findParam(const QString &name)
{
    for (Param &p : m_params) {
        if (p.name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

Param &Query::paramByName(const QString &name)
{
    if (Param *p = findParam(name))
        return *p;
    throw DbError(QStringLiteral("Parameter '%1' not found.").arg(name));
}

Database &Query::database() const
{
    return Session::defaultSession().database(m_databaseName);
}

// Values are collected first, and a parameter left unbound throws before the connection is used
// and without an event. Translation takes place inside the try block, so its errors reach
// observers just like those from the server. Reading in blocks is used only when rows are expected
// and a block size is set.
std::unique_ptr<ResultSet> Query::run(bool expectRows)
{
    Database &db = database();
    StatementEvent ev;
    ev.databaseName = m_databaseName;
    ev.builtText = sqlText();
    QList<QPair<QString, ParamValue>> values;
    for (const Param &p : m_params) {
        if (!p.isBound())
            throw DbError(QStringLiteral("No value for parameter '%1'.").arg(p.name()));
        values.append({ p.name(), p.value() });
        ev.params.append({ p.name(), paramText(p.value()) });
    }
    try {
        Connection &conn = db.connection();
        ev.runStatements = conn.prepare(ev.builtText);
        std::unique_ptr<ResultSet> res = expectRows && m_fetchBlockRows > 0
            ? conn.runIncremental(ev.runStatements, values, m_fetchBlockRows)
            : conn.run(ev.runStatements, values);
        notify(ev);
        if (expectRows && !res)
            throw DbError(QStringLiteral("The statement returned no result set."));
        return res;
    } catch (const DbError &e) {
        ev.ok = false;
        ev.error = e.message();
        notify(ev);
        throw;
    }
}

// Does nothing if already open. The statement runs before any state changes, so a failure leaves
// the query closed. The callback and signals come last, when the row and flags are already in
// place. An empty result has row -1 and both flags set; otherwise the first row is current.
void Query::open()
{
    if (m_result)
        return;
    std::unique_ptr<ResultSet> res = run(true);
    m_result = std::move(res);
    m_cached.clear();
    // Labels last for one opening, so they have to be set after this point, for example in the
    // after-open callback.
    m_displayLabels = QStringList();
    database().registerDataSet(this);
    m_row = -1;
    m_bof = true;
    m_eof = m_result->rowCount() == 0;
    if (!m_eof)
        m_row = 0;
    if (m_afterOpen)
        m_afterOpen(*this);
    emit opened();
    emit currentRowChanged(m_row);
}

void Query::execSql()
{
    close();
    run(false);
}

// Drops the result together with the edited cells, which are kept nowhere else. Releasing a result
// read in blocks also frees its cursor on the server. On a closed query this does nothing and
// sends no signal.
void Query::close()
{
    if (!m_result)
        return;
    m_result.reset();
    m_cached.clear();
    m_row = -1;
    m_eof = m_bof = true;
    if (Database *db = Session::defaultSession().findDatabase(m_databaseName))
        db->unregisterDataSet(this);
    emit closed();
}

void Query::setRow(int row)
{
    const int count = recordCount();
    if (count == 0) {
        m_row = -1;
        m_bof = m_eof = true;
        return;
    }
    // Out-of-range rows are clamped: with 10 rows, 15 becomes 9 and -1 becomes 0. The begin and
    // end flags of a non-empty result are left to the caller, which knows the direction of the
    // move.
    m_row = qBound(0, row, count - 1);
    emit currentRowChanged(m_row);
}

void Query::first()
{
    if (!m_result)
        throw DbError(QStringLiteral("Cannot perform this operation on a closed dataset."));
    setRow(0);
    m_bof = true;
    m_eof = recordCount() == 0;
}

// Stepping past the last row sets m_eof but leaves the current row where it is: on row 2 of 3,
// next() stays on row 2 with m_eof true. A loop should therefore test the end flag, not the row
// number.
void Query::next()
{
    if (!m_result)
        throw DbError(QStringLiteral("Cannot perform this operation on a closed dataset."));
    // Comes before the bounds test because recordCount() counts fetched rows only; without it, the
    // end would be reported at the end of the first block.
    if (m_row + 1 >= recordCount() && canFetchMore())
        fetchMore(m_fetchBlockRows > 0 ? m_fetchBlockRows : 1000);
    if (m_row + 1 < recordCount()) {
        setRow(m_row + 1);
        m_bof = false;
    } else {
        m_eof = true;
    }
}

// Mirrors next(): on the first row the position stays and m_bof is set.
void Query::prior()
{
    if (!m_result)
        throw DbError(QStringLiteral("Cannot perform this operation on a closed dataset."));
    if (m_row > 0) {
        setRow(m_row - 1);
        m_eof = false;
    } else {
        m_bof = true;
    }
}

void Query::last()
{
    if (!m_result)
        throw DbError(QStringLiteral("Cannot perform this operation on a closed dataset."));
    // The last row is known only once everything has been read, so this loads the whole remaining
    // result into memory.
    while (canFetchMore())
        fetchMore(10000);
    setRow(recordCount() - 1);
    m_eof = true;
    m_bof = recordCount() == 0;
}

// Rows are counted from 0. Blocks are fetched until the row is present or the result ends; a row
// past the end then becomes the last one.
void Query::setRecNo(int row)
{
    if (!m_result)
        throw DbError(QStringLiteral("Cannot perform this operation on a closed dataset."));
    while (row >= recordCount() && canFetchMore())
        fetchMore(m_fetchBlockRows > 0 ? m_fetchBlockRows : 1000);
    setRow(row);
    m_bof = m_row <= 0;
    m_eof = recordCount() == 0;
}

// Rows fetched so far, not the size of the full result while canFetchMore() is true. A closed
// query has 0.
int Query::recordCount() const
{
    return m_result ? m_result->rowCount() : 0;
}
bool Query::canFetchMore() const
{
    return m_result && m_result->canFetchMore();
}
int Query::fetchMore(int rows)
{
    return m_result ? m_result->fetchMore(rows) : 0;
}

int Query::fieldCount() const
{
    return m_result ? m_result->columnCount() : 0;
}

Field Query::field(int index) const
{
    // On a closed query fieldCount() is 0, so any index ends up here too.
    if (index < 0 || index >= fieldCount())
        throw DbError(QStringLiteral("Field index out of range (%1).").arg(index));
    return Field(this, index);
}

// Names are compared without case, and with duplicate column names the leftmost one is found.
std::optional<int> Query::findField(const QString &name) const
{
    const int n = fieldCount();
    for (int i = 0; i < n; ++i) {
        if (m_result->columnName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return std::nullopt;
}

Field Query::fieldByName(const QString &name) const
{
    if (!m_result)
        throw DbError(QStringLiteral("Cannot perform this operation on a closed dataset."));
    if (auto i = findField(name))
        return Field(this, *i);
    throw DbError(QStringLiteral("Field '%1' not found.").arg(name));
}

QStringList Query::fieldNames() const
{
    QStringList names;
    for (int i = 0; i < fieldCount(); ++i)
        names << m_result->columnName(i);
    return names;
}

void Query::setDisplayLabel(int index, const QString &label)
{
    // Fills the gap with empty labels, which displayLabel() treats as not set and replaces with
    // the column name. The index must not be negative.
    while (m_displayLabels.size() <= index)
        m_displayLabels.append(QString());
    m_displayLabels[index] = label;
}

QString Query::displayLabel(int index) const
{
    if (index < m_displayLabels.size() && !m_displayLabels[index].isEmpty())
        return m_displayLabels[index];
    return m_result ? m_result->columnName(index) : QString();
}

// Guards the field reads. The row-and-column accessors below use m_result without a check, so it
// must have been established first that the query is open.
int Query::currentRowOrThrow() const
{
    if (!m_result)
        throw DbError(QStringLiteral("Cannot perform this operation on a closed dataset."));
    if (m_row < 0)
        throw DbError(QStringLiteral("The dataset has no current row."));
    return m_row;
}

bool Query::isNull(int row, int col) const
{
    const quint64 key = cacheKey(row, col);
    // An edited cell decides by its new value, so storing an invalid QVariant makes the cell null
    // whatever the server returned.
    if (!m_cached.isEmpty() && m_cached.contains(key))
        return m_cached.value(key).isNull();
    return m_result->isNull(row, col);
}

QVariant Query::value(int row, int col) const
{
    if (!m_cached.isEmpty()) {
        auto it = m_cached.constFind(cacheKey(row, col));
        if (it != m_cached.constEnd())
            return *it;
    }
    return m_result->value(row, col);
}

// Text columns are parsed strictly, with surrounding spaces allowed and a point as separator in
// any locale: " 1.5 " gives 1.5, while "1,5" or an empty string throws. NULL gives 0. Edited cells
// skip this check and use QVariant's own conversion, which gives 0 for text that is not a number.
double Query::floatValue(int row, int col) const
{
    if (!m_cached.isEmpty()) {
        auto it = m_cached.constFind(cacheKey(row, col));
        if (it != m_cached.constEnd())
            return it->toDouble();
    }
    const FieldType t = m_result->columnType(col);
    if (t == FieldType::String && !m_result->isNull(row, col)) {
        bool ok = false;
        const QString s = m_result->text(row, col);
        const double d = s.trimmed().toDouble(&ok);
        if (!ok)
            throw DbError(QStringLiteral("'%1' is not a valid floating point value.").arg(s));
        return d;
    }
    return m_result->toDouble(row, col);
}

QString Query::textValue(int row, int col) const
{
    const QVariant v = value(row, col);
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double: {
        // Fifteen significant digits with the locale's decimal separator.
        QLocale loc = korva::moduleLocale();
        // Without this, the locale would add thousands separators to the number. Fifteen digits
        // hide binary noise, so 0.1 + 0.2 shows as 0.3 with a point or comma, while values of 1e15
        // and above switch to exponent form.
        loc.setNumberOptions(QLocale::OmitGroupSeparator);
        return loc.toString(v.toDouble(), 'g', 15);
    }
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // A time of exactly midnight is treated as a plain date and left out: 5 March 2024 00:00
        // shows as "05/03/2024".
        if (dt.time() == QTime(0, 0))
            return dt.toString(QStringLiteral("dd/MM/yyyy"));
        return dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    case QMetaType::QByteArray:
        return QString::fromLatin1(v.toByteArray());
    default:
        return v.toString();
    }
}

FieldType Query::fieldType(int col) const
{
    return m_result->columnType(col);
}

// Stores the value in the overlay only; nothing is sent to the database, and it is lost on
// close(). The row must already be fetched. The range check also keeps negative positions out of
// cacheKey(). Later reads of the cell see the new value, and valueChanged() is sent after it is
// stored.
void Query::setCachedValue(int row, int col, const QVariant &v)
{
    if (!m_result || row < 0 || row >= recordCount() || col < 0 || col >= fieldCount())
        throw DbError(QStringLiteral("No such cell to edit (%1, %2).").arg(row).arg(col));
    m_cached.insert(cacheKey(row, col), v);
    emit valueChanged(row, col);
}

} // namespace korva::db
