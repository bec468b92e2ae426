#pragma once

// Containers. Class names used in definitions and their own properties:
//
//   Panel        Caption, BevelOuter ("bvNone"/"bvRaised"/"bvLowered"), Alignment
//   Bevel        Shape ("bsBottomLine", "bsTopLine", "bsBox", "bsFrame", ...), Style
//   ToolBar      ButtonWidth, ButtonHeight, Flat, Wrapable, Transparent, ShowCaptions
//                (lays its buttons out left to right in the order of their Left)
//   ToolSeparator  Width (a divider in a tool bar)
//   GroupBox     Caption

#include "korva_export.h"

#include <QFrame>
#include <QGroupBox>
#include <QString>

namespace korva::ui {

class ComponentRegistry;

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

class KORVA_EXPORT ToolSeparator : public QFrame
{
    Q_OBJECT
public:
    explicit ToolSeparator(QWidget *parent = nullptr);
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

// Registers the classes above (the built-in set does it once).
void registerContainerClasses(ComponentRegistry &r);

} // namespace korva::ui
