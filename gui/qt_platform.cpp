#include "gui/qt_platform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include "gui/codepage.h"
#include "gui/main_form.h"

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

}  // namespace

QtPlatform::QtPlatform() { InstallServices(this); }

QtPlatform::~QtPlatform() {
  if (&Services() == this) InstallServices(nullptr);
}

std::unique_ptr<PlatformTimer> QtPlatform::CreateTimer(std::int32_t intervalMs, std::function<void()> onTick) {
  return std::make_unique<QtTimer>(intervalMs, std::move(onTick));
}

void QtPlatform::ShowMessage(std::string_view text, std::string_view caption) {
  QWidget* owner = nullptr;
  if (const MainForm* main = MainForm::Main()) owner = main->Control();
  QMessageBox box(QMessageBox::NoIcon, FromCp1251(caption), FromCp1251(text), QMessageBox::Ok, owner);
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

// Only the "open" verb exists here; the parameters and the show mode have no
// counterpart in the desktop's open service.
void QtPlatform::ShellExecute(const ShellRequest& request) {
  if (!request.Verb.empty() && request.Verb != "open") return;
  if (request.File.empty()) return;
  const QUrl target = ShellTarget(request.File, request.Folder);
  if (target.isValid()) QDesktopServices::openUrl(target);
}

bool QtPlatform::MoveToTrash(const std::string& path) { return QFile::moveToTrash(FileSystemName(path)); }

}  // namespace vostrel
