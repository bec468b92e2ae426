#include "DataControls.h"

#include "Application.h"
#include "ComponentSupport.h"
#include "Events.h"

#include "db/Database.h"
#include "db/Query.h"

#include <QFont>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QTimer>

namespace korva::ui {

DataSource::DataSource(QObject *parent)
    : QObject(parent)
{ }

void DataSource::setDataSet(db::Query *q)
{
    m_dataSet = q;
    emit dataSetChanged();
}

QueryModel::QueryModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

void QueryModel::setQuery(db::Query *q)
{
    if (m_query)
        disconnect(m_query, nullptr, this, nullptr);
    m_query = q;
    if (q) {
        connect(q, &db::Query::opened, this, &QueryModel::reset);
        connect(q, &db::Query::closed, this, &QueryModel::reset);
        connect(q, &db::Query::currentRowChanged, this, &QueryModel::syncRowCount);
        connect(q, &db::Query::valueChanged, this, [this](int row, int col) {
            if (row < m_rows)
                emit dataChanged(index(row, col), index(row, col));
        });
    }
    reset();
}

void QueryModel::reset()
{
    beginResetModel();
    m_fetchFailed = false;
    // The view shows a first block; more arrive as it scrolls.
    m_rows = m_query && m_query->isActive() ? qMin(m_query->recordCount(), m_block) : 0;
    endResetModel();
}

void QueryModel::growTo(int rows)
{
    const int now = m_query && m_query->isActive() ? qMin(rows, m_query->recordCount()) : 0;
    if (now > m_rows) {
        beginInsertRows({}, m_rows, now - 1);
        m_rows = now;
        endInsertRows();
    }
}

void QueryModel::syncRowCount()
{
    // The query's current row must be a row of the view.
    if (m_query && m_query->isActive() && m_query->recNo() >= m_rows)
        growTo(m_query->recNo() + 1);
}

void QueryModel::addCheckColumn(const QString &field, const QVariant &checked,
                                const QVariant &unchecked)
{
    m_checks.append({ field, checked, unchecked });
    if (m_rows)
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
}

int QueryModel::checkIndex(int column) const
{
    if (!m_query || column < 0 || column >= m_query->fieldCount())
        return -1;
    const QString name = m_query->field(column).fieldName();
    for (int i = 0; i < m_checks.size(); ++i)
        if (m_checks[i].field.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool QueryModel::isCheckColumn(int column) const
{
    return checkIndex(column) >= 0;
}

int QueryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int QueryModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_query || !m_query->isActive())
        return 0;
    return m_query->fieldCount();
}

static bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    bool okA = false, okB = false;
    const double da = a.toDouble(&okA), db = b.toDouble(&okB);
    if (okA && okB)
        return da == db;
    return a.toString() == b.toString();
}

QVariant QueryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_query || !m_query->isActive() || index.row() >= m_rows)
        return {};
    const int ci = checkIndex(index.column());
    switch (role) {
    case Qt::DisplayRole:
        if (ci >= 0)
            return {};
        return m_query->textValue(index.row(), index.column());
    case Qt::CheckStateRole:
        if (ci < 0)
            return {};
        return sameValue(m_query->value(index.row(), index.column()), m_checks[ci].checked)
            ? Qt::Checked
            : Qt::Unchecked;
    case Qt::TextAlignmentRole: {
        if (ci >= 0)
            return int(Qt::AlignCenter);
        const db::FieldType t = m_query->fieldType(index.column());
        if (t == db::FieldType::Float || t == db::FieldType::Integer)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
    case Qt::FontRole: {
        if (!m_style)
            return {};
        CellStyle s;
        m_style(index.row(), index.column(), s);
        if (role == Qt::BackgroundRole)
            return s.background.isValid() ? QVariant(s.background) : QVariant();
        if (role == Qt::ForegroundRole)
            return s.foreground.isValid() ? QVariant(s.foreground) : QVariant();
        if (s.bold) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    }
    default:
        return {};
    }
}

bool QueryModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int ci = checkIndex(index.column());
    if (role != Qt::CheckStateRole || ci < 0 || !m_query)
        return false;
    const bool on = value.toInt() == Qt::Checked;
    m_query->setCachedValue(index.row(), index.column(),
                            on ? m_checks[ci].checked : m_checks[ci].unchecked);
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags QueryModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (checkIndex(index.column()) >= 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant QueryModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole || !m_query || !m_query->isActive())
        return {};
    if (o == Qt::Vertical)
        return {};
    if (section < 0 || section >= m_query->fieldCount())
        return {};
    return m_query->displayLabel(section);
}

bool QueryModel::canFetchMore(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_query || !m_query->isActive())
        return false;
    return m_rows < m_query->recordCount() || (!m_fetchFailed && m_query->canFetchMore());
}

void QueryModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || !m_query || !m_query->isActive())
        return;
    if (m_rows >= m_query->recordCount() && !m_fetchFailed) {
        // Views call this from inside Qt, which no exception may cross. A
        // failure (a lost connection, say) ends the reading and reaches the
        // exception handler once control is back in the event loop.
        try {
            m_query->fetchMore(m_block);
        } catch (...) {
            m_fetchFailed = true;
            QTimer::singleShot(0, this, [this, error = std::current_exception()] {
                guarded(QObject::parent(), [&] { std::rethrow_exception(error); });
            });
        }
    }
    growTo(m_rows + m_block);
}

DBGrid::DBGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new QueryModel(this))
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { clickTitle(section); });
    connect(this, &QTableView::doubleClicked, this, [this] { fireEvent(this, "OnDblClick"); });
    connect(this, &QTableView::clicked, this, [this](const QModelIndex &i) {
        if (m_model->isCheckColumn(i.column())) {
            const bool on = i.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            m_model->setData(i, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
        fireEvent(this, "OnCellClick");
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyHidden();
        if (m_autoSizeColumns && fieldCount() > 0)
            sizeColumnsToContent();
        if (db::Query *q = query(); q && q->isActive() && q->recNo() >= 0)
            followQueryRow(q->recNo());
    });
}

int DBGrid::maxColumnWidth() const
{
    return fontMetrics().averageCharWidth() * 50;
}

void DBGrid::sizeColumnsToContent()
{
    // Qt measures the title and the rows the model holds (the first block).
    const int cap = maxColumnWidth();
    QHeaderView *header = horizontalHeader();
    for (int c = 0; c < fieldCount(); ++c) {
        if (isColumnHidden(c) || header->sectionResizeMode(c) != QHeaderView::Interactive)
            continue;
        const int w = qMax(sizeHintForColumn(c), header->sectionSizeHint(c));
        setColumnWidth(c, qMin(w, cap));
    }
}

void DBGrid::setDataSource(DataSource *ds)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = ds;
    if (ds)
        connect(ds, &DataSource::dataSetChanged, this, &DBGrid::bind);
    bind();
}

void DBGrid::bind()
{
    if (m_c1)
        disconnect(m_c1);
    db::Query *q = query();
    m_model->setQuery(q);
    if (q)
        m_c1 = connect(q, &db::Query::currentRowChanged, this, &DBGrid::followQueryRow);
}

db::Query *DBGrid::query() const
{
    return m_source ? m_source->dataSet() : nullptr;
}

int DBGrid::fieldCount() const
{
    return m_model->columnCount();
}

QString DBGrid::columnFieldName(int column) const
{
    db::Query *q = query();
    if (!q || !q->isActive() || column < 0 || column >= q->fieldCount())
        return {};
    return q->field(column).fieldName();
}

int DBGrid::columnOfField(const QString &field) const
{
    for (int c = 0; c < fieldCount(); ++c)
        if (columnFieldName(c).compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

void DBGrid::setFieldVisible(const QString &field, bool visible)
{
    const QString key = field.toLower();
    m_hidden.removeAll(key);
    if (!visible)
        m_hidden << key;
    applyHidden();
}

bool DBGrid::isFieldVisible(const QString &field) const
{
    return !m_hidden.contains(field.toLower());
}

void DBGrid::applyHidden()
{
    for (int c = 0; c < fieldCount(); ++c)
        setColumnHidden(c, m_hidden.contains(columnFieldName(c).toLower()));
}

int DBGrid::selectedIndex() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : m_selectedColumn;
}

void DBGrid::setSelectedIndex(int column)
{
    if (column < 0 || column >= fieldCount())
        return;
    m_selectedColumn = column;
    int row = currentIndex().isValid() ? currentIndex().row() : 0;
    if (db::Query *q = query(); q && q->recNo() >= 0)
        row = q->recNo();
    if (row < m_model->rowCount())
        setCurrentIndex(m_model->index(row, column));
}

void DBGrid::addCheckColumn(const QString &field, const QVariant &checked,
                            const QVariant &unchecked)
{
    m_model->addCheckColumn(field, checked, unchecked);
}

void DBGrid::setCellStyle(QueryModel::CellStyleFn fn)
{
    m_model->setCellStyle(std::move(fn));
    viewport()->update();
}

void DBGrid::setReadOnly(bool on)
{
    m_model->setReadOnly(on);
}

void DBGrid::clickTitle(int column)
{
    EventArgs args;
    args.column = column;
    fireEvent(this, "OnTitleClick", args);
}

void DBGrid::followQueryRow(int row)
{
    if (m_syncing || row < 0)
        return;
    m_model->syncRowCount();
    if (row >= m_model->rowCount())
        return;
    m_syncing = true;
    const int col = currentIndex().isValid() ? currentIndex().column() : 0;
    setCurrentIndex(m_model->index(row, qMax(0, col)));
    m_syncing = false;
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (m_syncing || !current.isValid())
        return;
    db::Query *q = query();
    if (!q || !q->isActive() || current.row() == q->recNo())
        return;
    m_syncing = true;
    guarded(this, [&] { q->setRecNo(current.row()); });
    m_syncing = false;
}

void DBGrid::keyPressEvent(QKeyEvent *e)
{
    // Return and Esc belong to the form (Enter-as-Tab, shortcuts).
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
        e->ignore();
        return;
    }
    QTableView::keyPressEvent(e);
}

DBLookupComboBox::DBLookupComboBox(QWidget *parent)
    : QComboBox(parent)
{
    followFontHeight(this);
    setEditable(false);
    connect(this, &QComboBox::activated, this, [this](int row) {
        if (guarded(this, [&] { choose(row); }))
            fireEvent(this, "OnCloseUp");
    });
}

void DBLookupComboBox::setListSource(DataSource *ds)
{
    if (m_c1)
        disconnect(m_c1);
    if (m_c2)
        disconnect(m_c2);
    m_source = ds;
    if (ds && ds->dataSet()) {
        m_c1 = connect(ds->dataSet(), &db::Query::opened, this, &DBLookupComboBox::refill);
        m_c2 = connect(ds->dataSet(), &db::Query::closed, this, &DBLookupComboBox::refill);
    }
    refill();
}

void DBLookupComboBox::refill()
{
    // Runs from the query's open/close signals: errors go to the handler.
    guarded(this, [this] { fill(); });
}

void DBLookupComboBox::fill()
{
    m_filling = true;
    clear();
    m_keys.clear();
    db::Query *q = m_source ? m_source->dataSet() : nullptr;
    if (q && q->isActive() && !m_keyField.isEmpty()) {
        const auto key = q->findField(m_keyField);
        const auto shown = q->findField(m_listField.isEmpty() ? m_keyField : m_listField);
        if (key && shown) {
            while (q->canFetchMore())
                q->fetchMore(10000);
            for (int r = 0; r < q->recordCount(); ++r) {
                addItem(q->textValue(r, *shown));
                m_keys << q->value(r, *key);
            }
        }
    }
    // Keep the chosen key when the new list still holds it.
    int row = -1;
    for (int i = 0; i < m_keys.size() && !m_key.isNull(); ++i)
        if (sameValue(m_keys[i], m_key))
            row = i;
    setCurrentIndex(row);
    if (row < 0)
        m_key = QVariant();
    m_filling = false;
}

void DBLookupComboBox::setKeyValue(const QVariant &v)
{
    int row = -1;
    for (int i = 0; i < m_keys.size() && !v.isNull(); ++i) {
        if (sameValue(m_keys[i], v)) {
            row = i;
            break;
        }
    }
    if (row < 0) {
        m_filling = true;
        setCurrentIndex(-1);
        m_filling = false;
        const bool changed = !m_key.isNull();
        m_key = QVariant();
        if (changed)
            fireEvent(this, "OnChange");
        return;
    }
    choose(row);
}

void DBLookupComboBox::choose(int row)
{
    if (row < 0 || row >= m_keys.size())
        return;
    m_filling = true;
    setCurrentIndex(row);
    m_filling = false;
    const bool changed = !sameValue(m_key, m_keys[row]);
    m_key = m_keys[row];
    if (db::Query *q = m_source ? m_source->dataSet() : nullptr; q && q->isActive())
        q->setRecNo(row);
    if (changed)
        fireEvent(this, "OnChange");
}

void registerDataControlClasses(ComponentRegistry &r)
{
    const QString Q = QStringLiteral("Query");
    r.registerClass(Q,
                    [](const QJsonObject &, QObject *owner) -> QObject * {
                        auto *q = new db::Query(owner);
                        q->setAfterOpen([q](db::Query &) { callEvent(q, "AfterOpen"); });
                        return q;
                    },
                    {}, { "AfterOpen" });
    r.registerProperty(Q, QStringLiteral("DatabaseName"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<db::Query>(o, ctx)->setDatabaseName(v.toString());
                       });
    r.registerProperty(Q, QStringLiteral("SQL"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<db::Query>(o, ctx)->setSql(stringList(v));
                       });
    // Parameters come from the statement; declared types are not needed.
    ignoreProperties(r, Q,
                     { "Params", "ParamData", "SessionName", "RequestLive", "CachedUpdates",
                       "UniDirectional", "Constrained", "Filtered", "AutoCalcFields", "UpdateMode",
                       "Active" });

    // The database object of a data module: registered in the session by name.
    const QString DB = QStringLiteral("Database");
    r.registerClass(DB,
                    [](const QJsonObject &, QObject *owner) -> QObject * {
                        auto *d = new db::Database(owner);
                        d->setAfterConnect([d](db::Database &) { callEvent(d, "AfterConnect"); });
                        return d;
                    },
                    {}, { "AfterConnect" });
    r.registerProperty(DB, QStringLiteral("DatabaseName"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<db::Database>(o, ctx)->setDatabaseName(v.toString());
                       });
    r.registerProperty(DB, QStringLiteral("DriverName"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<db::Database>(o, ctx)->setDriverName(v.toString());
                       });
    r.registerProperty(DB, QStringLiteral("SessionName"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<db::Database>(o, ctx)->setSessionName(v.toString());
                       });
    // NAME=VALUE lines. Secrets never belong here: they come from configuration.
    r.registerProperty(DB, QStringLiteral("Params"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<db::Database>(o, ctx)->setParams(stringList(v));
                       });
    ignoreProperties(r, DB, { "LoginPrompt", "Connected", "KeepConnection", "TransIsolation" });

    const QString DS = QStringLiteral("DataSource");
    r.registerClass(DS, objectFactory<DataSource>(), {}, { "OnDataChange" });
    r.registerProperty(DS, QStringLiteral("DataSet"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           reference<db::Query>(o, v, ctx, [](QObject *ds, db::Query *q) {
                               static_cast<DataSource *>(ds)->setDataSet(q);
                           });
                       });
    r.registerProperty(DS, QStringLiteral("AutoEdit"),
                       [](QObject *, const QJsonValue &, LoadContext &) {});

    const QString G = QStringLiteral("DBGrid");
    r.registerClass(G, widgetFactory<DBGrid>(), QStringLiteral("Control"),
                    { "OnTitleClick", "OnCellClick" });
    r.registerProperty(G, QStringLiteral("DataSource"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           reference<DataSource>(o, v, ctx, [](QObject *g, DataSource *ds) {
                               static_cast<DBGrid *>(g)->setDataSource(ds);
                           });
                       });
    r.registerProperty(G, QStringLiteral("ReadOnly"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           as<DBGrid>(o, ctx)->setReadOnly(toBool(v, ctx));
                       });
    r.registerProperty(
        G, QStringLiteral("Columns"), [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
            auto *g = as<DBGrid>(o, ctx);
            for (const QJsonValue &c : v.toArray()) {
                const QJsonObject col = c.toObject();
                if (col.contains(QLatin1String("Visible")))
                    g->setFieldVisible(col.value(QLatin1String("FieldName")).toString(),
                                       toBool(col.value(QLatin1String("Visible")), ctx));
            }
        });
    r.registerProperty(
        G, QStringLiteral("CheckColumns"), [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
            auto *g = as<DBGrid>(o, ctx);
            for (const QJsonValue &c : v.toArray()) {
                const QJsonObject col = c.toObject();
                g->addCheckColumn(col.value(QLatin1String("FieldName")).toString(),
                                  col.value(QLatin1String("ValueChecked")).toVariant(),
                                  col.value(QLatin1String("ValueUnchecked")).toVariant());
            }
        });
    r.registerProperty(G, QStringLiteral("TitleFont"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           setDefinitionFont(as<DBGrid>(o, ctx)->horizontalHeader(), v, ctx);
                       });
    ignoreProperties(
        r, G,
        { "Options", "FixedColor", "BorderStyle", "DefaultDrawing", "LookAndFeel", "Styles" });

    const QString L = QStringLiteral("DBLookupComboBox");
    r.registerClass(L, widgetFactory<DBLookupComboBox>(), QStringLiteral("Control"),
                    { "OnChange", "OnCloseUp" });
    r.registerProperty(L, QStringLiteral("ListSource"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           reference<DataSource>(o, v, ctx, [](QObject *c, DataSource *ds) {
                               static_cast<DBLookupComboBox *>(c)->setListSource(ds);
                           });
                       });
    ignoreProperties(r, L, { "DropDownRows", "DropDownWidth" });
}

} // namespace korva::ui
