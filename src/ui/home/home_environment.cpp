/*
 * Returns a copy of the environment in which each hook left unset is replaced by the desktop's own
 * implementation, while hooks that were set, for example by tests, are kept. The two flags are
 * copied unchanged.
 */
#include "ui/home/home_environment.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QProcess>

namespace tessora::ui {

HomeEnvironment HomeEnvironment::withSystemDefaults() const {
  HomeEnvironment filled = *this;
  if (!filled.openUrl) filled.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  if (!filled.chooseFolder) {
    filled.chooseFolder = [](QWidget* parent, const QString& caption, const QString& startFolder) {
      return QFileDialog::getExistingDirectory(parent, caption, startFolder);
    };
  }
  if (!filled.memoryPlan) {
    // Each call builds a fresh SystemMemoryService and awaits its plan.
    filled.memoryPlan = []() -> QCoro::Task<SystemMemoryPlan> { co_return co_await SystemMemoryService().buildPlan(); };
  }
  if (!filled.startLauncherProcess) {
    filled.startLauncherProcess = [](const QStringList& arguments) {
      // Relaunches this application's own executable as a detached process with the given
      // arguments; the result reports whether it started.
      return QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments);
    };
  }
  return filled;
}

}  // namespace tessora::ui
