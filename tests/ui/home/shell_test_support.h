#pragma once

// A signed-in account on the local stand-in services and a main screen over it, with the desktop
// faked: addresses handed to the system are recorded, the folder chooser answers what the test
// set, the machine has 16 GiB, and the foreground state is driven by the test.

#include "services/desktop/game_process.h"
#include "support/session_harness.h"
#include "support/stand_in_games.h"
#include "support/task_runner.h"
#include "ui/home/home_shell.h"
#include "ui/theme/launcher_theme.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <memory>

namespace tessora::test {

// Clicks any kind of button (the bottom menu's items are tool buttons).
inline void tap(const QWidget* root, const QString& key) {
  auto* button = root ? root->findChild<QAbstractButton*>(key) : nullptr;
  if (!button) throw std::runtime_error(QString(QStringLiteral("no button ") + key).toStdString());
  button->click();
}

class ShellFixture {
 public:
  ShellFixture() { ui::LauncherTheme::setAnimationsEnabled(false); }

  Account& account() { return *h.account; }
  AppStrings strings() { return h.account->strings(); }

  void signIn() {
    runTask(h.account->initializeLocalEnvironment());
    runTask(h.account->signIn(QStringLiteral("neo"), QStringLiteral("secret1")));
    QVERIFY(h.account->user());
  }

  ui::HomeEnvironment environment() {
    ui::HomeEnvironment environment;
    environment.openUrl = [this](const QUrl& url) {
      opened << url;
      return openSucceeds;
    };
    environment.chooseFolder = [this](QWidget*, const QString& caption, const QString& start) {
      chooserCalls << QStringList{caption, start};
      return chosenFolder;
    };
    environment.memoryPlan = [this]() -> QCoro::Task<SystemMemoryPlan> {
      const SystemMemoryPlan copy = plan;
      co_return copy;
    };
    environment.followApplicationState = false;
    return environment;
  }

  ui::HomeShell& makeShell(int width, ui::HomePages pages = {}) {
    shell = std::make_unique<ui::HomeShell>(*h.account, std::move(pages), environment());
    shell->resize(width, 720);
    shell->show();
    return *shell;
  }

  // The main screen as the launcher shows it: built first, then placed into a window that carries the
  // theme's style sheet.
  ui::HomeShell& makeShellInThemedWindow(QSize size, ui::HomePages pages = {}) {
    window = std::make_unique<QWidget>();
    ui::LauncherTheme::applyTo(window.get());
    auto* built = new ui::HomeShell(*h.account, std::move(pages), environment());
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(built);
    window->resize(size);
    window->show();
    return *built;
  }

  // Lets the notices that wait for the end of the current frame appear.
  static void settle() {
    for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
  }

  // Presses Play on a game the games service refuses with `code` (NO_FREE_SERVER,
  // GAME_CORE_VERSION_UNSUPPORTED, ...): the refusal then waits as an error notice.
  void refuseLaunch(const QByteArray& code) {
    h.server.reply("POST", "/games/launcher/games/connect",
                   ServerReply::json(QByteArray(R"({"type":"error","code":")") + code + "\"}"));
    runTask(h.launch().launchGame(skyIslandsGame()));
  }

  SessionHarness h;
  QList<QUrl> opened;
  bool openSucceeds = true;
  QString chosenFolder;
  QList<QStringList> chooserCalls;
  SystemMemoryPlan plan = SystemMemoryPlan::forTotalMemory(16384);
  std::unique_ptr<ui::HomeShell> shell;
  std::unique_ptr<QWidget> window;  // the themed window of makeShellInThemedWindow, with its shell
};

}  // namespace tessora::test
