#pragma once

// Stored form definitions
// =======================
//
// Every form (and data module) is described by one JSON file compiled in as a
// Qt resource under :/forms/<ClassName>.json. Code adds behaviour only.
//
//   {
//     "class": "TF_Print_Form5",        C++ class of the form (used in messages)
//     "name": "F_Print_Form5",          component name of the form
//     "inherits": "TF_Global_Form5",    optional: base definition (:/forms/<it>.json),
//                                       resolved recursively
//     "properties": { "Caption": "Relatorio", "ClientWidth": 481, "ClientHeight": 199,
//                     "KeyPreview": true },
//     "events": { "OnCreate": "FormCreate", "OnShow": "FormShow",
//                 "OnKeyPress": "FormKeyPress" },
//     "components": [ <component>, ... ]
//   }
//
// A component:
//
//   { "class": "SpeedButton", "name": "B_Visualiza",
//     "parent": "ToolBar1",             optional: container by name (default: the
//                                       enclosing "components" list's owner)
//     "properties": { "Caption": "&Visualiza", "Hint": "Exibir o relatório em vídeo",
//                     "Left": 0, "Width": 65 },
//     "events": { "OnClick": "B_VisualizaClick" },
//     "components": [ ... ] }           children (containers: Panel, ToolBar, GroupBox,
//                                       RadioGroup, PopupMenu for its MenuItems)
//
// Inheritance: a derived definition lists only what it adds or changes. An
// entry whose name exists in the base and that has no "class" (or the same
// class) changes that component: its properties and events are set over the
// base ones (an event set to "" or null unbinds it) and its children are
// added. Entries with new names are added (use "parent" to put them into an
// inherited container). Root "properties" and "events" merge the same way.
// The derived form's C++ class decides which slot a name binds to, so a
// derived slot of the same name replaces the base one.
//
// Events bind to slots of the form by name; the slot's signature depends on
// the event (see Events.h): void B_SairClick(QObject *sender), void
// EdtRecepcaoKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift),
// void FormKeyPress(QObject *sender, QChar &key), void
// DBGrid1TitleClick(QObject *sender, int column), void FormClose(QObject *sender,
// int &action). Declare them as public slots.
//
// Property values: strings, numbers, booleans; lists as JSON arrays (Items,
// Lines, SQL, Values); references to other components by name (DataSet,
// DataSource, ListSource, PopupMenu, FocusControl, ActiveControl); colours
// as "#rrggbb" or names ("clWhite", "clNavy", "clBtnFace", "white");
// fonts as {"Name": "MS Sans Serif", "Size": 8, "Bold": true, "Color": "clNavy"};
// Align as "alTop", "alBottom", "alLeft", "alRight", "alClient", "alNone";
// shortcuts as text ("Esc", "Enter", "F3", "Ctrl+L").
// Common properties of every visual component: Left, Top, Width, Height,
// Align, Visible, Enabled, Hint, ShowHint, TabOrder, TabStop, Color, Font,
// ParentFont, ParentColor, PopupMenu, Tag, Cursor; accepted and ignored:
// Ctl3D, ParentCtl3D, ParentShowHint, DragCursor, DragKind, DragMode.
// Class names and their own properties and events: see Builtins.h.
//
// Non-visual components:
//   { "class": "Query", "name": "Q_Empresa",
//     "properties": { "DatabaseName": "Data_Base", "SQL": ["select ...", "from ..."] } }
//   { "class": "DataSource", "name": "DS_Empresa", "properties": { "DataSet": "Q_Empresa" } }
//   { "class": "Translation", "name": "siLang_F_Print_Form5",
//     "languages": ["Portuguese", "Spanish", "English"],
//     "captions": { "F_Print_Form5": ["Relatorio", "Reporte", "Report"],
//                   "B_Visualiza": ["&Visualiza", "&Ver", "&View"] },
//     "hints":    { "B_Visualiza": ["Exibir o relatório em vídeo", "...", "..."] },
//     "strings":  { "Warning": ["Warning", "Advertencia", "Warning"] } }
//   Report classes are registered by the report layer (registerComponentFactory).
//
// Errors: an unknown class, property, event, handler or referenced component
// raises FormDefinitionError, whose message names the form and the component:
//   Form "TF_X" (F_X), component "B_Y": unknown property "Foo" of class "SpeedButton"

#include "korva_export.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <stdexcept>

namespace korva::ui {

class Form;

class KORVA_EXPORT FormDefinitionError : public std::runtime_error
{
public:
    explicit FormDefinitionError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// What a property setter or factory can reach while a definition loads.
class KORVA_EXPORT LoadContext
{
public:
    LoadContext(QObject *root, const QString &formLabel);

    QObject *root() const { return m_root; }
    QString formLabel() const { return m_formLabel; }
    QString componentName() const { return m_component; }
    void setComponentName(const QString &n) { m_component = n; }

    // A component by name (case-insensitive; the root by its own name).
    QObject *find(const QString &name) const;
    // As find, but throws FormDefinitionError naming the missing component.
    QObject *require(const QString &name) const;
    // Runs after every component exists, before events bind (references).
    void defer(std::function<void()> fn);
    void runDeferred();

    // Throws FormDefinitionError with form and component in the message.
    [[noreturn]] void fail(const QString &message) const;

private:
    QObject *m_root;
    QString m_formLabel;
    QString m_component;
    QList<std::pair<QString, std::function<void()>>> m_deferred;
};

class KORVA_EXPORT FormLoader
{
public:
    // A definition by resource/file path, or by class name (:/forms/<name>.json).
    static QJsonObject readDefinition(const QString &pathOrClassName);
    // Resolves "inherits" into one merged definition.
    static QJsonObject resolve(const QJsonObject &definition);

    // Creates the components of a (resolved or not) definition under root,
    // sets their properties, binds their events to root's slots by name.
    // Root is a Form or any QObject (a data module). Does not run OnCreate.
    static void load(QObject *root, const QJsonObject &definition);
    static void load(QObject *root, const QString &pathOrClassName);
};

// A component of root by name, ignoring letter case (root itself when its
// name matches); null if none.
KORVA_EXPORT QObject *findComponent(const QObject *root, const QString &name);
// All components created from definitions under root, in creation order.
KORVA_EXPORT QList<QObject *> components(const QObject *root);

} // namespace korva::ui
