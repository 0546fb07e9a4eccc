#pragma once

// What the main screen asks of the desktop around it: opening an address (web pages, mail, a local
// folder in the file manager), the folder chooser, the machine's memory figures and the application's
// foreground state. The system's versions are the defaults; tests put their own in.

#include "services/desktop/system_memory_service.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace tessora::ui {

struct HomeEnvironment {
  // Hands the address to the system; false when the system could not open it.
  std::function<bool(const QUrl&)> openUrl;
  // The system's folder chooser; the empty text when nothing was chosen.
  std::function<QString(QWidget* parent, const QString& caption, const QString& startFolder)> chooseFolder;
  // The memory figures of this machine (the game's heap bounds).
  std::function<QCoro::Task<SystemMemoryPlan>()> memoryPlan;
  // Starts the launcher's own executable detached with the arguments (the separate messenger
  // window); false when it did not start.
  std::function<bool(const QStringList& arguments)> startLauncherProcess;
  // Desktop notification cards for messages (main window only); the screen renderer turns them off.
  bool desktopMessengerCards = true;
  // Whether the shell follows the application's foreground state by itself; a test that drives
  // the state turns this off.
  bool followApplicationState = true;

  // Every member that is not set takes the system's version.
  HomeEnvironment withSystemDefaults() const;
};

}  // namespace tessora::ui
