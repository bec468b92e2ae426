#pragma once

#include "Handles.h"
#include "korva_export.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

namespace korva::db {

class Connection;
class Query;
class Session;

// A named database object: either attached to a connection that someone else
// owns (a host's handle) or logged in by itself with its parameter list.
class KORVA_EXPORT Database : public QObject
{
    Q_OBJECT
public:
    explicit Database(QObject *parent = nullptr);
    ~Database() override;

    QString databaseName() const { return m_name; }
    void setDatabaseName(const QString &name);
    QString sessionName() const { return m_session; }
    void setSessionName(const QString &name) { m_session = name; }
    QString driverName() const { return m_driver; }
    void setDriverName(const QString &driver) { m_driver = driver; }

    // NAME=VALUE lines.
    QStringList params() const { return m_params; }
    void setParams(const QStringList &lines) { m_params = lines; }
    void setParamsText(const QString &text); // CR/LF separated lines
    QString paramValue(const QString &name) const; // case-insensitive name; empty if missing
    bool hasParam(const QString &name) const;

    bool loginPrompt() const { return false; }
    bool isConnected() const { return bool(m_conn); }
    bool isAttached() const { return m_attached != 0; }
    Handle handle() const { return m_attached; }

    // Runs after this object logged in by itself (never after attaching).
    using AfterConnect = std::function<void(Database &)>;
    void setAfterConnect(AfterConnect handler) { m_afterConnect = std::move(handler); }

    // Logs in with the parameter list unless connected already.
    void open();
    // Closes the data sets, then the own connection; an attached handle is
    // only let go of, never closed.
    void close();
    void closeDataSets();
    // Borrows an open handle; marks the database connected without a login.
    void attachHandle(Handle handle);
    void detachHandle();

    // The connection, logging in first when nothing is attached.
    Connection &connection();
    // Called by queries: data sets that close() closes.
    void registerDataSet(Query *q);
    void unregisterDataSet(Query *q);

private:
    QString m_name;
    QString m_session;
    QString m_driver = QStringLiteral("ORACLE");
    QStringList m_params;
    Handle m_attached = 0;
    std::shared_ptr<Connection> m_conn;
    AfterConnect m_afterConnect;
    QList<QPointer<Query>> m_dataSets;
};

// Database objects by name, matched without regard to letter case.
class KORVA_EXPORT Session
{
public:
    static Session &defaultSession();
    QString name() const { return m_name; }
    Database *findDatabase(const QString &name) const;
    Database &database(const QString &name) const; // throws DbError when unknown
    void add(Database *db);
    void remove(Database *db);

private:
    explicit Session(const QString &name)
        : m_name(name)
    { }
    QString m_name;
    QList<Database *> m_databases;
};

} // namespace korva::db
