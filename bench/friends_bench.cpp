// The friends page with many friends and requests, offscreen: the UI-thread time to open the page
// (made, laid out and painted with its list), one search keystroke (from the changed text to the
// repainted window; the search itself waits for the debounce) and one presence change (a friends
// answer in which one friend started playing, from the changed list to the repainted window). The
// session is signed in against the local stand-in of the test support.
//
//   tessora_friends_bench [--friends N] [--requests N] [--runs N]

#include "services/clock.h"
#include "state/account.h"
#include "state/friends_controller.h"
#include "state/profile_controller.h"
#include "state/user_session.h"
#include "support/session_harness.h"
#include "support/task_runner.h"
#include "ui/friends/friends_page.h"
#include "ui/theme/launcher_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

using nlohmann::ordered_json;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::test::SessionHarness;

namespace {

QByteArray friendsAnswer(int friends, int requests, int playing) {
  ordered_json list = ordered_json::object(), incoming = ordered_json::object(), presence = ordered_json::object();
  for (int i = 0; i < friends; ++i) {
    const std::string id = std::to_string(10000 + i);
    list[id] = {{"profile", {{"login", "player_" + std::to_string(i)}, {"realName", "Player " + std::to_string(i)}}}};
    presence[id] = {{"state", i == playing ? "PLAYING" : (i % 3 == 0 ? "ONLINE" : "OFFLINE")}, {"gameId", i == playing ? "survival" : ""}};
  }
  for (int i = 0; i < requests; ++i) {
    incoming[std::to_string(50000 + i)] = {{"profile", {{"login", "asker_" + std::to_string(i)}}}, {"requestId", i + 1}};
  }
  ordered_json answer{{"type", "success"}, {"presence", presence}, {"list", list}, {"requestsToMe", incoming}, {"requestsFromMe", ordered_json::object()}};
  return QByteArray::fromStdString(answer.dump());
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void paintNow(QWidget& window) {
  QPixmap target(window.size());
  window.render(&target);
}

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int friends = 1000, requests = 200, runs = 15;
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == u"--friends") friends = args[i + 1].toInt();
    if (args[i] == u"--requests") requests = args[i + 1].toInt();
    if (args[i] == u"--runs") runs = args[i + 1].toInt();
  }
  SessionHarness h;
  h.server.reply("GET", "/users/friends", ServerReply::json(friendsAnswer(friends, requests, -1)));
  runTask(h.account->initializeLocalEnvironment());
  runTask(h.account->signIn(QStringLiteral("neo"), QStringLiteral("secret1")));

  std::vector<double> open, keystroke, presence;
  for (int run = 0; run < runs; ++run) {
    QWidget window;
    tessora::ui::LauncherTheme::applyTo(&window);
    window.resize(1440, 810);
    QElapsedTimer timer;
    timer.start();
    auto* page = new tessora::ui::FriendsPage(*h.account, h.friends(), h.profile(), tessora::Clock::system(), {}, &window);
    page->resize(window.size());
    window.show();
    paintNow(window);
    open.push_back(timer.nsecsElapsed() / 1e6);
    QCoreApplication::processEvents();

    timer.restart();
    page->searchField()->setText(run % 2 ? QStringLiteral("pl") : QStringLiteral("pla"));
    paintNow(window);
    keystroke.push_back(timer.nsecsElapsed() / 1e6);
    page->searchField()->clear();

    // One friend starts playing: the answer arrives, the list is replaced and painted again.
    h.server.reply("GET", "/users/friends", ServerReply::json(friendsAnswer(friends, requests, run)));
    double applied = 0;
    QObject::connect(&h.friends(), &tessora::FriendsController::friendsChanged, page, [&] {
      QElapsedTimer step;
      step.start();
      QCoreApplication::sendPostedEvents();
      paintNow(window);
      applied = step.nsecsElapsed() / 1e6;
    });
    runTask(h.friends().refreshFriends(true));
    presence.push_back(applied);
  }
  std::printf("friends page, %d friends and %d requests, %d runs (median ms of UI-thread work)\n", friends, requests, runs);
  std::printf("  open page:         %.2f\n", median(open));
  std::printf("  search keystroke:  %.2f\n", median(keystroke));
  std::printf("  presence change:   %.2f (list replaced and repainted; the JSON read is not on this path's clock)\n",
              median(presence));
  return 0;
}
