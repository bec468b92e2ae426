#pragma once

// The component set that stored definitions build forms from. Class names
// used in definitions (see FormLoader.h) and their own properties/events:
//
//   Panel        Caption, BevelOuter ("bvNone"/"bvRaised"/"bvLowered"), Alignment
//   Bevel        Shape ("bsBottomLine", "bsTopLine", "bsBox", "bsFrame", ...), Style
//   ToolBar      ButtonWidth, ButtonHeight, Flat, Wrapable, Transparent, ShowCaptions
//                (lays its buttons out left to right in the order of their Left)
//   SpeedButton  Caption, Glyph (resource path), Flat, Layout, NumGlyphs, Down;
//                OnClick. Never takes the focus, never a default button.
//   ToolSeparator  Width (a divider in a tool bar)
//   Button       Caption, ModalResult, Cancel; OnClick. Never a default button.
//   Label        Caption, Alignment, WordWrap, Transparent, AutoSize (default true: the
//                box follows the text), FocusControl, Layout (default "tlTop")
//   Edit         Text, MaxLength, ReadOnly, CharCase, PasswordChar, AutoSelect; OnChange
//   Memo         Lines, ReadOnly, WordWrap, ScrollBars, WantReturns; OnChange
//   ComboBox     Style ("csDropDown" free text / "csDropDownList" list only), Items,
//                ItemIndex, Text, DropDownCount; OnChange, OnSelect
//   CheckBox     Caption, Checked; OnClick
//   RadioButton  Caption, Checked; OnClick
//   GroupBox     Caption
//   RadioGroup   Caption, Items (texts, or {"Caption", "Value"} objects), Values,
//                ItemIndex, Columns; OnClick, OnChange
//   DateEdit     Date ("dd/mm/yyyy" text or day count); OnChange. Masked input, a
//                drop-down calendar (button, Alt+Down, F4).
//   DataSource   DataSet (a Query)
//   DBGrid       DataSource, ReadOnly, Columns ([{"FieldName","Title","Width",
//                "Visible"}] optional), CheckColumns ([{"FieldName","ValueChecked",
//                "ValueUnchecked"}]); OnTitleClick (column), OnDblClick, OnCellClick
//   DBLookupComboBox  ListSource, KeyField, ListField; OnChange, OnCloseUp
//   PopupMenu    (children: MenuItem); OnPopup
//   MenuItem     Caption ("-" is a separator), ShortCut, Enabled, Visible, Checked; OnClick
//   Image        Picture (resource path), Stretch, Center, Proportional
//   PrintDialog  Options (["poPageNums", ...]), MinPage, MaxPage
//   SaveDialog   FileName, Filter, DefaultExt, Title, InitialDir, FilterIndex
//   Query        DatabaseName, SQL (array of lines); AfterOpen
//   Database     DatabaseName, DriverName, SessionName, Params (NAME=VALUE lines); AfterConnect
//   LanguageDispatcher  (ActiveLanguage); code makes it the main one with setMain
//   Translation  see FormLoader.h
// Every visual component also has OnEnter, OnExit, OnKeyDown, OnKeyPress,
// OnKeyUp, OnClick and OnDblClick.

#include "Events.h"
#include "korva_export.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVariant>
#include <functional>
#include <memory>

#include "db/Query.h"

class QMenu;
class QPrinter;

namespace korva::ui {

class PopupMenu;

// VCL-style alignment of a child inside its container.
enum class Align { None, Top, Bottom, Left, Right, Client };
KORVA_EXPORT void setAlign(QWidget *w, Align a);
KORVA_EXPORT Align alignOf(const QWidget *w);
// Places the aligned children of a container (top, bottom, left, right,
// then client), in creation order. Containers call it on resize.
KORVA_EXPORT void realignChildren(QWidget *container);

// The pop-up menu of a control (opened by the context menu; its item
// shortcuts work while the control or one of its children has the focus).
KORVA_EXPORT void setPopupMenu(QWidget *control, PopupMenu *menu);
KORVA_EXPORT PopupMenu *popupMenuOf(const QWidget *control);

// Text with a single "&" accelerator marker removed ("&&" stays "&").
KORVA_EXPORT QString stripAccelerator(const QString &caption);

// The one font rule of the screens: the stored definitions were laid out in
// pixels for the Windows screen faces ("MS Sans Serif" and its siblings).
// Those faces become Liberation Sans, which has Arial's metrics and so the
// widths the layouts were drawn for, at the design's point size. Other
// faces are kept. Every font a definition sets goes through here.
KORVA_EXPORT void setDesignFamily(QFont &font, const QString &family);

class KORVA_EXPORT Panel : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
public:
    explicit Panel(QWidget *parent = nullptr);
    QString caption() const { return m_caption; }
    void setCaption(const QString &c);
    void setBevel(const QString &bevelOuter);

protected:
    void resizeEvent(QResizeEvent *e) override;
    void childEvent(QChildEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    QString m_caption;
};

class KORVA_EXPORT Bevel : public QFrame
{
    Q_OBJECT
public:
    explicit Bevel(QWidget *parent = nullptr);
    void setShape(const QString &shape);
    QString shape() const { return m_shape; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString m_shape = QStringLiteral("bsBox");
};

class KORVA_EXPORT ToolBar : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(int ButtonWidth READ buttonWidth WRITE setButtonWidth)
    Q_PROPERTY(int ButtonHeight READ buttonHeight WRITE setButtonHeight)
public:
    explicit ToolBar(QWidget *parent = nullptr);
    int buttonWidth() const { return m_buttonWidth; }
    void setButtonWidth(int w);
    int buttonHeight() const { return m_buttonHeight; }
    void setButtonHeight(int h);
    // Lays the visible children out left to right (by Left, then creation).
    void relayout();

protected:
    bool event(QEvent *e) override;
    void childEvent(QChildEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    int m_buttonWidth = 23;
    int m_buttonHeight = 22;
    bool m_laying = false;
};

// Flat button with a glyph above its caption. Click handler: OnClick.
class KORVA_EXPORT SpeedButton : public QToolButton
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
public:
    explicit SpeedButton(QWidget *parent = nullptr);
    QString caption() const { return m_caption; }
    void setCaption(const QString &c);
    void setGlyph(const QString &path);
    // A click as if by the user (runs OnClick through the wrapper) when enabled.
    void performClick();
    // Left as set by the definition (the tool bar orders by it).
    int designLeft() const { return m_left; }
    void setDesignLeft(int l) { m_left = l; }

private:
    QString m_caption;
    int m_left = 0;
};

class KORVA_EXPORT ToolSeparator : public QFrame
{
    Q_OBJECT
public:
    explicit ToolSeparator(QWidget *parent = nullptr);
};

class KORVA_EXPORT Button : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(int ModalResult READ modalResult WRITE setModalResult)
public:
    explicit Button(QWidget *parent = nullptr);
    QString caption() const { return text(); }
    void setCaption(const QString &c) { setText(c); }
    int modalResult() const { return m_modalResult; }
    void setModalResult(int r) { m_modalResult = r; }
    void performClick();

private:
    int m_modalResult = 0;
};

// A caption. With AutoSize (the default) the box follows the text whenever
// the caption or the font changes: it grows to the right (right-aligned
// text keeps its right edge), a word-wrapped label keeps its width and
// grows down. The text sits at the top unless Layout says otherwise.
class KORVA_EXPORT Label : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(bool AutoSize READ autoSize WRITE setAutoSize)
public:
    explicit Label(QWidget *parent = nullptr);
    // The caption as set ("&" markers kept); the label shows it without them.
    QString caption() const { return m_caption; }
    void setCaption(const QString &c);
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool on);
    // "taLeftJustify", "taCenter", "taRightJustify"
    void setAlignmentName(const QString &a);
    // "tlTop", "tlCenter", "tlBottom"
    void setLayoutName(const QString &l);
    void setWordWrapping(bool on);
    // Fits the box to the text (with AutoSize; the loader calls it once a
    // definition's geometry is set, as the design sizes were only a guess).
    void adjustBounds();

protected:
    bool event(QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    QString m_caption;
    bool m_autoSize = true;
    Qt::Alignment m_horizontal = Qt::AlignLeft;
    Qt::Alignment m_vertical = Qt::AlignTop;
};

class KORVA_EXPORT Edit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ text WRITE setText)
public:
    explicit Edit(QWidget *parent = nullptr);
    void setCharCase(const QString &charCase); // "ecNormal", "ecUpperCase", "ecLowerCase"

private:
    int m_case = 0;
};

class KORVA_EXPORT Memo : public QPlainTextEdit
{
    Q_OBJECT
    Q_PROPERTY(QStringList Lines READ lines WRITE setLines)
public:
    explicit Memo(QWidget *parent = nullptr);
    QStringList lines() const;
    void setLines(const QStringList &l);
    QString text() const { return toPlainText(); }
    void setText(const QString &t) { setPlainText(t); }
};

class KORVA_EXPORT ComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(int ItemIndex READ currentIndex WRITE setCurrentIndex)
    Q_PROPERTY(QStringList Items READ items WRITE setItems)
    Q_PROPERTY(QString Text READ text WRITE setText)
public:
    explicit ComboBox(QWidget *parent = nullptr);
    // "csDropDownList": choose from the list only; "csDropDown": free text too.
    void setStyleName(const QString &style);
    QStringList items() const;
    void setItems(const QStringList &items);
    QString text() const { return currentText(); }
    void setText(const QString &t);
};

class KORVA_EXPORT CheckBox : public QCheckBox
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
public:
    explicit CheckBox(QWidget *parent = nullptr);
};

class KORVA_EXPORT RadioButton : public QRadioButton
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
public:
    explicit RadioButton(QWidget *parent = nullptr);
};

class KORVA_EXPORT GroupBox : public QGroupBox
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ title WRITE setTitle)
public:
    explicit GroupBox(QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *e) override;
};

// Radio buttons with a value per item. OnClick/OnChange when the index changes.
// The group is one Tab stop: Tab enters at the chosen item (the first when
// none is chosen), the arrow keys move to the next or previous item and
// choose it. Rows share the height of the box, each item centred in its
// row; Alignment "taCenter" also centres the column of items across.
class KORVA_EXPORT RadioGroup : public QGroupBox
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ title WRITE setTitle)
    Q_PROPERTY(int ItemIndex READ itemIndex WRITE setItemIndex)
    Q_PROPERTY(QStringList Items READ items WRITE setItems)
    Q_PROPERTY(int Columns READ columns WRITE setColumns)
public:
    explicit RadioGroup(QWidget *parent = nullptr);
    QStringList items() const { return m_captions; }
    void setItems(const QStringList &captions);
    void setItemValues(const QVariantList &values);
    void addItem(const QString &caption, const QVariant &value = {});
    int count() const { return int(m_captions.size()); }
    QVariant itemValue(int index) const;
    // The value of the chosen item (null when none is chosen).
    QVariant value() const { return itemValue(m_index); }
    int itemIndex() const { return m_index; }
    void setItemIndex(int index); // -1 for none
    int columns() const { return m_columns; }
    void setColumns(int c);
    QRadioButton *button(int index) const;
    void setAlignmentName(const QString &a);

signals:
    void itemIndexChanged(int index);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void rebuild();
    void placeItems();
    void updateTabStop();
    void chooseByKey(int index);
    QStringList m_captions;
    QVariantList m_values;
    QList<QRadioButton *> m_buttons;
    int m_index = -1;
    int m_columns = 1;
    Qt::Alignment m_itemAlign = Qt::AlignLeft;
};

// Date editor: dd/mm/yyyy with masked input. An empty or impossible date is
// invalid: date() is null and validateEdit() returns false. A button at the
// right, Alt+Down and F4 drop a calendar down; choosing a day there sets it.
// Entered by a click, the whole text is selected. Left with a text that is
// no date (31/02/2026, a partial date), the editor is marked invalid until
// the text is a date again or empty.
class KORVA_EXPORT DateEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr);
    ~DateEdit() override;
    QDate date() const; // null when the text is not a valid date
    void setDate(const QDate &d); // a null date clears the editor
    double dateValue() const; // day count; 0 when invalid
    void setDateValue(double dayCount);
    bool isEmpty() const;
    // Checks the content; false for an empty, partial or impossible date.
    bool validateEdit() const;
    static QString displayFormat() { return QStringLiteral("dd/MM/yyyy"); }

    // The drop-down calendar; null while it is closed.
    void showCalendar();
    QWidget *calendarPopup() const;
    void closeCalendar();
    bool isMarkedInvalid() const { return m_marked; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    void setMarked(bool on);
    QAction *m_button = nullptr;
    QPointer<QWidget> m_popup;
    bool m_selectOnRelease = false;
    bool m_marked = false;
};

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
// (canFetchMore/fetchMore); the model follows open/close of the query.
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

private:
    void reset();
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
    CellStyleFn m_style;
};

// Data-aware grid over a data source's query. The grid's current row is the
// query's current row. Columns follow the fields each time the query opens.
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
    bool isFieldVisible(const QString &field) const;

    // The selected column (model index), as Enter-as-Tab moves it.
    int selectedIndex() const;
    void setSelectedIndex(int column);

    void addCheckColumn(const QString &field, const QVariant &checked, const QVariant &unchecked);
    void setCellStyle(QueryModel::CellStyleFn fn);
    void setReadOnly(bool on);

    // Title click as if by the user (runs OnTitleClick through the wrapper).
    void clickTitle(int column);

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

private:
    void bind();
    void applyHidden();
    void followQueryRow(int row);
    QPointer<DataSource> m_source;
    QueryModel *m_model;
    QStringList m_hidden; // lower-case field names
    int m_selectedColumn = 0;
    bool m_autoSizeColumns = true;
    QMetaObject::Connection m_c1, m_c2, m_c3, m_c4;
    bool m_syncing = false;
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

class KORVA_EXPORT MenuItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(bool Visible READ isVisible WRITE setVisible)
public:
    explicit MenuItem(QObject *parent = nullptr);
    QString caption() const { return m_caption; }
    void setCaption(const QString &c);
    QKeySequence shortCut() const { return m_shortcut; }
    void setShortCut(const QKeySequence &k);
    void setShortCut(const QString &text); // "Esc", "Enter", "F3", "Ctrl+L"
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool e);
    bool isVisible() const { return m_visible; }
    void setVisible(bool v);
    bool isSeparator() const { return m_caption == QLatin1String("-"); }
    QAction *action() const { return m_action; }
    // Runs OnClick through the wrapper (if enabled).
    void click();

private:
    QString m_caption;
    QKeySequence m_shortcut;
    bool m_enabled = true;
    bool m_visible = true;
    QAction *m_action;
};

class KORVA_EXPORT PopupMenu : public QObject
{
    Q_OBJECT
public:
    explicit PopupMenu(QObject *parent = nullptr);
    ~PopupMenu() override;
    QList<MenuItem *> items() const;
    // The enabled, visible item whose shortcut matches (null if none).
    MenuItem *itemForShortcut(const QKeySequence &k) const;
    // Shows the menu at a global position.
    void popup(const QPoint &globalPos);
    QMenu *menu();

private:
    std::unique_ptr<QMenu> m_menu;
};

class KORVA_EXPORT Image : public QLabel
{
    Q_OBJECT
public:
    explicit Image(QWidget *parent = nullptr);
    void setPicture(const QPixmap &p);
    void setPicturePath(const QString &path);
    QPixmap picture() const { return m_picture; }
    void setStretch(bool on);
    void setProportional(bool on);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void refresh();
    QPixmap m_picture;
    bool m_stretch = false;
    bool m_proportional = false;
};

// Print-setup dialog. In tests, a hook answers in place of the dialog.
class KORVA_EXPORT PrintDialog : public QObject
{
    Q_OBJECT
public:
    explicit PrintDialog(QObject *parent = nullptr);
    ~PrintDialog() override;
    QPrinter *printer();
    void setPageNumbersOption(bool on) { m_pageNums = on; }
    bool pageNumbersOption() const { return m_pageNums; }
    // Runs the dialog; true when the user confirmed.
    bool execute();
    using Hook = std::function<bool(QPrinter *printer)>;
    static void setTestHook(Hook h);

private:
    std::unique_ptr<QPrinter> m_printer;
    bool m_pageNums = false;
};

// File-save dialog. In tests, a hook returns the chosen path (empty: cancel).
class KORVA_EXPORT SaveDialog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString FileName READ fileName WRITE setFileName)
    Q_PROPERTY(QString Filter READ filter WRITE setFilter)
    Q_PROPERTY(QString DefaultExt READ defaultExt WRITE setDefaultExt)
    Q_PROPERTY(QString Title READ title WRITE setTitle)
    Q_PROPERTY(QString InitialDir READ initialDir WRITE setInitialDir)
    Q_PROPERTY(int FilterIndex READ filterIndex WRITE setFilterIndex)
public:
    explicit SaveDialog(QObject *parent = nullptr);
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &f) { m_fileName = f; }
    // VCL-style filter: "Excel (*.xlsx)|*.xlsx|PDF (*.pdf)|*.pdf"; Qt style also accepted.
    QString filter() const { return m_filter; }
    void setFilter(const QString &f) { m_filter = f; }
    QString defaultExt() const { return m_defaultExt; }
    void setDefaultExt(const QString &e) { m_defaultExt = e; }
    QString title() const { return m_title; }
    void setTitle(const QString &t) { m_title = t; }
    QString initialDir() const { return m_initialDir; }
    void setInitialDir(const QString &d) { m_initialDir = d; }
    int filterIndex() const { return m_filterIndex; } // 1-based
    void setFilterIndex(int i) { m_filterIndex = i; }

    // Runs the dialog; true with fileName() set when the user chose a file.
    // The default extension is added when the name has none.
    bool execute();
    using Hook = std::function<QString(const SaveDialog &dialog)>;
    static void setTestHook(Hook h);

private:
    QString m_fileName, m_filter, m_defaultExt, m_title, m_initialDir;
    int m_filterIndex = 1;
};

} // namespace korva::ui
