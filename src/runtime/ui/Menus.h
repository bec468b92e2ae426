#pragma once

// Pop-up menus. Class names used in definitions and their own properties
// and events:
//
//   PopupMenu    (children: MenuItem); OnPopup
//   MenuItem     Caption ("-" is a separator), ShortCut, Enabled, Visible, Checked; OnClick

#include "korva_export.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class QAction;
class QMenu;
class QPoint;

namespace korva::ui {

class ComponentRegistry;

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

// Registers the classes above (the built-in set does it once).
void registerMenuClasses(ComponentRegistry &r);

} // namespace korva::ui
