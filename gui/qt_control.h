#pragma once

#include <QWidget>

#include "gui/win.h"

namespace vostrel {

// Over Qt, a window element's control is a QWidget.
inline QWidget* Widget(ControlHandle control) noexcept { return reinterpret_cast<QWidget*>(control); }
inline ControlHandle Handle(QWidget* widget) noexcept { return reinterpret_cast<ControlHandle>(widget); }
inline QWidget* Widget(const Win& element) noexcept { return Widget(element.Control()); }

// The Qt backend's side of a window element's control.
struct ControlBackend {
  // Makes control the element's own, hooked as the control of a kind is:
  // for an element whose control is a widget of no kind of its own (a plain
  // container). Called once, in place of MakeControl.
  static void Adopt(Win& element, QWidget* control);
};

}  // namespace vostrel

namespace vostrel {

class Edit;
class Grapher;
class MainForm;
class Panel;

// The Qt control of an element's kind, made in parent (null for a window).
QWidget* NewWidget(ControlKind kind, Win& element, QWidget* parent);
// The kinds whose controls are made in their own files.
QWidget* NewEditWidget(Edit& edit, QWidget* parent);
QWidget* NewPanelWidget(Panel& panel, QWidget* parent);
QWidget* NewPlotWidget(Grapher& plot, QWidget* parent);
QWidget* NewWindowWidget(MainForm& form);

}  // namespace vostrel
