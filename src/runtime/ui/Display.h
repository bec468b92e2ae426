#pragma once

// Captions and pictures. Class names used in definitions and their own
// properties:
//
//   Label        Caption, Alignment, WordWrap, Transparent, AutoSize (default true: the
//                box follows the text), FocusControl, Layout (default "tlTop")
//   Image        Picture (resource path), Stretch, Center, Proportional

#include "korva_export.h"

#include <QLabel>
#include <QPixmap>
#include <QString>

namespace korva::ui {

class ComponentRegistry;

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

// Registers the classes above (the built-in set does it once).
void registerDisplayClasses(ComponentRegistry &r);

} // namespace korva::ui
