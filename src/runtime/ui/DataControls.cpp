/*
 * Shows the rows of a db::Query in a grid and in a lookup combo box, and registers these classes
 * with the query, database and data source classes for screen definitions. A DataSource names the
 * query, the grid binds to it, and QueryModel turns the query's signals into model resets, row
 * inserts and header changes. Rows reach the view in blocks, so the model's row count can be lower
 * than the query's record count. The current row travels both ways between grid and query, and
 * m_syncing stops the one direction from setting off the other.
 */
#include "DataControls.h"

#include "Application.h"
#include "ComponentSupport.h"
#include "Events.h"
#include "Messages.h"

#include "db/Database.h"
#include "db/Query.h"

#include <QFont>
#include <QHeaderView>
#include <QIcon>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QScrollBar>
#include <QTimer>
#include <utility>

namespace korva::ui {

DataSource::DataSource(QObject *parent)
    : QObject(parent)
{ }

// Emits even when q is the query already set, so each call makes a bound grid bind again. A null q
// is passed on as well and leaves the grid without a query.
void DataSource::setDataSet(db::Query *q)
{
    m_dataSet = q;
    emit dataSetChanged();
}

QueryModel::QueryModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

// Drops every connection from the old query before the new one is stored, so a query that is no
// longer shown cannot change the row count or the mark. The closing reset also covers a query that
// was open before it came here, whose opened signal will not come again.
void QueryModel::setQuery(db::Query *q)
{
    if (m_query)
        disconnect(m_query, nullptr, this, nullptr);
    m_query = q;
    if (q) {
        connect(q, &db::Query::opened, this, &QueryModel::reset);
        connect(q, &db::Query::closed, this, &QueryModel::reset);
        connect(q, &db::Query::currentRowChanged, this, [this](int row) {
            // The rows must exist before the mark moves, because markRow announces only rows below
            // m_rows.
            syncRowCount();
            markRow(row);
        });
        connect(q, &db::Query::valueChanged, this, [this](int row, int col) {
            // A record the query has read but the view has not been given yet has no valid index.
            // It shows its new value when growTo adds it.
            if (row < m_rows)
                emit dataChanged(index(row, col), index(row, col));
        });
    }
    reset();
}

// Rebuilds the whole state between beginResetModel and endResetModel. The grid's modelReset
// handler runs from endResetModel and reads titles, field names and row count, so these must be
// final by then.
void QueryModel::reset()
{
    beginResetModel();
    // A newly opened result may read on even if reading the previous one failed.
    m_fetchFailed = false;
    const bool active = m_query && m_query->isActive();
    // The view shows a first block; more arrive as it scrolls.
    m_rows = active ? qMin(m_query->recordCount(), m_block) : 0;
    m_markedRow = active ? m_query->recNo() : -1;
    // Names and titles are copied while the query is open, because fieldName, columnCount and
    // headerData answer from these copies once it is closed. With m_keepTitles set, the copies
    // outlive the close and the grid keeps its columns without rows.
    if (active) {
        m_keptNames = m_query->fieldNames();
        m_keptTitles.clear();
        for (int c = 0; c < m_query->fieldCount(); ++c)
            m_keptTitles << m_query->displayLabel(c);
    } else if (!m_keepTitles) {
        m_keptNames.clear();
        m_keptTitles.clear();
    }
    endResetModel();
}

// Repaints just the two row headers involved. Either number can be -1 (no record) or lie past the
// rows shown; such a row gets no signal.
void QueryModel::markRow(int row)
{
    if (row == m_markedRow)
        return;
    const int old = m_markedRow;
    m_markedRow = row;
    for (int r : { old, row })
        if (r >= 0 && r < m_rows)
            emit headerDataChanged(Qt::Vertical, r, r);
}

QString QueryModel::fieldName(int column) const
{
    if (m_query && m_query->isActive())
        return column >= 0 && column < m_query->fieldCount() ? m_query->field(column).fieldName()
                                                             : QString();
    return m_keptNames.value(column);
}

// Shows up to the given number of rows, but no more than the query has read, and never fewer than
// now. With 100 rows shown and 150 records read, growTo(200) inserts rows 100 to 149.
void QueryModel::growTo(int rows)
{
    const int now = m_query && m_query->isActive() ? qMin(rows, m_query->recordCount()) : 0;
    if (now > m_rows) {
        beginInsertRows({}, m_rows, now - 1);
        m_rows = now;
        endInsertRows();
    }
}

// Record numbers start at 0, so record 120 needs 121 rows.
void QueryModel::syncRowCount()
{
    // The query's current row must be a row of the view.
    if (m_query && m_query->isActive() && m_query->recNo() >= m_rows)
        growTo(m_query->recNo() + 1);
}

// The column is named by its field, so it can be declared before the query is open. Rows already
// shown are announced as changed, since their cells turn from text into check boxes.
void QueryModel::addCheckColumn(const QString &field, const QVariant &checked,
                                const QVariant &unchecked)
{
    m_checks.append({ field, checked, unchecked });
    if (m_rows)
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
}

// Returns the position in m_checks, not a column number, or -1 for an ordinary column. Field names
// match in any case, and the first of two entries for one field wins.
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
    // A table has no child rows: Qt asks with a valid parent for the children of a cell, and the
    // answer must be 0.
    return parent.isValid() ? 0 : m_rows;
}

int QueryModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    if (!m_query || !m_query->isActive())
        return m_keepTitles ? int(m_keptTitles.size()) : 0;
    return m_query->fieldCount();
}

// Compares a field's value with one from a definition or a caller, whose types may differ. Null
// equals only null, so it is not the same as 0 or an empty text. If both sides read as numbers
// they are compared as numbers: the text "5.0" equals the integer 5. Otherwise the texts must
// match exactly, case included.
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
        // A check column gives no text, so the stored value does not appear beside its box.
        if (ci >= 0)
            return {};
        return m_query->textValue(index.row(), index.column());
    case Qt::CheckStateRole:
        if (ci < 0)
            return {};
        // Everything but the checked value shows as unchecked, null and unexpected values
        // included, unless the checked value itself is null.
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
        // The style function runs anew for each of the three roles, so one cell can call it
        // several times in a single paint. It should be quick and give the same answer each time.
        CellStyle s;
        m_style(index.row(), index.column(), s);
        // An invalid colour means the function set none. The empty variant then leaves the choice
        // to the view's palette.
        if (role == Qt::BackgroundRole)
            return s.background.isValid() ? QVariant(s.background) : QVariant();
        if (role == Qt::ForegroundRole)
            return s.foreground.isValid() ? QVariant(s.foreground) : QVariant();
        if (s.bold) {
            // Only the weight is set in this font; Qt's delegate takes the family and size from
            // the view's own font.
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

// Accepts check state changes of check columns and refuses everything else with false. The state
// is translated back into the field's own value: for a column with "Y" and "N", Qt::Checked stores
// "Y" and any other state stores "N".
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

// Built at the first request and kept, since headers ask for it at every paint. The blank one
// doubles as the flag that both exist.
const QIcon &QueryModel::rowMark(bool current) const
{
    // The current row's mark (a small triangle), and a blank of the same
    // size for the others, so that every row header is as wide.
    if (m_marks[0].isNull()) {
        QPixmap blank(12, 12);
        blank.fill(Qt::transparent);
        m_marks[0] = QIcon(blank);
        QPixmap mark = blank;
        QPainter p(&mark);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygonF({ QPointF(3, 2), QPointF(10, 6), QPointF(3, 10) }));
        // Painting must end before the pixmap is copied into an icon.
        p.end();
        m_marks[1] = QIcon(mark);
    }
    return m_marks[current ? 1 : 0];
}

QVariant QueryModel::headerData(int section, Qt::Orientation o, int role) const
{
    // Row headers carry only the mark and no text, so Qt's usual row numbers do not appear.
    if (o == Qt::Vertical) {
        if (role != Qt::DecorationRole || !m_query || !m_query->isActive())
            return {};
        return rowMark(section == m_markedRow);
    }
    if (role != Qt::DisplayRole || section < 0)
        return {};
    if (!m_query || !m_query->isActive())
        return m_keepTitles ? QVariant(m_keptTitles.value(section)) : QVariant();
    if (section >= m_query->fieldCount())
        return {};
    return m_query->displayLabel(section);
}

// True while records already read wait to be shown, or while the query can read more. After a
// failed read only the first reason counts, so the view does not repeat the failing read at each
// scroll.
bool QueryModel::canFetchMore(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_query || !m_query->isActive())
        return false;
    return m_rows < m_query->recordCount() || (!m_fetchFailed && m_query->canFetchMore());
}

// Reads from the query only when all records read so far are shown, then shows one more block.
// With blocks of 100 and 250 records read, the view goes from 100 to 200 to 250 rows without a
// read; the next call reads 100 more and goes to 350.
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
            reportFetchFailure(std::current_exception());
        }
    }
    // Also runs after a failed read, where it shows whatever records the query holds beyond the
    // rows shown.
    growTo(m_rows + m_block);
}

// The flag is set at once so that canFetchMore stops the view, while the error itself waits for
// the event loop. The exception pointer keeps the error alive until then, and with the model as
// the timer's context the call is dropped if the model is destroyed first.
void QueryModel::reportFetchFailure(std::exception_ptr error)
{
    m_fetchFailed = true;
    QTimer::singleShot(0, this, [this, error] {
        guarded(QObject::parent(), [&] { std::rethrow_exception(error); });
    });
}

// Reads the rest of the result and shows it in one insert. When a read throws, the result is false
// and the error is reported later, but the rows that did arrive are still shown.
bool QueryModel::fetchAll()
{
    if (!m_query || !m_query->isActive())
        return false;
    // With nothing left to read or show, it returns before the wait cursor appears.
    if (m_rows >= m_query->recordCount() && (m_fetchFailed || !m_query->canFetchMore()))
        return true;
    WaitCursor wait;
    bool ok = true;
    if (!m_fetchFailed) {
        try {
            // Larger blocks than scrolling reads: one round trip per 4,096 rows.
            while (m_query->canFetchMore())
                if (m_query->fetchMore(qMax(m_block, 4096)) == 0)
                    break;
        } catch (...) {
            reportFetchFailure(std::current_exception());
            ok = false;
        }
    }
    growTo(m_query->recordCount());
    return ok;
}

// The order matters here: setModel connects the view's own reset to modelReset, and the handler at
// the end is connected after it. Hidden columns, widths and the current row are therefore set once
// the view has finished its reset.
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
    // The header flips its indicator on a click by itself; the grid shows
    // the order the rows really have.
    connect(horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this] { applySortIndicator(); });
    // The current row stays visible when the focus is elsewhere.
    QPalette pal = palette();
    for (QPalette::ColorRole role : { QPalette::Highlight, QPalette::HighlightedText })
        pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
    setPalette(pal);
    // Taken to the end by hand (its menu's "Bottom"), the bar reads every row.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderToMaximum)
            return;
        // The bar's value follows this signal; already at the end, it stays.
        if (verticalScrollBar()->value() == verticalScrollBar()->maximum())
            QTimer::singleShot(0, this, [this] { scrollToLastRow(); });
        else
            m_toEnd = true;
    });
    connect(this, &QTableView::doubleClicked, this, [this] { fireEvent(this, "OnDblClick"); });
    connect(this, &QTableView::clicked, this, [this](const QModelIndex &i) {
        if (m_model->isCheckColumn(i.column())) {
            const bool on = i.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            m_model->setData(i, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
        fireEvent(this, "OnCellClick");
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // Hidden columns come first, because sizing skips them. The current row comes last: the
        // reset cleared the view's current index, and it is taken back from the query.
        applyHidden();
        applySortIndicator();
        if (m_autoSizeColumns && fieldCount() > 0)
            sizeColumnsToContent();
        if (db::Query *q = query(); q && q->isActive() && q->recNo() >= 0)
            followQueryRow(q->recNo());
    });
}

int DBGrid::maxColumnWidth() const
{
    // Room for about 50 average characters; at 7 pixels each the limit is 350 pixels.
    return fontMetrics().averageCharWidth() * 50;
}

void DBGrid::sizeColumnsToContent()
{
    // Qt measures the title and the rows the model holds (the first block).
    const int cap = maxColumnWidth();
    QHeaderView *header = horizontalHeader();
    for (int c = 0; c < fieldCount(); ++c) {
        // Hidden columns are left alone, and so are those whose header mode already sets their
        // width, such as stretched ones.
        if (isColumnHidden(c) || header->sectionResizeMode(c) != QHeaderView::Interactive)
            continue;
        // The wider of cells and title counts, up to the limit. With a limit of 350, cells of 420
        // and a title of 60 give 350; cells of 40 and the same title give 60.
        const int w = qMax(sizeHintForColumn(c), header->sectionSizeHint(c));
        setColumnWidth(c, qMin(w, cap));
    }
}

// Null is allowed: bind then gives the model no query and the grid empties.
void DBGrid::setDataSource(DataSource *ds)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = ds;
    if (ds)
        connect(ds, &DataSource::dataSetChanged, this, &DBGrid::bind);
    bind();
}

// Runs for a new source and whenever the source gets another query. The model connects to the
// query before the grid does, and Qt calls slots in that order, so the model has already grown to
// the new row when followQueryRow selects it.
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
    return m_model->fieldName(column);
}

// Finds the column in any case, or gives -1. It also works on a closed query whose titles are
// kept.
int DBGrid::columnOfField(const QString &field) const
{
    for (int c = 0; c < fieldCount(); ++c)
        if (columnFieldName(c).compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// The wish is stored under the lower-case name, whether or not such a column exists now, and
// applied again after every reset. Removing the name first keeps it from being listed twice.
void DBGrid::setFieldVisible(const QString &field, bool visible)
{
    const QString key = field.toLower();
    m_hidden.removeAll(key);
    if (!visible)
        m_hidden << key;
    applyHidden();
}

void DBGrid::applyHidden()
{
    // Sets every column, not just the hidden ones, because after a reset the same position may
    // belong to another field.
    for (int c = 0; c < fieldCount(); ++c)
        setColumnHidden(c, m_hidden.contains(columnFieldName(c).toLower()));
}

// Without a current cell, as in an empty grid, the column last set through setSelectedIndex is
// given.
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
    // The query's record is preferred to the view's row, so choosing a column does not move the
    // query. The column is remembered even if there is no row to select.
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

// Only reports the click. The grid does not sort; whoever reorders the rows tells it through
// setSortField.
void DBGrid::clickTitle(int column)
{
    EventArgs args;
    args.column = column;
    fireEvent(this, "OnTitleClick", args);
}

// Query to grid: selects the query's record and keeps the current column. If record 250 becomes
// current while 100 rows are shown, the model first grows to 251 rows, because a row it does not
// have cannot be selected.
void DBGrid::followQueryRow(int row)
{
    if (m_syncing || row < 0)
        return;
    m_model->syncRowCount();
    if (row >= m_model->rowCount())
        return;
    // Selecting the row calls currentChanged, which must not send the move back to the query.
    m_syncing = true;
    const int col = currentIndex().isValid() ? currentIndex().column() : 0;
    setCurrentIndex(m_model->index(row, qMax(0, col)));
    m_syncing = false;
}

// Grid to query: a row chosen by key or mouse becomes the query's record. Nothing is sent when the
// query is already there, as after a change of column only.
void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (m_syncing || !current.isValid())
        return;
    db::Query *q = query();
    if (!q || !q->isActive() || current.row() == q->recNo())
        return;
    // Moving the query signals its new row, which would call followQueryRow while Qt is still
    // changing the current cell. The move runs in guarded because Qt calls this method and no
    // exception may pass through it.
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
    // The last row is the result's, not the last of the rows read so far.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    // The keypad flag was removed above, so Ctrl+End on the numeric pad counts too.
    if ((e->key() == Qt::Key_End || e->key() == Qt::Key_PageDown) && mods == Qt::ControlModifier) {
        goToLastRow();
        e->accept();
        return;
    }
    QTableView::keyPressEvent(e);
}

// Makes the last record current, reading the whole result first. If that reading fails, the last
// row that did arrive is taken.
void DBGrid::goToLastRow()
{
    m_model->fetchAll();
    const int last = m_model->rowCount() - 1;
    if (last < 0)
        return;
    int column = currentIndex().isValid() ? currentIndex().column() : m_selectedColumn;
    // A hidden column cannot usefully hold the current cell, so the first visible one replaces it.
    // With columns 0 and 1 hidden, the search ends at 2.
    for (int c = 0; isColumnHidden(column) && c < m_model->columnCount(); ++c)
        column = c;
    setCurrentIndex(m_model->index(last, qMax(0, column)));
    scrollTo(currentIndex());
}

// Moves only the view; the current row and the query's record stay where they are.
void DBGrid::scrollToLastRow()
{
    if (!m_model->canFetchMore({}))
        return;
    m_model->fetchAll();
    // Qt may put off the layout after an insert. Doing it now makes the bar's maximum include the
    // new rows before it is used.
    updateGeometries();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void DBGrid::verticalScrollbarValueChanged(int value)
{
    // The scroll box dragged to the end of the rows read so far: the end is
    // the result's end.
    QScrollBar *bar = verticalScrollBar();
    // The exchange stands on the left so that it runs on every change. The request to go to the
    // end is thus used once and cannot affect a later scroll.
    const bool toEnd = std::exchange(m_toEnd, false) || bar->isSliderDown();
    if (toEnd && value == bar->maximum() && m_model->canFetchMore({})) {
        scrollToLastRow();
        return;
    }
    QTableView::verticalScrollbarValueChanged(value);
}

// Changes the indicator only, and expects rows that are in this order already. An empty field name
// means no order.
void DBGrid::setSortField(const QString &field, Qt::SortOrder order)
{
    m_sortField = field;
    m_sortOrder = order;
    applySortIndicator();
}

void DBGrid::applySortIndicator()
{
    // setSortIndicator emits sortIndicatorChanged, which is connected to this method; the flag
    // ends that circle.
    if (m_applyingSort)
        return;
    m_applyingSort = true;
    QHeaderView *header = horizontalHeader();
    // The column is looked up by name each time, since its position can change with the result. A
    // field the result lacks gives -1, and no indicator is shown.
    const int column = m_sortField.isEmpty() ? -1 : columnOfField(m_sortField);
    header->setSortIndicatorShown(column >= 0);
    // Column -1 clears the indicator.
    header->setSortIndicator(column, m_sortOrder);
    m_applyingSort = false;
}

void DBGrid::setEmptyTextShown(bool on)
{
    m_emptyText = on;
    viewport()->update();
}

// Only an open query without records counts. A closed query, or none, leaves the grid blank
// without the text.
bool DBGrid::showsEmptyText() const
{
    const db::Query *q = query();
    return m_emptyText && q && q->isActive() && q->isEmpty();
}

QString DBGrid::emptyText() const
{
    return showsEmptyText() ? userMessage(QStringLiteral("No records found")) : QString();
}

// The text is drawn after the table so that it lies on top. With margins of 8 pixels on each side,
// a viewport 200 wide leaves 184 for it, and a longer text is cut with dots.
void DBGrid::paintEvent(QPaintEvent *e)
{
    QTableView::paintEvent(e);
    if (!showsEmptyText())
        return;
    QPainter p(viewport());
    const QRect area = viewport()->rect().adjusted(8, 8, -8, -8);
    const QString text = fontMetrics().elidedText(emptyText(), Qt::ElideRight, area.width());
    p.setPen(palette().color(QPalette::PlaceholderText));
    p.drawText(area, Qt::AlignHCenter | Qt::AlignTop, text);
}

DBLookupComboBox::DBLookupComboBox(QWidget *parent)
    : QComboBox(parent)
{
    followFontHeight(this);
    setEditable(false);
    // Qt emits activated for a choice by the user, not for setCurrentIndex, so setting the index
    // in code does not come back here. OnCloseUp follows the OnChange that choose may fire, and
    // only if guarded returns true.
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
        // Closing refills as well, which empties the list, as its entries belong to the closed
        // result.
        m_c2 = connect(ds->dataSet(), &db::Query::closed, this, &DBLookupComboBox::refill);
    }
    refill();
}

void DBLookupComboBox::refill()
{
    // Runs from the query's open/close signals: errors go to the handler.
    guarded(this, [this] { fill(); });
}

// Builds items and m_keys side by side, so that item i, m_keys[i] and query record i are the same
// row. choose and setKeyValue depend on this, so no row may be skipped or sorted here.
void DBLookupComboBox::fill()
{
    m_filling = true;
    clear();
    m_keys.clear();
    db::Query *q = m_source ? m_source->dataSet() : nullptr;
    if (q && q->isActive() && !m_keyField.isEmpty()) {
        const auto key = q->findField(m_keyField);
        // Without a list field the key itself is shown.
        const auto shown = q->findField(m_listField.isEmpty() ? m_keyField : m_listField);
        if (key && shown) {
            // The list must hold every record, or a key further down could not be found.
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
    // Row -1 shows no choice. The key is then dropped too, without OnChange, so that it matches
    // what is shown.
    setCurrentIndex(row);
    if (row < 0)
        m_key = QVariant();
    m_filling = false;
}

// Selects the entry with this key, as if the user had chosen it but without OnCloseUp. With keys
// 10, 20 and 30, the text "20" finds row 1. A null or unknown key clears the choice, and OnChange
// fires only if a key was set before.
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

// The common path of user and code. A row outside the list is ignored, which covers the -1 of an
// empty choice.
void DBLookupComboBox::choose(int row)
{
    if (row < 0 || row >= m_keys.size())
        return;
    m_filling = true;
    setCurrentIndex(row);
    m_filling = false;
    // Must be worked out before m_key is replaced in the next step.
    const bool changed = !sameValue(m_key, m_keys[row]);
    m_key = m_keys[row];
    // The query moves before OnChange fires, so a handler already finds the chosen record current.
    // It moves even if the key is the same as before.
    if (db::Query *q = m_source ? m_source->dataSet() : nullptr; q && q->isActive())
        q->setRecNo(row);
    if (changed)
        fireEvent(this, "OnChange");
}

// Each class is registered with its factory, base class and events, followed by its properties.
// The grid and the combo box build on "Control", which supplies the shared visual properties; the
// other three have no base.
void registerDataControlClasses(ComponentRegistry &r)
{
    const QString Q = QStringLiteral("Query");
    r.registerClass(Q,
                    [](const QJsonObject &, QObject *owner) -> QObject * {
                        auto *q = new db::Query(owner);
                        // Passes the query's own hook on as the component event of the definition.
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
    // As with a query's "Active", "Connected" in a definition does not open the connection.
    ignoreProperties(r, DB, { "LoginPrompt", "Connected", "KeepConnection", "TransIsolation" });

    const QString DS = QStringLiteral("DataSource");
    r.registerClass(DS, objectFactory<DataSource>(), {}, { "OnDataChange" });
    r.registerProperty(DS, QStringLiteral("DataSet"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           reference<db::Query>(o, v, ctx, [](QObject *ds, db::Query *q) {
                               static_cast<DataSource *>(ds)->setDataSet(q);
                           });
                       });
    // Accepted so that definitions carrying it load, but it changes nothing.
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
                // An entry without "Visible" leaves its column as it is. Since setFieldVisible
                // stores names, the entries may be read before the query has any fields.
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
                // The JSON values keep their types, and sameValue later bridges the differences: a
                // ValueChecked of 1 also matches a field holding the text "1". A value left out
                // becomes null and so matches null fields.
                g->addCheckColumn(col.value(QLatin1String("FieldName")).toString(),
                                  col.value(QLatin1String("ValueChecked")).toVariant(),
                                  col.value(QLatin1String("ValueUnchecked")).toVariant());
            }
        });
    r.registerProperty(G, QStringLiteral("TitleFont"),
                       [](QObject *o, const QJsonValue &v, LoadContext &ctx) {
                           // The title font belongs to the header widget alone; the cells keep the
                           // grid's own font.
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
