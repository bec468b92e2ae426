#pragma once

// Data sets and the data-aware controls. Class names used in definitions
// and their own properties and events:
//
//   Query        DatabaseName, SQL (array of lines); AfterOpen
//   Database     DatabaseName, DriverName, SessionName, Params (NAME=VALUE lines); AfterConnect
//   DataSource   DataSet (a Query)
//   DBGrid       DataSource, ReadOnly, Columns ([{"FieldName","Title","Width",
//                "Visible"}] optional), CheckColumns ([{"FieldName","ValueChecked",
//                "ValueUnchecked"}]); OnTitleClick (column), OnDblClick, OnCellClick
//   DBLookupComboBox  ListSource, KeyField, ListField; OnChange, OnCloseUp
//
// Query and Database are the data layer's classes (db/Query.h, db/Database.h).

#include "korva_export.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QComboBox>
#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <QVariant>
#include <exception>
#include <functional>

#include "db/Query.h"

namespace korva::ui {

class ComponentRegistry;

// A data source: the link between a query and the data-aware controls.
class KORVA_EXPORT DataSource : public QObject
{
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);
    db::Query *dataSet() const { return m_dataSet; }
    void setDataSet(db::Query *q);

signals:
    void dataSetChanged();

private:
    QPointer<db::Query> m_dataSet;
};

// A table model over a query. Rows arrive as the view scrolls
// (canFetchMore/fetchMore); the model follows open/close of the query. The
// row header marks the query's current row.
class KORVA_EXPORT QueryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit QueryModel(QObject *parent = nullptr);
    void setQuery(db::Query *q);
    db::Query *query() const { return m_query; }
    void setFetchBlock(int rows) { m_block = rows; }

    // Check-box column: cells of `field` show a check box, checked when the
    // value equals `checked`; toggling writes checked/unchecked in memory.
    void addCheckColumn(const QString &field, const QVariant &checked, const QVariant &unchecked);
    bool isCheckColumn(int column) const;
    void setReadOnly(bool on) { m_readOnly = on; }

    struct CellStyle
    {
        QColor background;
        QColor foreground;
        bool bold = false;
    };
    // Called for each cell painted: set colours to change them.
    using CellStyleFn = std::function<void(int row, int column, CellStyle &style)>;
    void setCellStyle(CellStyleFn fn) { m_style = std::move(fn); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // Makes the query's current row a row of the view (navigation by code).
    void syncRowCount();
    // Shows at least `rows` rows (as far as the query has them).
    void growTo(int rows);
    // Reads every row still on the server, with the wait cursor, and shows
    // them all. False when the query is closed or reading failed (the
    // failure reaches the exception handler once back in the event loop).
    bool fetchAll();

    // With keepTitles, a closed query (a search whose statement failed)
    // leaves the columns of its last open in place, without rows.
    void setKeepTitles(bool on) { m_keepTitles = on; }
    // The field name of a column: the open query's, or the kept one.
    QString fieldName(int column) const;

private:
    void reset();
    void reportFetchFailure(std::exception_ptr error);
    void markRow(int row);
    const QIcon &rowMark(bool current) const;
    struct Check
    {
        QString field;
        QVariant checked, unchecked;
    };
    int checkIndex(int column) const;
    QPointer<db::Query> m_query;
    QList<Check> m_checks;
    int m_rows = 0;
    int m_block = 256;
    bool m_readOnly = true;
    bool m_fetchFailed = false; // reading on failed; no more tries until the next open
    bool m_keepTitles = false;
    QStringList m_keptNames, m_keptTitles; // of the last open
    int m_markedRow = -1;
    mutable QIcon m_marks[2];
    CellStyleFn m_style;
};

// Data-aware grid over a data source's query. The grid's current row is the
// query's current row, marked in the row header and kept highlighted when
// the grid loses the focus. Columns follow the fields each time the query
// opens. Rows are read in blocks as the view scrolls; Ctrl+End,
// Ctrl+Page Down and the scroll bar taken to its end read every row first
// (with the wait cursor) and then go to the true last row.
class KORVA_EXPORT DBGrid : public QTableView
{
    Q_OBJECT
public:
    explicit DBGrid(QWidget *parent = nullptr);
    DataSource *dataSource() const { return m_source; }
    void setDataSource(DataSource *ds);
    db::Query *query() const;
    QueryModel *queryModel() const { return m_model; }

    int fieldCount() const;
    QString columnFieldName(int column) const;
    int columnOfField(const QString &field) const; // -1 if none
    // Hidden fields stay hidden across re-opens until shown again.
    void setFieldVisible(const QString &field, bool visible);

    // The selected column (model index), as Enter-as-Tab moves it.
    int selectedIndex() const;
    void setSelectedIndex(int column);

    void addCheckColumn(const QString &field, const QVariant &checked, const QVariant &unchecked);
    void setCellStyle(QueryModel::CellStyleFn fn);
    void setReadOnly(bool on);

    // Title click as if by the user (runs OnTitleClick through the wrapper).
    void clickTitle(int column);

    // The column the rows are sorted by, shown by the sort indicator of its
    // title (kept across re-opens); an empty name shows none.
    void setSortField(const QString &field, Qt::SortOrder order = Qt::AscendingOrder);
    QString sortField() const { return m_sortField; }

    // An open query without rows shows "No records found" (in the user's
    // language) in the grid.
    void setEmptyTextShown(bool on);
    bool emptyTextShown() const { return m_emptyText; }
    // True when the grid shows that text now.
    bool showsEmptyText() const;
    // The text shown for an empty result now (empty when none is shown).
    QString emptyText() const;

    // Reads every row, then makes the last one current (Ctrl+End).
    void goToLastRow();

    // Each open sizes every column to the wider of its title and the rows
    // read so far, up to maxColumnWidth(); a column the user resizes keeps
    // its width until the next open. On by default.
    void setAutoSizeColumns(bool on) { m_autoSizeColumns = on; }
    bool autoSizeColumns() const { return m_autoSizeColumns; }
    void sizeColumnsToContent();
    int maxColumnWidth() const;

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void verticalScrollbarValueChanged(int value) override;

private:
    void bind();
    void applyHidden();
    void applySortIndicator();
    void followQueryRow(int row);
    void scrollToLastRow();
    QPointer<DataSource> m_source;
    QueryModel *m_model;
    QStringList m_hidden; // lower-case field names
    int m_selectedColumn = 0;
    bool m_autoSizeColumns = true;
    QMetaObject::Connection m_c1;
    bool m_syncing = false;
    QString m_sortField;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_applyingSort = false;
    bool m_toEnd = false; // the scroll bar was sent to its end
    bool m_emptyText = false;
};

// Data-aware lookup combo box: the list is the list source's query (shown
// field per row); the key value is the key field of the chosen row, and
// choosing a row makes it the query's current row.
class KORVA_EXPORT DBLookupComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QString KeyField READ keyField WRITE setKeyField)
    Q_PROPERTY(QString ListField READ listField WRITE setListField)
public:
    explicit DBLookupComboBox(QWidget *parent = nullptr);
    DataSource *listSource() const { return m_source; }
    void setListSource(DataSource *ds);
    QString keyField() const { return m_keyField; }
    void setKeyField(const QString &f)
    {
        m_keyField = f;
        refill();
    }
    QString listField() const { return m_listField; }
    void setListField(const QString &f)
    {
        m_listField = f;
        refill();
    }

    // Null when nothing is chosen.
    QVariant keyValue() const { return m_key; }
    // Chooses the row whose key equals v (numbers compare as numbers) and
    // makes it the query's current row; with no such row the box shows
    // nothing and the query's row stays.
    void setKeyValue(const QVariant &v);
    // Reloads the list from the query (done on open/close).
    void refill();

private:
    void choose(int row);
    void fill();
    QPointer<DataSource> m_source;
    QString m_keyField;
    QString m_listField;
    QVariantList m_keys;
    QVariant m_key;
    QMetaObject::Connection m_c1, m_c2;
    bool m_filling = false;
};

// Registers the classes above, Query and Database (the built-in set does it once).
void registerDataControlClasses(ComponentRegistry &r);

} // namespace korva::ui
