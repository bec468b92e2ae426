#pragma once

// Buttons and choices. Class names used in definitions and their own
// properties and events:
//
//   SpeedButton  Caption, Glyph (resource path), Flat, Layout, NumGlyphs, Down;
//                OnClick. Never takes the focus, never a default button.
//   Button       Caption, ModalResult, Cancel; OnClick. Never a default button.
//   CheckBox     Caption, Checked; OnClick
//   RadioButton  Caption, Checked; OnClick
//   RadioGroup   Caption, Items (texts, or {"Caption", "Value"} objects), Values,
//                ItemIndex, Columns; OnClick, OnChange

#include "korva_export.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QList>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QVariant>

namespace korva::ui {

class ComponentRegistry;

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

private:
    int m_modalResult = 0;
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

// Registers the classes above (the built-in set does it once).
void registerButtonClasses(ComponentRegistry &r);

} // namespace korva::ui
