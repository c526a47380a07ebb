#include "gui/main_form.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <QWindow>
#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

#include "gui/codepage.h"
#include "gui/translation.h"
#include "runtime/dispatch.h"

// Resources of a static library are pulled in by name, outside any namespace.
static void InitIconResources() { Q_INIT_RESOURCE(icons); }

namespace vostrel {

namespace {

MainForm* g_main = nullptr;
std::vector<MainForm*> g_secondary;

// The private message that makes anchored secondary windows follow.
QEvent::Type InnerMessage() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void KeepNothing(MainForm&, std::int32_t) {}

// The frame of each BorderStyle as the classic desktop draws it: border
// width on every side and caption height. Width and Height give the outer
// size; the client area is what is left inside this frame.
struct FrameMeasure {
  int Border;
  int Caption;
};
constexpr FrameMeasure kFrames[10] = {{0, 0}, {3, 19}, {4, 19}, {3, 19}, {3, 15},
                                      {4, 15}, {3, 0}, {4, 0},  {5, 0},  {6, 0}};

bool Resizable(std::uint8_t style) { return style == 2 || style == 5 || style == 7 || style == 9; }

// Runs once, when the window first appears on screen: by then the desktop has
// put its frame around the window, and the frame's size is known.
class OnFirstExposure final : public QObject {
 public:
  OnFirstExposure(QWindow* window, std::function<void()> then) : QObject(window), then_(std::move(then)) {
    window->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
      watched->removeEventFilter(this);
      then_();
      deleteLater();
    }
    return false;
  }

 private:
  std::function<void()> then_;
};

// One axis of PlaceInside: the far edge in first, then the near one, which
// wins where the window is longer than the room.
int PlaceAlong(int start, int length, int roomStart, int roomLength) {
  return std::max(std::min(start, roomStart + roomLength - length), roomStart);
}

}  // namespace

QPoint PlaceInside(const QRect& frame, const QRect& room) {
  return {PlaceAlong(frame.x(), frame.width(), room.x(), room.width()),
          PlaceAlong(frame.y(), frame.height(), room.y(), room.height())};
}

MainForm::MainForm() : Win(nullptr) {
  Keeper = {&KeepNothing, this};
  if (!g_main) {
    g_main = this;
#ifndef QT_NO_SESSIONMANAGER
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [](QSessionManager& manager) {
      if (!g_main) return;
      FireNull(g_main->eEndSession);
      if (PullInteger(g_main->dCanEndSession) != 0) manager.cancel();
    });
#endif
  }
  auto* window = new QWidget(nullptr, Qt::Window);
  window->setWindowTitle(QStringLiteral("Form"));
  window->hide();
  SetControl(window);
  ApplyWindowFlags();
  RegisterStartHandler([](void* form) { static_cast<MainForm*>(form)->RunStart(); }, this);
}

MainForm::~MainForm() {
  g_secondary.erase(std::remove(g_secondary.begin(), g_secondary.end(), this), g_secondary.end());
  if (g_main == this) {
    g_main = nullptr;
#ifndef QT_NO_SESSIONMANAGER
    QObject::disconnect(qApp, &QGuiApplication::commitDataRequest, qApp, nullptr);
#endif
  }
}

MainForm* MainForm::Main() noexcept { return g_main; }

void MainForm::SetCaption(const ByteString& caption) {
  if (Control()) Control()->setWindowTitle(ShownText(caption));
}

void MainForm::SetBorderStyle(std::uint8_t style) {
  if (style > 9) return;
  borderStyle_ = style;
  ApplyWindowFlags();
}

void MainForm::SetAppToolWindow(bool tool) {
  if (!tool || !IsMain()) return;
  appToolWindow_ = true;
  ApplyWindowFlags();
}

void MainForm::SetIcon(std::string_view resource) {
  InitIconResources();
  const QString prefix = QStringLiteral(":/") + QString::fromLatin1(resource.data(), static_cast<qsizetype>(resource.size()));
  QIcon icon;
  for (const int size : {16, 24, 32, 48}) icon.addFile(prefix + QStringLiteral("/%1.png").arg(size), QSize(size, size));
  if (IsMain()) QApplication::setWindowIcon(icon);
  if (Control()) Control()->setWindowIcon(icon);
}

// Frame kinds as window flags: caption (title and system menu), minimize
// and maximize boxes, tool window; a fixed frame is a fixed size.
void MainForm::ApplyWindowFlags() {
  QWidget* window = Control();
  if (!window) return;
  const bool tool = borderStyle_ == 4 || borderStyle_ == 5 || borderStyle_ == 7 || appToolWindow_;
  Qt::WindowFlags flags = tool ? Qt::Tool : Qt::Window;
  const bool caption = borderStyle_ >= 1 && borderStyle_ <= 5;
  if (borderStyle_ == 0) {
    flags |= Qt::FramelessWindowHint;
  } else {
    flags |= Qt::CustomizeWindowHint;
    if (caption) flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (borderStyle_ == 1 || borderStyle_ == 2) flags |= Qt::WindowMinimizeButtonHint;
    if (borderStyle_ == 2) flags |= Qt::WindowMaximizeButtonHint;
  }
  const bool visible = window->isVisible();
  window->setWindowFlags(flags);
  LockSize();
  if (visible) window->show();
}

// A fixed frame cannot be resized by the user; the program still can, by
// unlocking first (ResizeOuter).
void MainForm::LockSize() {
  QWidget* window = Control();
  if (!window) return;
  if (Resizable(borderStyle_)) {
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    window->setFixedSize(window->size());
  }
}

void MainForm::ResizeOuter(std::int32_t width, std::int32_t height) {
  QWidget* window = Control();
  const QSize frame = FrameExtent();
  window->setMinimumSize(0, 0);
  window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  window->resize(std::max(width - frame.width(), 0), std::max(height - frame.height(), 0));
  LockSize();
}

QSize MainForm::FrameExtent() const {
  const FrameMeasure& frame = kFrames[borderStyle_];
  return {2 * frame.Border, 2 * frame.Border + frame.Caption};
}

void MainForm::CreateControl() {
  const bool visible = Visible;
  Visible = false;
  if (!IsMain()) g_secondary.push_back(this);
  QWidget* window = Control();
  window->setMinimumSize(0, 0);
  window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  Win::CreateControl();
  LockSize();
  Keeper.Call(*Keeper.Form, 0);
  if (!SavePosition.empty())
    Keeper = {SavePosition.view().find(".ini\\") != std::string_view::npos ? &KeepInFile : &KeepInRegistry, this};
  Visible = visible;
  window->setWindowOpacity(AlphaBlend == 255 ? 1.0 : AlphaBlend / 255.0);
  if (ClientSize) {
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window->resize(Width, Height);
    LockSize();
  }
}

void MainForm::Start() {
  EnableDispatch();
  RunStartHandlers();
}

// This window's start handler: eStart, then the window appears, all of it on
// the screen it opens on.
void MainForm::RunStart() {
  FireNull(eStart);
  QWidget* window = Control();
  if (!window) return;
  if (!Visible) {
    window->setVisible(false);
    return;
  }
  const QPoint wanted = window->pos();
  KeepOnScreen(wanted, window->size() + FrameExtent());
  window->setVisible(true);
  if (QWindow* handle = window->windowHandle()) {
    new OnFirstExposure(handle, [this, wanted] { KeepOnScreen(wanted, Control()->frameGeometry().size()); });
  }
}

// The wanted position stays wherever the whole window, frame included, fits
// the available area of its screen; elsewhere the window moves in. Until
// the desktop has framed the window, its frame is taken to be the classic
// one of its BorderStyle; once the real frame is known, the window is placed
// again from the same wanted position.
void MainForm::KeepOnScreen(QPoint wanted, QSize outer) {
  QWidget* window = Control();
  const QRect frame(wanted, outer);
  const QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (!screen) screen = QGuiApplication::screenAt(frame.topLeft());
  if (!screen) screen = window->screen();
  if (!screen) return;
  const QPoint place = PlaceInside(frame, screen->availableGeometry());
  if (place != window->pos()) window->move(place);
}

void MainForm::Shown() {
  if (!shownOnce_) {
    if (WindowState == 1) Control()->setWindowState(Qt::WindowMinimized);
    if (WindowState == 2) Control()->setWindowState(Qt::WindowMaximized);
    Keeper.Call(*Keeper.Form, 0);
    shownOnce_ = true;
  }
  Win::Shown();
}

void MainForm::MouseDown(const MouseNote& note) {
  if (DragByClient && Control()) {
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    if (QWindow* handle = Control()->windowHandle()) handle->startSystemMove();
  }
  Win::MouseDown(note);
}

bool MainForm::FilterMessage(QEvent& message) {
  QWidget* window = Control();
  const QEvent::Type type = message.type();
  if (type == InnerMessage()) {
    if (!IsMain() && Anchor.Routine) {
      if (const QWidget* anchor = Anchor()) {
        window->move(anchor->mapToGlobal(QPoint(0, 0)) + QPoint(AnchorX, AnchorY));
        window->update();
      }
    }
    return true;
  }
  switch (type) {
    case QEvent::Move:
      if (IsMain())
        for (MainForm* secondary : g_secondary)
          if (secondary->Control()) QCoreApplication::postEvent(secondary->Control(), new QEvent(InnerMessage()));
      break;
    case QEvent::WindowActivate: FireNull(eActivate); break;
    case QEvent::WindowDeactivate: FireNull(eDeactivate); break;
    case QEvent::Close:
      if (CloseRequest(message)) return true;
      break;
    case QEvent::Paint:
      if (!BackgroundPicture.isNull()) {
        QPainter painter(window);
        painter.drawImage(QPoint(0, 0), BackgroundPicture);
      }
      break;
    default: break;
  }
  return Win::FilterMessage(message);
}

// True when the request was handled here (refused, or a secondary window
// hidden in place of closing); false lets the main window close.
bool MainForm::CloseRequest(QEvent& message) {
  if (!closeFromParent_ && PullInteger(dCanClose) != 0) {
    message.ignore();
    return true;
  }
  for (QWidget* child : Control()->findChildren<QWidget*>()) {
    if (!child->isWindow()) continue;
    auto* form = dynamic_cast<MainForm*>(OfControl(child));
    if (form) form->closeFromParent_ = true;
    child->close();
    if (form) form->closeFromParent_ = false;
  }
  if (QPointer<QWidget> reactivate = std::exchange(WindowToReactivate, nullptr)) {
    QMetaObject::invokeMethod(
        reactivate, [reactivate] { if (reactivate) reactivate->activateWindow(); }, Qt::QueuedConnection);
  }
  const bool main = IsMain();
  if (main) {
    FireNull(eClose);
  } else {
    Control()->hide();
    message.ignore();
  }
  Keeper.Call(*Keeper.Form, 1);
  if (!main) return true;
  // Closing the main window ends the message loop, and so the program.
  QCoreApplication::quit();
  return false;
}

namespace {

// SavePosition "cfg.ini\main": the file cfg.ini in the program's folder,
// section main.
struct IniPlace {
  QString File;
  QString Section;
};

IniPlace IniPlaceOf(const ByteString& savePosition) {
  const std::string_view text = savePosition.view();
  const std::size_t at = text.find(".ini\\");
  const std::string_view file = text.substr(0, at + 4);
  const std::string_view section = text.substr(at + 5);
  return {QCoreApplication::applicationDirPath() + QLatin1Char('/') + FromCp1251(file), FromCp1251(section)};
}

}  // namespace

void MainForm::KeepInFile(MainForm& form, std::int32_t save) {
  QWidget* window = form.Control();
  if (!window) return;
  const IniPlace place = IniPlaceOf(form.SavePosition);
  QSettings settings(place.File, QSettings::IniFormat);
  settings.beginGroup(place.Section);
  const QSize frame = form.FrameExtent();
  if (save != 0) {
    if (!form.shownOnce_) return;
    settings.setValue(QStringLiteral("Left"), QString::number(window->x()));
    settings.setValue(QStringLiteral("Top"), QString::number(window->y()));
    settings.setValue(QStringLiteral("Width"), QString::number(window->width() + frame.width()));
    settings.setValue(QStringLiteral("Height"), QString::number(window->height() + frame.height()));
    return;
  }
  // Each key defaults to the current value and is applied as it is read.
  window->move(settings.value(QStringLiteral("Left"), window->x()).toInt(), window->y());
  window->move(window->x(), settings.value(QStringLiteral("Top"), window->y()).toInt());
  form.ResizeOuter(settings.value(QStringLiteral("Width"), window->width() + frame.width()).toInt(),
                   window->height() + frame.height());
  form.ResizeOuter(window->width() + frame.width(),
                   settings.value(QStringLiteral("Height"), window->height() + frame.height()).toInt());
}

// The desktop's own settings store, under Software/<SavePosition> of the
// current user.
void MainForm::KeepInRegistry(MainForm& form, std::int32_t save) {
  QWidget* window = form.Control();
  if (!window) return;
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vostrel"));
  settings.beginGroup(QStringLiteral("Software/") + FromCp1251(form.SavePosition));
  const QSize frame = form.FrameExtent();
  if (save != 0) {
    if (!form.shownOnce_) return;
    settings.setValue(QStringLiteral("Left"), window->x());
    settings.setValue(QStringLiteral("Top"), window->y());
    settings.setValue(QStringLiteral("Height"), window->height() + frame.height());
    settings.setValue(QStringLiteral("Width"), window->width() + frame.width());
    return;
  }
  bool ok = false;
  if (const int left = settings.value(QStringLiteral("Left")).toInt(&ok); ok) window->move(left, window->y());
  if (const int top = settings.value(QStringLiteral("Top")).toInt(&ok); ok) window->move(window->x(), top);
  if (const int height = settings.value(QStringLiteral("Height")).toInt(&ok); ok)
    form.ResizeOuter(window->width() + frame.width(), height);
  if (const int width = settings.value(QStringLiteral("Width")).toInt(&ok); ok)
    form.ResizeOuter(width, window->height() + frame.height());
}

}  // namespace vostrel
