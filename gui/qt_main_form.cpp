#include "gui/qt_main_form.h"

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
#include "gui/qt_control.h"
#include "gui/translation.h"
#include "runtime/dispatch.h"

// Resources of a static library are pulled in by name, outside any namespace.
static void InitIconResources() { Q_INIT_RESOURCE(icons); }

namespace vostrel {

namespace {


// The private message that makes anchored secondary windows follow.
QEvent::Type InnerMessage() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

constexpr const char* kBackgroundProperty = "vostrel.background";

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

QWidget* NewWindowWidget(MainForm& form) {
#ifndef QT_NO_SESSIONMANAGER
  if (form.IsMain()) {
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [](QSessionManager& manager) {
      MainForm* main = MainForm::Main();
      if (!main) return;
      FireNull(main->eEndSession);
      if (PullInteger(main->dCanEndSession) != 0) manager.cancel();
    });
  }
#else
  (void)form;
#endif
  auto* window = new QWidget(nullptr, Qt::Window);
  window->setWindowTitle(QStringLiteral("Form"));
  window->hide();
  return window;
}

void MainForm::LeaveSession() {
#ifndef QT_NO_SESSIONMANAGER
  QObject::disconnect(qApp, &QGuiApplication::commitDataRequest, qApp, nullptr);
#endif
}

void SetBackgroundPicture(MainForm& form, const QImage& picture) {
  if (QWidget* window = Widget(form)) window->setProperty(kBackgroundProperty, picture);
}

void MainForm::ShowIcon(std::string_view resource) {
  InitIconResources();
  const QString prefix = QStringLiteral(":/") + QString::fromLatin1(resource.data(), static_cast<qsizetype>(resource.size()));
  QIcon icon;
  for (const int size : {16, 24, 32, 48}) icon.addFile(prefix + QStringLiteral("/%1.png").arg(size), QSize(size, size));
  if (IsMain()) QApplication::setWindowIcon(icon);
  if (Control()) Widget(*this)->setWindowIcon(icon);
}

// Frame kinds as window flags: caption (title and system menu), minimize
// and maximize boxes, tool window; a fixed frame is a fixed size.
void MainForm::ApplyWindowFlags() {
  QWidget* window = Widget(*this);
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
  QWidget* window = Widget(*this);
  if (!window) return;
  if (Resizable(borderStyle_)) {
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    window->setFixedSize(window->size());
  }
}

void WindowBackend::ResizeOuter(MainForm& form, std::int32_t width, std::int32_t height) {
  QWidget* window = Widget(form);
  const FrameSize frame = form.FrameExtent();
  form.UnlockSize();
  window->resize(std::max(width - frame.Width, 0), std::max(height - frame.Height, 0));
  form.LockSize();
}

void MainForm::UnlockSize() {
  QWidget* window = Widget(*this);
  window->setMinimumSize(0, 0);
  window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void MainForm::FinishWindow() {
  QWidget* window = Widget(*this);
  window->setWindowOpacity(AlphaBlend == 255 ? 1.0 : AlphaBlend / 255.0);
  if (ClientSize) {
    UnlockSize();
    window->resize(Width, Height);
    LockSize();
  }
}

void MainForm::ShowWindow() {
  QWidget* window = Widget(*this);
  if (!window) return;
  if (!Visible) {
    window->setVisible(false);
    return;
  }
  const QPoint wanted = window->pos();
  const FrameSize frame = FrameExtent();
  WindowBackend::KeepOnScreen(*this, wanted, window->size() + QSize(frame.Width, frame.Height));
  window->setVisible(true);
  if (QWindow* handle = window->windowHandle()) {
    new OnFirstExposure(handle, [this, wanted] {
      WindowBackend::KeepOnScreen(*this, wanted, Widget(*this)->frameGeometry().size());
    });
  }
}

// The wanted position stays wherever the whole window, frame included, fits
// the available area of its screen; elsewhere the window moves in. Until
// the desktop has framed the window, its frame is taken to be the classic
// one of its BorderStyle; once the real frame is known, the window is placed
// again from the same wanted position.
void WindowBackend::KeepOnScreen(MainForm& form, QPoint wanted, QSize outer) {
  QWidget* window = Widget(form);
  const QRect frame(wanted, outer);
  const QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (!screen) screen = QGuiApplication::screenAt(frame.topLeft());
  if (!screen) screen = window->screen();
  if (!screen) return;
  const QPoint place = PlaceInside(frame, screen->availableGeometry());
  if (place != window->pos()) window->move(place);
}

void MainForm::ApplyWindowState() {
  if (WindowState == 1) Widget(*this)->setWindowState(Qt::WindowMinimized);
  if (WindowState == 2) Widget(*this)->setWindowState(Qt::WindowMaximized);
}

void MainForm::BeginDrag() {
  if (!Control()) return;
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  if (QWindow* handle = Widget(*this)->windowHandle()) handle->startSystemMove();
}

bool WindowBackend::Filter(MainForm& form, QEvent& message) {
  QWidget* window = Widget(form);
  const QEvent::Type type = message.type();
  if (type == InnerMessage()) {
    if (!form.IsMain() && form.Anchor.Routine) {
      if (const QWidget* anchor = Widget(form.Anchor())) {
        window->move(anchor->mapToGlobal(QPoint(0, 0)) + QPoint(form.AnchorX, form.AnchorY));
        window->update();
      }
    }
    return true;
  }
  switch (type) {
    case QEvent::Move:
      if (form.IsMain())
        for (MainForm* secondary : SecondaryWindows())
          if (secondary->Control()) QCoreApplication::postEvent(Widget(*secondary), new QEvent(InnerMessage()));
      break;
    case QEvent::WindowActivate: FireNull(form.eActivate); break;
    case QEvent::WindowDeactivate: FireNull(form.eDeactivate); break;
    case QEvent::Close: return CloseRequest(form, message);
    case QEvent::Paint: {
      const QImage picture = window->property(kBackgroundProperty).value<QImage>();
      if (!picture.isNull()) {
        QPainter painter(window);
        painter.drawImage(QPoint(0, 0), picture);
      }
      break;
    }
    default: break;
  }
  return false;
}

// True when the request was handled here (refused, or a secondary window
// hidden in place of closing); false lets the main window close.
bool WindowBackend::CloseRequest(MainForm& form, QEvent& message) {
  if (!form.closeFromParent_ && PullInteger(form.dCanClose) != 0) {
    message.ignore();
    return true;
  }
  for (QWidget* child : Widget(form)->findChildren<QWidget*>()) {
    if (!child->isWindow()) continue;
    auto* secondary = dynamic_cast<MainForm*>(Win::OfControl(Handle(child)));
    if (secondary) secondary->closeFromParent_ = true;
    child->close();
    if (secondary) secondary->closeFromParent_ = false;
  }
  if (QPointer<QWidget> reactivate = Widget(std::exchange(form.WindowToReactivate, nullptr))) {
    QMetaObject::invokeMethod(
        reactivate, [reactivate] { if (reactivate) reactivate->activateWindow(); }, Qt::QueuedConnection);
  }
  const bool main = form.IsMain();
  if (main) {
    FireNull(form.eClose);
  } else {
    Widget(form)->hide();
    message.ignore();
  }
  form.Keeper.Call(*form.Keeper.Form, 1);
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
  QWidget* window = Widget(form);
  if (!window) return;
  const IniPlace place = IniPlaceOf(form.SavePosition);
  QSettings settings(place.File, QSettings::IniFormat);
  settings.beginGroup(place.Section);
  const FrameSize frame = form.FrameExtent();
  if (save != 0) {
    if (!form.shownOnce_) return;
    settings.setValue(QStringLiteral("Left"), QString::number(window->x()));
    settings.setValue(QStringLiteral("Top"), QString::number(window->y()));
    settings.setValue(QStringLiteral("Width"), QString::number(window->width() + frame.Width));
    settings.setValue(QStringLiteral("Height"), QString::number(window->height() + frame.Height));
    return;
  }
  // Each key defaults to the current value and is applied as it is read.
  window->move(settings.value(QStringLiteral("Left"), window->x()).toInt(), window->y());
  window->move(window->x(), settings.value(QStringLiteral("Top"), window->y()).toInt());
  WindowBackend::ResizeOuter(form, settings.value(QStringLiteral("Width"), window->width() + frame.Width).toInt(),
                   window->height() + frame.Height);
  WindowBackend::ResizeOuter(form, window->width() + frame.Width,
                   settings.value(QStringLiteral("Height"), window->height() + frame.Height).toInt());
}

// The desktop's own settings store, under Software/<SavePosition> of the
// current user.
void MainForm::KeepInRegistry(MainForm& form, std::int32_t save) {
  QWidget* window = Widget(form);
  if (!window) return;
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vostrel"));
  settings.beginGroup(QStringLiteral("Software/") + FromCp1251(form.SavePosition));
  const FrameSize frame = form.FrameExtent();
  if (save != 0) {
    if (!form.shownOnce_) return;
    settings.setValue(QStringLiteral("Left"), window->x());
    settings.setValue(QStringLiteral("Top"), window->y());
    settings.setValue(QStringLiteral("Height"), window->height() + frame.Height);
    settings.setValue(QStringLiteral("Width"), window->width() + frame.Width);
    return;
  }
  bool ok = false;
  if (const int left = settings.value(QStringLiteral("Left")).toInt(&ok); ok) window->move(left, window->y());
  if (const int top = settings.value(QStringLiteral("Top")).toInt(&ok); ok) window->move(window->x(), top);
  if (const int height = settings.value(QStringLiteral("Height")).toInt(&ok); ok)
    WindowBackend::ResizeOuter(form, window->width() + frame.Width, height);
  if (const int width = settings.value(QStringLiteral("Width")).toInt(&ok); ok)
    WindowBackend::ResizeOuter(form, width, window->height() + frame.Height);
}

}  // namespace vostrel
