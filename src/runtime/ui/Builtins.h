#pragma once

// The component set that stored definitions build forms from (see
// FormLoader.h). Each family header lists its classes with their own
// properties and events:
//
//   Control.h       Control: what every visual component has
//   Form.h          Form, DataModule
//   Containers.h    Panel, Bevel, ToolBar, ToolSeparator, GroupBox
//   Buttons.h       SpeedButton, Button, CheckBox, RadioButton, RadioGroup
//   Editors.h       Edit, Memo, ComboBox, DateEdit
//   Display.h       Label, Image
//   DataControls.h  Query, Database, DataSource, DBGrid, DBLookupComboBox
//   Menus.h         PopupMenu, MenuItem
//   Dialogs.h       PrintDialog, SaveDialog
//   Language.h      LanguageDispatcher (ActiveLanguage; code makes it the main one
//                   with setMain), Translation (see FormLoader.h)

namespace korva::ui {

class ComponentRegistry;

// Registers every family's classes; the registry does it on first use.
void registerBuiltinComponents(ComponentRegistry &r);

} // namespace korva::ui
