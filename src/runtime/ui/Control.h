#pragma once

// What every visual component shares: its place in its container, its
// pop-up menu, the accelerator marker of its caption and its font face.
//
// Definitions give every visual component (class "Control" and the classes
// based on it) Left, Top, Width, Height, Align ("alTop", "alClient", ...),
// Visible, Enabled, Hint, ShowHint, TabOrder, TabStop, Color, Font,
// PopupMenu, Tag and Cursor, and the events OnEnter, OnExit, OnKeyDown,
// OnKeyPress, OnKeyUp, OnClick and OnDblClick.

#include "korva_export.h"

#include <QString>

class QFont;
class QWidget;

namespace korva::ui {

class ComponentRegistry;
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

// Registers the base class "Control" (the built-in set does it once).
void registerControlClass(ComponentRegistry &r);

} // namespace korva::ui
