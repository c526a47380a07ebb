#include "gui/qt_platform.h"
#include "gui/qt_control.h"

#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "gui/codepage.h"
#include "gui/desktop_open.h"
#include "gui/main_form.h"
#include "gui/translation.h"

namespace vostrel {

namespace {

// A period the way the timers take it: a non-positive one becomes 1000 ms.
int Period(std::int32_t ms) { return ms > 0 ? ms : 1000; }

class QtTimer final : public PlatformTimer {
 public:
  QtTimer(std::int32_t intervalMs, std::function<void()> onTick) : onTick_(std::move(onTick)) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(Period(intervalMs));
    QObject::connect(&timer_, &QTimer::timeout, [this] { onTick_(); });
  }

  // A running timer restarts, so the next tick comes a full new period later.
  void SetInterval(std::int32_t ms) override {
    const int period = Period(ms);
    if (period == timer_.interval()) return;
    if (timer_.isActive()) {
      timer_.stop();
      timer_.start(period);
    } else {
      timer_.setInterval(period);
    }
  }

  // Enabling a running timer leaves its period running: start() would restart it.
  void SetEnabled(bool enabled) override {
    if (!enabled)
      timer_.stop();
    else if (!timer_.isActive())
      timer_.start();
  }

  bool Enabled() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
  std::function<void()> onTick_;
};

// File names are the bytes the file system holds, as the file elements use them.
QString FileSystemName(const std::string& bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// After how many passes of a long computation the clock is read: a pass of
// the default table takes about a microsecond, and reading the clock at
// every one would cost more than the rest of the keep-alive.
constexpr int kPassesPerClockReading = 16;

// Input that would reach a control: keys, mouse, wheel, touch, drag and
// drop, context menus, input methods and the hover that moves with the mouse.
bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::ToolTip:
    case QEvent::WhatsThis:
      return true;
    default:
      return false;
  }
}

// The main window, as a widget and as the desktop's window beneath it.
bool IsMainWindow(const QObject* object) {
  const MainForm* main = MainForm::Main();
  const QWidget* control = main ? Widget(*main) : nullptr;
  return control && (object == control || object == control->windowHandle());
}

}  // namespace

// Installed on the application while a long computation runs.
class QtPlatform::InputGuard final : public QObject {
 public:
  explicit InputGuard(QtPlatform& platform) : platform_(platform) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      platform_.stopAsked_ = true;
      return true;
    }
    if (type == QEvent::Close && IsMainWindow(receiver)) {
      platform_.stopAsked_ = true;
      platform_.closeAsked_ = true;
      event->ignore();
      return true;
    }
    return IsUserInput(type);
  }

 private:
  QtPlatform& platform_;
};

QtPlatform::QtPlatform(std::chrono::milliseconds pumpPeriod) : pumpPeriod_(pumpPeriod) { InstallServices(this); }

QtPlatform::~QtPlatform() {
  if (&Services() == this) InstallServices(nullptr);
}

void QtPlatform::LongWorkBegins() {
  if (longWork_++ > 0) return;
  passesUnchecked_ = 0;
  lastPump_ = std::chrono::steady_clock::now();
  stopAsked_ = false;
}

bool QtPlatform::KeepAlive() {
  if (++passesUnchecked_ < kPassesPerClockReading) return false;
  passesUnchecked_ = 0;
  if (std::chrono::steady_clock::now() - lastPump_ < pumpPeriod_) return false;
  // The guard stays until the outermost computation ends, so input that
  // arrives between two pumps is held back too.
  if (!guard_) guard_ = std::make_unique<InputGuard>(*this);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  lastPump_ = std::chrono::steady_clock::now();
  return std::exchange(stopAsked_, false);
}

void QtPlatform::LongWorkEnds() {
  if (--longWork_ > 0) return;
  guard_.reset();
  if (!std::exchange(closeAsked_, false)) return;
  closing_ = true;
  if (const MainForm* main = MainForm::Main()) {
    // After the rest of the run's event: the table is finished first.
    QMetaObject::invokeMethod(Widget(*main), &QWidget::close, Qt::QueuedConnection);
  }
}

std::unique_ptr<PlatformTimer> QtPlatform::CreateTimer(std::int32_t intervalMs, std::function<void()> onTick) {
  return std::make_unique<QtTimer>(intervalMs, std::move(onTick));
}

namespace {

// The desktop draws a box's title in its own face, often a bold and larger
// one, beside the title bar's icon and buttons: a box only as wide as its
// short text shows its title cut ("Vo...nfo"). It is made wide enough for
// the title half again as large in bold and four buttons two lines wide.
void FitTitle(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  QFont bold = box.font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  const int width = metrics.horizontalAdvance(box.windowTitle()) * 3 / 2 + 4 * 2 * metrics.height();
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                grid->columnCount());
}

}  // namespace

void QtPlatform::ShowMessage(std::string_view text, std::string_view caption) {
  QWidget* owner = nullptr;
  if (const MainForm* main = MainForm::Main()) owner = Widget(*main);
  QMessageBox box(QMessageBox::NoIcon, ShownText(caption), ShownText(text), QMessageBox::Ok, owner);
  FitTitle(box);
  box.exec();
}

std::int32_t QtPlatform::ScreenDpiY() {
  if (!dpi_) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    dpi_ = screen ? static_cast<std::int32_t>(screen->logicalDotsPerInchY() + 0.5) : 96;
  }
  return *dpi_;
}

QUrl ShellTarget(const std::string& file, const std::string& folder) {
  // A scheme of two letters or more, so that a drive letter is no scheme.
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
  const QString text = FromCp1251(file);
  if (scheme.match(text).hasMatch()) return QUrl(text, QUrl::StrictMode);
  const QDir base = folder.empty() ? QDir::current() : QDir(FileSystemName(folder));
  return QUrl::fromLocalFile(QDir::cleanPath(base.absoluteFilePath(FileSystemName(file))));
}

namespace {

// Tells the user what could not be opened: the address, or the file with
// its full path (and whether it is there at all).
void ShowOpenFailure(const QUrl& target) {
  QString text;
  if (!target.isLocalFile()) {
    text = OwnText(QT_TRANSLATE_NOOP("Vostrel", "Не удалось открыть адрес\n%1")).arg(target.toString());
  } else {
    const QString path = target.toLocalFile();
    const QString name = QFileInfo(path).fileName();
    text = QFileInfo::exists(path)
               ? OwnText(QT_TRANSLATE_NOOP("Vostrel", "Не удалось открыть файл «%1».\nОн лежит здесь:\n%2")).arg(name, path)
               : OwnText(QT_TRANSLATE_NOOP("Vostrel", "Не удалось открыть файл «%1»: такого файла нет.\nЕго искали здесь:\n%2"))
                     .arg(name, path);
  }
  QWidget* owner = nullptr;
  if (const MainForm* main = MainForm::Main()) owner = Widget(*main);
  QMessageBox box(QMessageBox::Warning, OwnText(QT_TRANSLATE_NOOP("Vostrel", "Дрельвин")), text, QMessageBox::Ok, owner);
  box.exec();
}

}  // namespace

// Only the "open" verb exists here; the parameters and the show mode have no
// counterpart in the desktop's open service.
void QtPlatform::ShellExecute(const ShellRequest& request) {
  if (closing_) return;
  if (!request.Verb.empty() && request.Verb != "open") return;
  if (request.File.empty()) return;
  const QUrl target = ShellTarget(request.File, request.Folder);
  if (!target.isValid()) return;
  const QByteArray bytes = target.isLocalFile() ? QFile::encodeName(target.toLocalFile()) : target.toEncoded();
  OpenWithDesktop(bytes.toStdString(), [target] { ShowOpenFailure(target); });
}

bool QtPlatform::MoveToTrash(const std::string& path) { return QFile::moveToTrash(FileSystemName(path)); }

std::string QtPlatform::DataFolder() {
  const QString folder = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/vostrel"));
  return QFile::encodeName(folder).toStdString();
}

}  // namespace vostrel
