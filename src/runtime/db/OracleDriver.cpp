/*
 * Opens connections by driver name and runs statements on Oracle through Qt's QOCI plug-in.
 * openDriverConnection() picks the driver; for Oracle, openOracleConnection() registers a named
 * connection with Qt and gives the name to an OciConnection. That object keeps only the name and
 * looks the connection up for each call, because Qt wants no QSqlDatabase copies left when a
 * connection is removed. run() copies the rows into an OciResult, which therefore does not depend
 * on the query or the connection afterwards.
 */
#include "DbError.h"
#include "Driver.h"
#include "PgDriver.h"
#include "SqlLexer.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <vector>

namespace korva::db {

namespace {

FieldType typeOfMeta(int id)
{
    switch (id) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UInt:
        return FieldType::Integer;
    // 64-bit integers are reported as Float, together with doubles. Types not listed here are
    // treated as text.
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return FieldType::Float;
    case QMetaType::QDate:
        return FieldType::Date;
    case QMetaType::QDateTime:
        return FieldType::DateTime;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    case QMetaType::Bool:
        return FieldType::Boolean;
    default:
        return FieldType::String;
    }
}

// Rows fetched from Qt's Oracle plug-in into memory.
class OciResult final : public ResultSet
{
public:
    QStringList names;
    std::vector<FieldType> types;
    // Indexed by row, then column, with no range check: callers must stay below rowCount() and
    // columnCount(). Each row has as many values as names and types have entries.
    std::vector<std::vector<QVariant>> rows;

    int rowCount() const override { return int(rows.size()); }
    int columnCount() const override { return int(names.size()); }
    QString columnName(int c) const override { return names[c]; }
    FieldType columnType(int c) const override { return types[c]; }
    bool isNull(int r, int c) const override { return rows[r][c].isNull(); }
    QVariant value(int r, int c) const override { return rows[r][c]; }
    QString text(int r, int c) const override { return rows[r][c].toString(); }
    double toDouble(int r, int c) const override { return rows[r][c].toDouble(); }
    QByteArray bytes(int r, int c) const override { return rows[r][c].toByteArray(); }
};

class OciConnection final : public Connection
{
public:
    // Takes over a connection that is already registered and open under this name; close() or the
    // destructor removes it from Qt.
    explicit OciConnection(const QString &connName)
        : m_name(connName)
    { }
    ~OciConnection() override { close(); }

    QString driverName() const override { return QStringLiteral("ORACLE"); }
    bool isOpen() const override { return !m_name.isEmpty(); }
    void close() override
    {
        // An empty name marks the connection as closed, so the destructor may call close() again
        // after an explicit call.
        if (m_name.isEmpty())
            return;
        // The argument false keeps Qt from reopening the connection during the lookup. The
        // temporary object is gone by the end of this statement, before removeDatabase() runs.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
        m_name.clear();
    }
    // Oracle runs the system's statements as they stand, with named binds.
    QList<RunStatement> prepare(const QString &text) const override
    {
        // The whole text is one statement. The names go along so that run() can find a value for
        // each bind.
        return { RunStatement { text, sqlParamNames(text) } };
    }
    QString userName() const override
    {
        return QSqlDatabase::database(m_name, false).userName().toUpper();
    }

    // Runs the statements in order and stops with a DbError at the first that fails to prepare or
    // execute. Only the last one's result is returned; an empty list gives a null pointer.
    std::unique_ptr<ResultSet> run(const QList<RunStatement> &statements,
                                   const QList<QPair<QString, ParamValue>> &params) override
    {
        if (m_name.isEmpty())
            throw DbError(QStringLiteral("The database connection is closed."));
        std::unique_ptr<OciResult> last;
        for (const RunStatement &st : statements) {
            QSqlQuery q(QSqlDatabase::database(m_name, false));
            // Must be set before the query is executed. Rows are read just once, front to back, so
            // Qt need not cache them as well.
            q.setForwardOnly(true);
            if (!q.prepare(st.text))
                throw DbError(q.lastError().text());
            for (const QString &name : st.paramOrder) {
                for (const auto &p : params) {
                    // Names match without regard to case and the first match wins, but the bind
                    // uses the spelling in the statement. A name with no match is left unbound.
                    if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
                        q.bindValue(QLatin1Char(':') + name,
                                    p.second.null ? QVariant() : p.second.value);
                        break;
                    }
                }
            }
            if (!q.exec())
                throw DbError(q.lastError().text(), q.lastError().nativeErrorCode());
            // Replaces the result of the statement before. A statement that returns no rows set,
            // such as an UPDATE, has an empty record and leaves no columns and no rows.
            last = std::make_unique<OciResult>();
            const QSqlRecord rec = q.record();
            for (int i = 0; i < rec.count(); ++i) {
                last->names << rec.fieldName(i);
                last->types.push_back(typeOfMeta(rec.field(i).metaType().id()));
            }
            while (q.next()) {
                std::vector<QVariant> row(rec.count());
                for (int i = 0; i < rec.count(); ++i)
                    row[i] = q.value(i);
                last->rows.push_back(std::move(row));
            }
        }
        return last;
    }

private:
    QString m_name;
};

std::unique_ptr<Connection> openOracleConnection(const QStringList &params)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QOCI")))
        throw DbError(QStringLiteral(
            "The Oracle driver is not installed: Qt's QOCI plug-in (with the Oracle client "
            "libraries) is needed to connect with driver ORACLE."));
    static QAtomicInt counter;
    // Each connection needs its own name, because addDatabase() replaces an existing connection of
    // the same name. The atomic counter keeps names distinct across threads.
    const QString name = QStringLiteral("korva-oci-%1").arg(counter.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QOCI"), name);
    for (const QString &line : params) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines without '=' and lines with nothing before it. The key is trimmed and matched
        // in any case, while the value is kept exactly, including spaces and further '=' signs.
        // Other keys are ignored.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toUpper();
        const QString value = line.mid(eq + 1);
        if (key == QLatin1String("SERVER NAME"))
            db.setDatabaseName(value);
        else if (key == QLatin1String("USER NAME"))
            db.setUserName(value);
        else if (key == QLatin1String("PASSWORD"))
            db.setPassword(value);
    }
    if (!db.open()) {
        // The order matters: the error text is read while db still refers to the failed
        // connection, then db is cleared, because Qt warns and leaves queries unusable if a
        // connection is removed while a copy of it exists.
        const QString msg = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw DbError(QStringLiteral("Cannot connect to the database: %1").arg(msg));
    }
    // Only the name is passed on; the local db object goes away on return, while Qt keeps the open
    // connection registered.
    return std::make_unique<OciConnection>(name);
}

} // namespace

std::unique_ptr<Connection> openDriverConnection(const QString &driverName,
                                                 const QStringList &params)
{
    // Outer spaces and letter case do not matter, so " pg " selects PostgreSQL. The error below
    // quotes the name as it was given.
    const QString d = driverName.trimmed().toUpper();
    if (d == QLatin1String("ORACLE") || d == QLatin1String("QOCI"))
        return openOracleConnection(params);
    if (d == QLatin1String("POSTGRES") || d == QLatin1String("POSTGRESQL")
        || d == QLatin1String("QPSQL") || d == QLatin1String("PG"))
        return openPostgresConnection(params);
    throw DbError(QStringLiteral("Unknown database driver \"%1\".").arg(driverName));
}

} // namespace korva::db
