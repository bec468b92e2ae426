/*
 * Maps opaque handle numbers to shared connections in one registry for the whole process, guarded
 * by a mutex. openHandle() adds an entry, connectionForHandle() checks it and shares its
 * connection, and closeHandle() removes it. Connecting and closing happen outside the lock, so a
 * slow server does not hold up work on other handles.
 */
#include "Handles.h"

#include "DbError.h"
#include "Driver.h"

#include <QHash>
#include <QMutex>

namespace korva::db {

const char *const kDefaultSession = "Default";

namespace {
struct Entry
{
    QString session;
    std::shared_ptr<Connection> connection;
};

struct Registry
{
    QMutex mutex;
    QHash<Handle, Entry> entries;
    Handle next = 0x4B0000000001ull; // far from small integers and pointers
};

Registry &registry()
{
    static Registry *r = new Registry; // outlives every static destructor
    return *r;
}
} // namespace

Handle openHandle(const QString &driverName, const QStringList &params, const QString &session)
{
    // Connects before touching the registry, so a failed login throws and leaves no entry behind.
    std::shared_ptr<Connection> conn = openDriverConnection(driverName, params);
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    const Handle h = r.next;
    // The counter only grows, so a closed handle's number is not handed out again: 0x4B0000000001
    // is followed by 0x4B0000000011.
    r.next += 0x10;
    r.entries.insert(h, { session, std::move(conn) });
    return h;
}

void closeHandle(Handle handle)
{
    std::shared_ptr<Connection> conn;
    {
        Registry &r = registry();
        QMutexLocker lock(&r.mutex);
        auto it = r.entries.find(handle);
        if (it == r.entries.end())
            return;
        // This copy keeps the connection alive once its entry is erased. With the entry gone, a
        // second closeHandle() for the same number returns early.
        conn = it->connection;
        r.entries.erase(it);
    }
    conn->close();
}

bool isHandleOpen(Handle handle)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    auto it = r.entries.constFind(handle);
    return it != r.entries.constEnd() && it->connection->isOpen();
}

std::shared_ptr<Connection> connectionForHandle(Handle handle, const QString &session)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    auto it = r.entries.constFind(handle);
    if (it == r.entries.constEnd())
        throw DbError(
            QStringLiteral("Invalid database handle: %1 is not an open connection.").arg(handle));
    if (it->session.compare(session, Qt::CaseInsensitive) != 0)
        throw DbError(
            QStringLiteral("Invalid database handle: %1 belongs to session \"%2\", not \"%3\".")
                .arg(handle)
                .arg(it->session, session));
    if (!it->connection->isOpen())
        throw DbError(
            QStringLiteral("Invalid database handle: connection %1 is closed.").arg(handle));
    // The caller shares ownership, so the object outlives closeHandle(), though it is closed by
    // then.
    return it->connection;
}

} // namespace korva::db
