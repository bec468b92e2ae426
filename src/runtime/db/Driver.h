#pragma once

#include "Value.h"
#include "korva_export.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace korva::db {

// One statement as a driver runs it: its text and, for $1..$n, the parameter
// names in number order.
struct KORVA_EXPORT RunStatement
{
    QString text;
    QStringList paramOrder;
};

// Rows returned by a driver. Values are converted on access, so a result is
// little more than the driver's own buffer.
class KORVA_EXPORT ResultSet
{
public:
    virtual ~ResultSet() = default;
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    virtual QString columnName(int col) const = 0;
    virtual FieldType columnType(int col) const = 0;
    virtual bool isNull(int row, int col) const = 0;
    virtual QVariant value(int row, int col) const = 0;
    virtual QString text(int row, int col) const = 0; // value as the server printed it
    virtual double toDouble(int row, int col) const = 0;
    virtual QByteArray bytes(int row, int col) const = 0;
    // Rows still to come from the server (fetch on demand); false when all are in.
    virtual bool canFetchMore() const { return false; }
    virtual int fetchMore(int /*rows*/) { return 0; }
};

// An open connection of one driver.
class KORVA_EXPORT Connection
{
public:
    virtual ~Connection() = default;
    virtual QString driverName() const = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // Turns the system's statement text into what this driver runs.
    virtual QList<RunStatement> prepare(const QString &text) const = 0;
    // Runs the statements (several run as one unit) and returns the last result.
    virtual std::unique_ptr<ResultSet> run(const QList<RunStatement> &statements,
                                           const QList<QPair<QString, ParamValue>> &params)
        = 0;
    // Like run() for one query, but only `blockRows` rows are read now and
    // the rest on demand (ResultSet::canFetchMore/fetchMore). A driver that
    // cannot do this reads everything, as run() does.
    virtual std::unique_ptr<ResultSet>
    runIncremental(const QList<RunStatement> &statements,
                   const QList<QPair<QString, ParamValue>> &params, int blockRows)
    {
        (void)blockRows;
        return run(statements, params);
    }
    // The user name the server reports for this session.
    virtual QString userName() const = 0;
};

// Opens a connection. params: NAME=VALUE settings of the database object
// (USER NAME, PASSWORD, SERVER NAME, HOST, PORT, DATABASE NAME, ...).
KORVA_EXPORT std::unique_ptr<Connection> openDriverConnection(const QString &driverName,
                                                              const QStringList &params);

} // namespace korva::db
