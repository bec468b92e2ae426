/*
 * Manages database objects that can be looked up by name, each holding at most one connection. The
 * connection is either logged in from the parameter lines by open() or borrowed through
 * attachHandle(). m_attached is non-zero only when it is borrowed, and close() reads it to decide
 * between closing the connection and just dropping the reference. connection() logs in on first
 * use, and closing reaches the registered queries before the connection goes.
 */
#include "Database.h"

#include "DbError.h"
#include "Driver.h"
#include "Query.h"

namespace korva::db {

Database::Database(QObject *parent)
    : QObject(parent)
    , m_session(QString::fromLatin1(kDefaultSession))
{ }

Database::~Database()
{
    try {
        // close() may throw from a driver, and an exception that leaves a destructor ends the
        // process.
        close();
    } catch (...) { }
    Session::defaultSession().remove(this);
}

void Database::setDatabaseName(const QString &name)
{
    // Renaming takes the object out and appends it again, so with duplicate names the one named
    // last is found last. An empty name leaves it unlisted.
    Session::defaultSession().remove(this);
    m_name = name;
    if (!name.isEmpty())
        Session::defaultSession().add(this);
}

void Database::setParamsText(const QString &text)
{
    QString t = text;
    // CR LF must be folded first: "A\r\nB" would otherwise gain an empty line between A and B.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    m_params = lines;
}

QString Database::paramValue(const QString &name) const
{
    for (const QString &line : m_params) {
        // Splits at the first '=' only, so "X=a=b" gives "a=b". The first matching line wins.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

// Tells a line "NAME=" from a missing one, since paramValue() returns an empty text for both.
bool Database::hasParam(const QString &name) const
{
    for (const QString &line : m_params) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void Database::open()
{
    if (m_conn)
        return;
    m_conn = openDriverConnection(m_driver, m_params);
    // m_conn is already set here, so a handler that calls connection() gets this connection
    // instead of starting another login. If it throws, the connection is dropped and the next
    // open() starts afresh.
    if (m_afterConnect) {
        try {
            m_afterConnect(*this);
        } catch (...) {
            m_conn.reset();
            throw;
        }
    }
}

void Database::closeDataSets()
{
    // Works on a copy, so the loop stays valid if closing a query changes m_dataSets. Queries
    // already destroyed read as null.
    const auto sets = m_dataSets;
    for (const QPointer<Query> &q : sets) {
        if (q)
            q->close();
    }
    m_dataSets.clear();
}

void Database::close()
{
    closeDataSets();
    if (m_conn && !m_attached)
        m_conn->close();
    m_conn.reset();
    m_attached = 0;
}

void Database::attachHandle(Handle handle)
{
    // Looks the handle up before close(), so a refused handle throws and leaves the present
    // connection as it was.
    std::shared_ptr<Connection> conn = connectionForHandle(handle, m_session);
    close();
    m_conn = std::move(conn);
    m_attached = handle;
}

void Database::detachHandle()
{
    closeDataSets();
    m_conn.reset();
    m_attached = 0;
}

Connection &Database::connection()
{
    if (m_conn && !m_conn->isOpen()) {
        // The server dropped the connection earlier.
        if (m_attached)
            throw DbError(
                QStringLiteral("The database connection of \"%1\" was lost.").arg(m_name));
        m_conn.reset();
    }
    if (!m_conn)
        open();
    return *m_conn;
}

void Database::registerDataSet(Query *q)
{
    if (!m_dataSets.contains(q))
        m_dataSets.append(q);
}

void Database::unregisterDataSet(Query *q)
{
    m_dataSets.removeAll(q);
}

Session &Session::defaultSession()
{
    // Never deleted, so a Database destroyed during static destruction can still remove itself
    // from the list.
    static Session *s = new Session(QString::fromLatin1(kDefaultSession));
    return *s;
}

Database *Session::findDatabase(const QString &name) const
{
    for (Database *db : m_databases) {
        if (db->databaseName().compare(name, Qt::CaseInsensitive) == 0)
            return db;
    }
    return nullptr;
}

Database &Session::database(const QString &name) const
{
    Database *db = findDatabase(name);
    if (!db)
        throw DbError(QStringLiteral("Unknown database \"%1\".").arg(name));
    return *db;
}

void Session::add(Database *db)
{
    if (!m_databases.contains(db))
        m_databases.append(db);
}

void Session::remove(Database *db)
{
    m_databases.removeAll(db);
}

} // namespace korva::db
