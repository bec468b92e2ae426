#pragma once

// Captions and pictures. Class names used in definitions and their own
// properties:
//
//   Label        Caption, Alignment, WordWrap, Transparent, AutoSize (default true: the
//                box follows the text), FocusControl, Layout (default "tlTop"),
//                ShowAccelChar (default true: "&" marks the accelerator; false shows
//                the caption as it is, for data such as a name with "&")
//   Image        Picture (resource path), Stretch, Center, Proportional

#include "korva_export.h"

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QString>

namespace korva::ui {

class ComponentRegistry;

// A caption. With AutoSize (the default) the box follows the text whenever
// the caption or the font changes: it grows to the right (right-aligned
// text keeps its right edge), a word-wrapped label keeps its width and
// grows down. It grows no further than the space its container gives it:
// up to the nearest control beside it on its growing side, or the
// container's edge. A caption longer than that wraps at its words onto
// further lines in the same columns, downwards as far as the space below
// is free (a caption that fits keeps its single line and height). What
// still does not fit is cut with an ellipsis on the last line, and the
// whole caption becomes the label's tooltip. The text sits at the top
// unless Layout says otherwise.
class KORVA_EXPORT Label : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(bool AutoSize READ autoSize WRITE setAutoSize)
public:
    explicit Label(QWidget *parent = nullptr);
    // The caption as set ("&" markers kept); the label shows it without them
    // unless ShowAccelChar is off.
    QString caption() const { return m_caption; }
    void setCaption(const QString &c);
    bool showAccelChar() const { return m_showAccelChar; }
    void setShowAccelChar(bool on);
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
    // True while the caption is shown cut (see above).
    bool isElided() const { return m_elided; }
    // The widest box the label may take from its left edge (right edge when
    // right-aligned) without reaching a neighbour or leaving its container.
    int availableWidth() const;
    // The tallest box the label may take from its top edge, writing in the
    // columns from..to of its container, without reaching a control below
    // or leaving the container.
    int availableHeight(int from, int to) const;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    QString shownCaption() const;
    void setShownText(const QString &shown, bool elided);
    void watchParent();
    // The caption wrapped at its words into lines of the given text width,
    // as many as the given text height holds, the last one elided when the
    // rest does not fit (*cut then true).
    QString fitCaption(const QString &whole, int width, int height, bool *cut) const;
    QString m_caption;
    QString m_ownToolTip; // the tooltip set before the caption was cut
    QPointer<QObject> m_watched;
    bool m_elided = false;
    bool m_adjusting = false;
    bool m_settingTip = false;
    bool m_autoSize = true;
    bool m_showAccelChar = true;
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
