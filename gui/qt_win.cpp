#include "gui/win.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QApplication>
#include <QList>
#include <QCursor>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QWidget>

#include "gui/codepage.h"
#include "gui/hint.h"
#include "gui/layout.h"
#include "gui/qt_colour.h"
#include "gui/qt_control.h"
#include "gui/qt_font.h"
#include "gui/qt_main_form.h"
#include "gui/panel.h"
#include "runtime/dispatch.h"

namespace vostrel {

namespace {

constexpr const char* kOwnerProperty = "vostrel.win";
constexpr const char* kTabPositionProperty = "vostrel.tabPosition";
constexpr const char* kFocusNavigationProperty = "vostrel.focusNavigation";

// Qt keys and the Windows virtual-key codes the program's key pins carry.
struct KeyPair {
  int Qt;
  std::int32_t Virtual;
};
constexpr std::array<KeyPair, 40> kKeys{{
    {Qt::Key_Backspace, 8},  {Qt::Key_Tab, 9},         {Qt::Key_Backtab, 9},    {Qt::Key_Return, KeyReturn},
    {Qt::Key_Enter, KeyReturn}, {Qt::Key_Shift, 16},   {Qt::Key_Control, 17},   {Qt::Key_Alt, 18},
    {Qt::Key_Pause, 19},     {Qt::Key_CapsLock, 20},   {Qt::Key_Escape, 27},    {Qt::Key_Space, 32},
    {Qt::Key_PageUp, 33},    {Qt::Key_PageDown, 34},   {Qt::Key_End, 35},       {Qt::Key_Home, 36},
    {Qt::Key_Left, 37},      {Qt::Key_Up, 38},         {Qt::Key_Right, 39},     {Qt::Key_Down, 40},
    {Qt::Key_Print, 44},     {Qt::Key_Insert, 45},     {Qt::Key_Delete, 46},    {Qt::Key_Meta, 91},
    {Qt::Key_Menu, 93},      {Qt::Key_NumLock, 144},   {Qt::Key_ScrollLock, 145}, {Qt::Key_Semicolon, 186},
    {Qt::Key_Equal, 187},    {Qt::Key_Comma, 188},     {Qt::Key_Minus, 189},    {Qt::Key_Period, 190},
    {Qt::Key_Slash, 191},    {Qt::Key_QuoteLeft, 192}, {Qt::Key_BracketLeft, 219}, {Qt::Key_Backslash, 220},
    {Qt::Key_BracketRight, 221}, {Qt::Key_Apostrophe, 222}, {Qt::Key_Plus, 187}, {Qt::Key_Colon, 186},
}};
// A key with no Windows counterpart still passes the key routine, with a
// code that is never 0 (0 means swallowed).
constexpr std::int32_t kUnmappedKey = 255;

std::int32_t VirtualKeyOf(int qtKey) {
  if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)) return qtKey;
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 112 + (qtKey - Qt::Key_F1);
  for (const KeyPair& pair : kKeys)
    if (pair.Qt == qtKey) return pair.Virtual;
  return kUnmappedKey;
}

int QtKeyOf(std::int32_t virtualKey, int fallback) {
  if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z')) return virtualKey;
  if (virtualKey >= 112 && virtualKey < 112 + 24) return Qt::Key_F1 + (virtualKey - 112);
  for (const KeyPair& pair : kKeys)
    if (pair.Virtual == virtualKey) return pair.Qt;
  return fallback;
}

// Windows system cursor identifiers.
Qt::CursorShape CursorShapeOf(std::int32_t id) {
  switch (id) {
    case 32513: return Qt::IBeamCursor;
    case 32514: return Qt::WaitCursor;
    case 32515: return Qt::CrossCursor;
    case 32516: return Qt::UpArrowCursor;
    case 32642: return Qt::SizeFDiagCursor;
    case 32643: return Qt::SizeBDiagCursor;
    case 32644: return Qt::SizeHorCursor;
    case 32645: return Qt::SizeVerCursor;
    case 32646: return Qt::SizeAllCursor;
    case 32648: return Qt::ForbiddenCursor;
    case 32649: return Qt::PointingHandCursor;
    case 32650: return Qt::BusyCursor;
    case 32651: return Qt::WhatsThisCursor;
    default: return Qt::ArrowCursor;
  }
}

std::uint32_t ButtonCode(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 3;
    default: return 0;
  }
}

// The Windows key-state word: 1 left, 2 right, 4 shift, 8 control, 16 middle.
std::int32_t KeyStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  std::int32_t state = 0;
  if (buttons & Qt::LeftButton) state |= 1;
  if (buttons & Qt::RightButton) state |= 2;
  if (modifiers & Qt::ShiftModifier) state |= 4;
  if (modifiers & Qt::ControlModifier) state |= 8;
  if (buttons & Qt::MiddleButton) state |= 16;
  return state;
}

std::int16_t Coordinate(qreal value) {
  const qreal clamped = value < -32768 ? -32768 : (value > 32767 ? 32767 : value);
  return static_cast<std::int16_t>(clamped);
}

MouseNote NoteOf(const QMouseEvent& event) {
  const QPointF at = event.position();
  return {ButtonCode(event.button()), KeyStateOf(event.buttons(), event.modifiers()), Coordinate(at.x()),
          Coordinate(at.y())};
}

MouseNote NoteOf(const QWheelEvent& event) {
  const QPointF at = event.position();
  const int delta = event.angleDelta().y();
  const std::int32_t wheel = static_cast<std::int16_t>(delta < -32768 ? -32768 : (delta > 32767 ? 32767 : delta));
  return {0, static_cast<std::int32_t>(static_cast<std::uint32_t>(wheel) << 16) |
                 KeyStateOf(event.buttons(), event.modifiers()),
          Coordinate(at.x()), Coordinate(at.y())};
}

bool NavigationKey(int qtKey) {
  return qtKey == Qt::Key_Up || qtKey == Qt::Key_Down || qtKey == Qt::Key_Left || qtKey == Qt::Key_Right ||
         qtKey == Qt::Key_PageUp || qtKey == Qt::Key_PageDown;
}

// Moves the focus to the next (or previous) visible, enabled tab stop of the
// window, as Tab does.
void MoveFocus(QWidget* window, QWidget* from, bool forward) {
  QWidget* candidate = from;
  for (int guard = 0; guard < 10000; ++guard) {
    candidate = forward ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
    if (candidate == from) return;
    if (candidate->window() == window && (candidate->focusPolicy() & Qt::TabFocus) && candidate->isVisible() &&
        candidate->isEnabled()) {
      candidate->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return;
    }
  }
}

// Enter that no control took presses the window's default button.
void PressDefaultButton(QWidget* window) {
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    if (button->isDefault() && button->isVisible() && button->isEnabled()) {
      button->click();
      return;
    }
  }
}

// The key event a Win is routing right now: it travels on through Qt (and
// possibly up to the parents) without being routed a second time.
const QEvent* g_routedKey = nullptr;

}  // namespace

// The control's message hook: an event filter in front of whatever handled
// the control's messages before. It also watches the parent control when
// the element is docked. It turns the control's messages into the
// element's notifications.
class Win::Hook final : public QObject {
 public:
  explicit Hook(Win& win) : win_(win) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == Widget(win_.control_)) {
      if (FilterMessage(*event)) return true;
      return Notify(*event);
    }
    if (watched == Widget(win_.parent_) && event->type() == QEvent::Resize && win_.Align != 0) win_.ApplyAlign();
    return false;
  }

 private:
  // Sees every message of the control first. True: handled, it goes no
  // further; false: it goes on to the previous handler.
  bool FilterMessage(QEvent& message);
  bool Notify(QEvent& message);
  bool DeliverKey(QKeyEvent& event);
  QString RouteCharacters(const QString& typed);
  bool VetoResize(QResizeEvent& message);

  Win& win_;
  bool vetoing_ = false;
};

std::uint32_t Win::ColorOfControl(ControlHandle control) {
  if (const Win* owner = OfControl(control)) return owner->Color;
  if (QWidget* widget = Widget(control)) return FromQColor(widget->palette().color(widget->backgroundRole()));
  return ColorBtnFace;
}

void Win::FreeControl() {
  QWidget* control = Widget(control_);
  if (control && !controlGone_) {
    QObject::disconnect(control, nullptr, hook_, nullptr);
    control->removeEventFilter(hook_);
    control->setProperty(kOwnerProperty, QVariant());
    control->hide();
    delete control;
  }
  delete hook_;
  hook_ = nullptr;
}

Win* Win::OfControl(ControlHandle control) noexcept {
  if (!control) return nullptr;
  return reinterpret_cast<Win*>(Widget(control)->property(kOwnerProperty).value<quintptr>());
}

void Win::CaptureMouse(bool capture) {
  QWidget* control = Widget(control_);
  if (!control) return;
  if (capture) {
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    control->grabMouse();
  } else if (QWidget::mouseGrabber() == control) {
    control->releaseMouse();
  }
}

void Win::MakeControl(ControlKind kind) { ControlBackend::Adopt(*this, NewWidget(kind, *this, Widget(parent_))); }

void ControlBackend::Adopt(Win& element, QWidget* control) {
  element.hook_ = new Win::Hook(element);
  element.control_ = Handle(control);
  control->setProperty(kOwnerProperty, QVariant::fromValue(reinterpret_cast<quintptr>(&element)));
  // Held from the start: a control its Qt parent destroys first is never
  // freed a second time.
  QObject::connect(control, &QObject::destroyed, element.hook_, [&element] { element.ControlDestroyed(); });
}

void Win::ApplyControl() {
  QWidget* control = Widget(control_);
  ApplyGeometry();
  ApplySunkenEdge();
  if (Transparent) {
    control->setAutoFillBackground(false);
    control->setAttribute(Qt::WA_TranslucentBackground, control->isWindow());
  }
  control->setEnabled(Enabled);
  if (Cursor != 0)
    control->setCursor(CursorShapeOf(Cursor));
  else
    control->unsetCursor();
  if (Flat) control->setProperty("flat", true);  // the flat look of the kinds that have one (buttons, group boxes)
  ApplyFont();
  ApplyTabStop();
  // Hook the control: its messages reach FilterMessage first, and Windows
  // delivers mouse messages to the control under the pointer only.
  control->installEventFilter(hook_);
  control->setMouseTracking(true);
  control->setAttribute(Qt::WA_NoMousePropagation);
  ApplyAlign();
  control->hide();
  control->setVisible(Visible);
  ApplyExtendedEdge();
}

void Win::ApplyGeometry() {
  QWidget* control = Widget(control_);
  if (!Transparent) {
    QPalette palette = control->palette();
    palette.setColor(control->backgroundRole(), ToQColor(Color));
    control->setPalette(palette);
    control->setAutoFillBackground(true);
  }
  control->move(Left, Top);
  const FrameSize frame = FrameExtent();
  const int width = Width != 0 ? Width - frame.Width : control->width();
  const int height = Height != 0 ? Height - frame.Height : control->height();
  control->resize(width < 0 ? 0 : width, height < 0 ? 0 : height);
}

// Ctl3D 0: the sunken 3D edge; 1: none, a control that had it gets a thin
// border; 2: the kind's own default.
void Win::ApplySunkenEdge() {
  QWidget* control = Widget(control_);
  if (Ctl3D == 2) return;
  const bool sunken = Ctl3D == 0;
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    const bool had = edit->hasFrame();
    edit->setFrame(sunken);
    if (!sunken && had) edit->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid palette(dark); }"));
  } else if (auto* frame = qobject_cast<QFrame*>(control)) {
    const bool had = frame->frameShadow() == QFrame::Sunken && frame->frameShape() != QFrame::NoFrame;
    if (sunken) {
      frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    } else if (had) {
      frame->setFrameStyle(QFrame::Box | QFrame::Plain);
      frame->setLineWidth(1);
    }
  }
}

// Only with the sunken edge: EdgeStyle replaces the extended edge.
void Win::ApplyExtendedEdge() {
  QWidget* control = Widget(control_);
  if (Ctl3D != 0 || EdgeStyle == 0) return;
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setFrame(EdgeStyle != 1);
  } else if (auto* frame = qobject_cast<QFrame*>(control)) {
    switch (EdgeStyle) {
      case 1: frame->setFrameStyle(QFrame::NoFrame); break;
      case 2: frame->setFrameStyle(QFrame::Panel | QFrame::Sunken); frame->setLineWidth(1); break;
      case 3: frame->setFrameStyle(QFrame::Panel | QFrame::Raised); frame->setLineWidth(2); break;
      default: frame->setFrameStyle(QFrame::WinPanel | QFrame::Sunken); frame->setLineWidth(2); break;
    }
  }
}

void Win::ApplyFont() {
  QWidget* control = Widget(control_);
  QWidget* parent = Widget(parent_);
  static constexpr QPalette::ColorRole kTextRoles[] = {QPalette::WindowText, QPalette::Text, QPalette::ButtonText};
  QPalette palette = control->palette();
  if (ParentFont) {
    if (!parent) return;
    control->setFont(parent->font());
    for (const QPalette::ColorRole role : kTextRoles) palette.setColor(role, parent->palette().color(role));
    control->setPalette(palette);
    return;
  }
  for (const QPalette::ColorRole role : kTextRoles) palette.setColor(role, ToQColor(Font.Color));
  control->setPalette(palette);
  control->setFont(ToQFont(Font, control->font()));
}

// Only controls that take the keyboard focus at all can be tab stops; a
// container's position (a group box's) places its controls as a whole once
// focus navigation is switched on for the window.
void Win::ApplyTabStop() {
  QWidget* control = Widget(control_);
  QWidget* parent = Widget(parent_);
  if (TabOrder > 0) control->setProperty(kTabPositionProperty, TabOrder);
  const Qt::FocusPolicy policy = control->focusPolicy();
  if (policy == Qt::NoFocus) return;
  if (TabOrder < 0) {
    control->setFocusPolicy(static_cast<Qt::FocusPolicy>(policy & ~Qt::TabFocus));
    return;
  }
  control->setFocusPolicy(static_cast<Qt::FocusPolicy>(policy | Qt::TabFocus));
  if (TabOrder == 0 || !parent) return;
  // Take the place among the siblings that have a position of their own.
  QWidget* before = nullptr;
  QWidget* after = nullptr;
  int beforePosition = 0;
  int afterPosition = 0;
  for (QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const int position = sibling->property(kTabPositionProperty).toInt();
    if (sibling == control || position <= 0) continue;
    if (position <= TabOrder && (!before || position >= beforePosition)) {
      before = sibling;
      beforePosition = position;
    } else if (position > TabOrder && (!after || position < afterPosition)) {
      after = sibling;
      afterPosition = position;
    }
  }
  if (before)
    QWidget::setTabOrder(before, control);
  else if (after)
    QWidget::setTabOrder(control, after);
}

// Docking: the docked children of a parent, in creation order, each take
// their edge of what the ones before them left; client takes the rest.
void Win::ApplyAlign() {
  QWidget* control = Widget(control_);
  QWidget* parent = Widget(parent_);
  if (Align == 0 || !parent) return;
  parent->removeEventFilter(hook_);
  parent->installEventFilter(hook_);
  const Win* parentElement = OfControl(Handle(parent));
  QRect room = parent->contentsRect();
  if (const std::optional<ClientInset> inset = parentElement ? parentElement->ClientArea() : std::nullopt)
    room = parent->rect().adjusted(inset->Left, inset->Top, -inset->Right, -inset->Bottom);
  for (QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const Win* owner = OfControl(Handle(sibling));
    if (!owner || owner->Align == 0 || (!sibling->isVisibleTo(parent) && sibling != control)) continue;
    const QSize size = sibling->size();
    QRect place = room;
    switch (owner->Align) {
      case 1: place.setWidth(size.width()); room.setLeft(place.right() + 1); break;
      case 2: place.setHeight(size.height()); room.setTop(place.bottom() + 1); break;
      case 3: place.setLeft(room.right() + 1 - size.width()); room.setRight(place.left() - 1); break;
      case 4: place.setTop(room.bottom() + 1 - size.height()); room.setBottom(place.top() - 1); break;
      default: break;
    }
    if (sibling == control) control->setGeometry(place);
  }
}

bool Win::Hook::FilterMessage(QEvent& message) {
  if (auto* form = dynamic_cast<MainForm*>(&win_)) {
    if (WindowBackend::Filter(*form, message)) return true;
  } else if (dynamic_cast<Panel*>(&win_)) {
    // A resize and a change of the enabled state repaint the panel.
    if (message.type() == QEvent::Resize || message.type() == QEvent::EnabledChange) win_.Repaint();
  }
  switch (message.type()) {
    case QEvent::Move: FireNull(win_.eMove); break;
    case QEvent::FocusIn: FireNull(win_.eFocus); break;
    case QEvent::FocusOut: FireNull(win_.eBlur); break;
    case QEvent::Resize: return VetoResize(static_cast<QResizeEvent&>(message));
    default: break;
  }
  return false;
}

// True when the allowed size was applied in place of the proposed one.
bool Win::Hook::VetoResize(QResizeEvent& message) {
  const QSize current = message.oldSize();
  if (vetoing_ || !current.isValid()) return false;
  const FrameSize allowed = win_.AllowedSize({current.width(), current.height()},
                                             {message.size().width(), message.size().height()});
  const QSize size(std::min<std::int32_t>(allowed.Width, QWIDGETSIZE_MAX),
                   std::min<std::int32_t>(allowed.Height, QWIDGETSIZE_MAX));
  if (size == message.size()) return false;
  vetoing_ = true;
  Widget(win_.control_)->resize(size);
  vetoing_ = false;
  return true;
}

// The notifications that reach the virtual operations.
bool Win::Hook::Notify(QEvent& message) {
  switch (message.type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: return DeliverKey(static_cast<QKeyEvent&>(message));
    case QEvent::MouseButtonPress: win_.MouseDown(NoteOf(static_cast<QMouseEvent&>(message))); break;
    case QEvent::MouseMove: win_.MouseMove(NoteOf(static_cast<QMouseEvent&>(message))); break;
    case QEvent::MouseButtonRelease: win_.MouseUp(NoteOf(static_cast<QMouseEvent&>(message))); break;
    case QEvent::MouseButtonDblClick: win_.MouseDblClick(NoteOf(static_cast<QMouseEvent&>(message))); break;
    case QEvent::Wheel: win_.MouseWheel(NoteOf(static_cast<QWheelEvent&>(message))); break;
    case QEvent::Enter:
      if (win_.hoverHooked_) win_.MouseEnter();
      break;
    case QEvent::Leave:
      if (win_.hoverHooked_) win_.MouseLeave();
      break;
    case QEvent::Resize: win_.Resized(); break;
    case QEvent::Show: win_.Shown(); break;
    case QEvent::Hide: win_.Hidden(); break;
    default: break;
  }
  return false;
}

// A key runs the key routine once, at the control that has it; then it goes
// on through Qt (changed, if a handler changed it) and stops there: Windows
// gives key messages to the focused control only.
bool Win::Hook::DeliverKey(QKeyEvent& event) {
  if (&event == g_routedKey) return false;
  const bool down = event.type() == QEvent::KeyPress;
  // A held key repeats its key down alone; the releases some desktops put
  // between the repeats are no key up.
  if (!down && event.isAutoRepeat()) return false;
  const std::int32_t original = VirtualKeyOf(event.key());
  std::int32_t key = original;
  win_.KeyRoutine(down ? KeyNotice::Down : KeyNotice::Up, key);
  // The characters of a key down follow it through the routine even when
  // the key was swallowed: the elements outside the one that swallowed it
  // see them, and that one swallows them in turn.
  const QString text = down ? RouteCharacters(event.text()) : event.text();
  if (key == 0) {
    event.accept();
    return true;
  }
  QKeyEvent routed(event.type(), key == original ? event.key() : QtKeyOf(key, event.key()), event.modifiers(),
                   event.nativeScanCode(), event.nativeVirtualKey(), event.nativeModifiers(), text,
                   event.isAutoRepeat(), static_cast<quint16>(event.count()));
  QWidget* control = Widget(win_.control_);
  const QEvent* outer = std::exchange(g_routedKey, &routed);
  QCoreApplication::sendEvent(control, &routed);
  g_routedKey = outer;
  if (down && !routed.isAccepted() && control) {
    const int pressed = routed.key();
    if (pressed == Qt::Key_Return || pressed == Qt::Key_Enter) {
      PressDefaultButton(control->window());
    } else if (NavigationKey(pressed) && control->window()->property(kFocusNavigationProperty).toBool()) {
      MoveFocus(control->window(), QApplication::focusWidget() ? QApplication::focusWidget() : control,
                pressed == Qt::Key_Down || pressed == Qt::Key_Right || pressed == Qt::Key_PageDown);
    }
  }
  event.accept();
  return true;
}

// Each character through the key routine; what the handlers left of them.
QString Win::Hook::RouteCharacters(const QString& typed) {
  QString kept;
  for (const uint unit : typed.toUcs4()) {
    const auto code = static_cast<char32_t>(unit);
    const QString one = QString::fromUcs4(&code, 1);
    const std::int32_t byte = static_cast<unsigned char>(ToCp1251(one)[0]);
    std::int32_t character = byte;
    win_.KeyRoutine(KeyNotice::Char, character);
    if (character == 0) continue;
    const char changed = static_cast<char>(character);
    kept += character == byte ? one : FromCp1251(std::string_view(&changed, 1));
  }
  return kept;
}

namespace {

// The tab stops under a control in tab order: depth first, the children of
// each control in creation order, except that those with a tab position
// (TabOrder > 0) trade places among themselves by position.
void CollectTabStops(const QWidget* parent, std::vector<QWidget*>& stops) {
  std::vector<QWidget*> children;
  for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!child->isWindow()) children.push_back(child);
  const auto position = [](const QWidget* control) { return control->property(kTabPositionProperty).toInt(); };
  std::vector<std::size_t> places;
  std::vector<QWidget*> positioned;
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (position(children[i]) <= 0) continue;
    places.push_back(i);
    positioned.push_back(children[i]);
  }
  std::stable_sort(positioned.begin(), positioned.end(),
                   [&position](const QWidget* a, const QWidget* b) { return position(a) < position(b); });
  for (std::size_t k = 0; k < places.size(); ++k) children[places[k]] = positioned[k];
  for (QWidget* child : children) {
    if (child->focusPolicy() & Qt::TabFocus) stops.push_back(child);
    CollectTabStops(child, stops);
  }
}

}  // namespace

// Tab and the arrow keys follow the tab order of the whole window; controls
// built later (by a later group) take their places in it.
void EnableFocusNavigation(ControlHandle control) {
  if (!control) return;
  QWidget* window = Widget(control)->window();
  window->setProperty(kFocusNavigationProperty, true);
  std::vector<QWidget*> stops;
  CollectTabStops(window, stops);
  for (std::size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

}  // namespace vostrel
