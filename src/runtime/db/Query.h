#pragma once

#include "Driver.h"
#include "Value.h"
#include "korva_export.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace korva::db {

class Database;
class Query;

// A named parameter of a query. A name used several times in the statement
// is one parameter with one value.
class KORVA_EXPORT Param
{
public:
    explicit Param(const QString &name = {})
        : m_name(name)
    { }
    QString name() const { return m_name; }
    const ParamValue &value() const { return m_value; }
    bool isNull() const { return m_value.null; }
    bool isBound() const { return m_value.type != FieldType::Unknown; }

    void setAsFloat(double v) { set(FieldType::Float, v); }
    void setAsInteger(qlonglong v) { set(FieldType::Integer, v); }
    void setAsString(const QString &v) { set(FieldType::String, v); }
    void setAsDate(const QDate &v) { set(FieldType::Date, v); }
    void setAsDateTime(const QDateTime &v) { set(FieldType::DateTime, v); }
    void setAsBlob(const QByteArray &v) { set(FieldType::Blob, v); }
    // Null with a type (the server still needs to know what it is).
    void setNull(FieldType type);
    void clear() { m_value = {}; }

private:
    void set(FieldType t, const QVariant &v)
    {
        m_value.type = t;
        m_value.null = false;
        m_value.value = v;
    }
    QString m_name;
    ParamValue m_value;
};

// A column of a query read at the current row. Cheap to copy.
class KORVA_EXPORT Field
{
public:
    Field(const Query *q, int index)
        : m_q(q)
        , m_index(index)
    { }
    int index() const { return m_index; }
    QString fieldName() const;
    FieldType dataType() const;
    bool isNull() const;
    QVariant value() const; // null QVariant for SQL NULL
    QString asString() const; // the value as text; empty for NULL
    double asFloat() const; // dates as day counts; 0 for NULL
    qlonglong asInteger() const;
    int asInt32() const;
    QDateTime asDateTime() const;
    double asDayCount() const;
    QByteArray asBytes() const;
    QString displayText() const; // text as a grid shows it, in the locale's format

private:
    const Query *m_q;
    int m_index;
};

// What a statement observer sees: the text as the module built it, the
// statements the driver ran, and the outcome.
struct KORVA_EXPORT StatementEvent
{
    QString databaseName;
    QString builtText;
    QList<RunStatement> runStatements;
    QList<QPair<QString, QString>> params; // name, value as text
    bool ok = true;
    QString error;
};
using StatementObserver = std::function<void(const StatementEvent &)>;
KORVA_EXPORT int addStatementObserver(StatementObserver observer);
KORVA_EXPORT void removeStatementObserver(int id);

// A query component: statement as text lines, named parameters, a current
// row over the result, and values that can be edited in memory only.
class KORVA_EXPORT Query : public QObject
{
    Q_OBJECT
public:
    explicit Query(QObject *parent = nullptr);
    ~Query() override;

    QString databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &name);

    // Statement lines. Changing the statement closes the query and refreshes
    // the parameter list (values of names that stay are kept).
    QStringList sql() const { return m_sql; }
    void setSql(const QStringList &lines);
    void setSqlText(const QString &text);
    QString sqlText() const; // lines joined with line feeds
    int sqlLineCount() const { return int(m_sql.size()); }

    QList<Param> &params() { return m_params; }
    Param &paramByName(const QString &name); // throws DbError when unknown
    Param *findParam(const QString &name);

    void open(); // runs the statement and moves to the first row
    void execSql(); // runs a statement that returns no rows
    void close();
    bool isActive() const { return bool(m_result); }

    // Navigation over the open result.
    void first();
    void next();
    void prior();
    void last();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    int recNo() const { return m_row; } // 0-based current row, -1 when empty
    void setRecNo(int row);
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    // Fetch on demand: rows still on the server are read in blocks.
    bool canFetchMore() const;
    int fetchMore(int rows);
    // 0 (the default): open() reads the whole result. N > 0: open() reads N
    // rows and navigation reads further blocks of N as it needs them, so
    // recordCount() counts the rows read so far (PostgreSQL; other drivers
    // read everything).
    void setFetchBlockRows(int rows) { m_fetchBlockRows = qMax(0, rows); }
    int fetchBlockRows() const { return m_fetchBlockRows; }

    int fieldCount() const;
    Field field(int index) const;
    Field fieldByName(const QString &name) const; // throws DbError when unknown
    std::optional<int> findField(const QString &name) const;
    QStringList fieldNames() const;
    void setDisplayLabel(int index, const QString &label);
    QString displayLabel(int index) const;

    // Raw access by row, for grids and reports.
    bool isNull(int row, int col) const;
    QVariant value(int row, int col) const;
    double floatValue(int row, int col) const;
    QString textValue(int row, int col) const;
    FieldType fieldType(int col) const;
    const ResultSet *result() const { return m_result.get(); }

    // Values changed in memory (never written to the database).
    void setCachedValue(int row, int col, const QVariant &v);
    bool hasCachedValues() const { return !m_cached.isEmpty(); }

    using Handler = std::function<void(Query &)>;
    void setAfterOpen(Handler h) { m_afterOpen = std::move(h); }

signals:
    void opened();
    void closed();
    void currentRowChanged(int row);
    void valueChanged(int row, int col);

private:
    Database &database() const;
    std::unique_ptr<ResultSet> run(bool expectRows);
    void refreshParams();
    void setRow(int row);
    int currentRowOrThrow() const;
    friend class Field;

    QString m_databaseName;
    QStringList m_sql;
    QList<Param> m_params;
    std::unique_ptr<ResultSet> m_result;
    QHash<quint64, QVariant> m_cached;
    QStringList m_displayLabels;
    int m_row = -1;
    bool m_eof = true;
    bool m_bof = true;
    int m_fetchBlockRows = 0;
    Handler m_afterOpen;
};

} // namespace korva::db
