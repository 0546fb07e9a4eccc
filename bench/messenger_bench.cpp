// The Messages section with 1,000 dialogs and one dialog of 10,000 messages, offscreen: the
// UI-thread work of opening that dialog, of scrolling it from its newest message to its oldest one
// and back a screen at a time, and of one incoming message (in the open dialog, read at its newest
// message, before and after every message has become a row, and in another dialog, which moves
// that dialog to the top of the list of 1,000). The session is signed in against the local
// stand-in of the test support, whose messenger answers with the whole dialog at once.
//
//   tessora_messenger_bench [--dialogs N] [--messages N] [--runs N] [--events N] [--no-scrolling]

#include "state/account.h"
#include "state/messenger_controller.h"
#include "state/user_session.h"
#include "support/session_harness.h"
#include "support/task_runner.h"
#include "ui/messenger/messenger_page.h"
#include "ui/theme/launcher_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <ctime>

using nlohmann::ordered_json;
using tessora::MessengerController;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::test::SessionHarness;

namespace {

constexpr qint64 kBigDialog = 1;
constexpr qint64 kStart = 1765000000000;  // the oldest message, in milliseconds since the epoch

const char* const kLines[] = {
    "Ready for the raid tonight?",
    "Sure, after dinner. Bring the maps!",
    "The bridge on the third island is broken again, somebody should tell the builders before the tournament.",
    "ok",
    "↩ @cora: Ready for the raid tonight?\nYes, 21:00 works for me",
    "I saved the checkpoints, the last jump is still mean.",
};

ordered_json dialogsJson(int count) {
  ordered_json list = ordered_json::array();
  for (int i = 0; i < count; ++i) {
    const qint64 id = i + 1;
    ordered_json dialog{{"id", id}, {"lastMessage", kLines[i % 6]}, {"lastMessageTime", kStart + 10'000'000 - i * 1000},
                        {"unread", i % 7 == 0 ? i % 40 : 0}};
    if (i % 10 == 3) {
      dialog["type"] = "group";
      dialog["title"] = "Club " + std::to_string(i);
      dialog["members"] = ordered_json::array({{{"userId", "42"}, {"login", "neo"}}, {{"userId", "7"}, {"login", "cora"}}});
    } else {
      dialog["member"] = {{"userId", std::to_string(1000 + i)}, {"login", "player_" + std::to_string(i)}};
    }
    list.push_back(dialog);
  }
  return list;
}

QByteArray snapshot(int dialogs, int messages) {
  ordered_json list = ordered_json::array();
  for (int i = 0; i < messages; ++i) {
    const bool own = i % 3 == 0;
    list.push_back({{"id", std::to_string(i + 1)},
                    {"dialogId", kBigDialog},
                    {"fromUserId", own ? "42" : "7"},
                    {"fromLogin", own ? "neo" : "cora"},
                    {"text", kLines[i % 6]},
                    {"mills", kStart + qint64(i) * 97'000},
                    {"edited", i % 50 == 0}});
  }
  ordered_json answer{{"type", "success"}, {"dialogs", dialogsJson(dialogs)}, {"messages", list}, {"messagesHasMore", false}};
  return QByteArray::fromStdString(answer.dump());
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double worst(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

double elapsedMs(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

// Processor time of this thread, as in the catalogue benchmark.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void settleAndPaint(QWidget& window) {
  QCoreApplication::sendPostedEvents();
  window.repaint();
}

// One pass of the event loop.
double timedSlice() {
  QElapsedTimer slice;
  slice.start();
  QCoreApplication::processEvents();
  return elapsedMs(slice);
}

// The UI-thread work of `change`: the change itself, whatever it posted or scheduled at once (the
// list's layout included) and the repaint.
template <typename Change>
void measure(std::vector<double>& wall, std::vector<double>& cpu, QWidget& window, Change change) {
  const double cpuStart = threadCpuMs();
  QElapsedTimer timer;
  timer.start();
  change();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  settleAndPaint(window);
  wall.push_back(elapsedMs(timer));
  cpu.push_back(threadCpuMs() - cpuStart);
}

void report(const char* what, const std::vector<double>& wall, const std::vector<double>& cpu) {
  std::printf("  %-56s median %7.2f ms, worst %7.2f ms (processor: median %6.2f, worst %6.2f; %zu samples)\n", what,
              median(wall), worst(wall), median(cpu), worst(cpu), wall.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int dialogs = 1000, messages = 10000, runs = 3, events = 30;
  const QStringList args = app.arguments();
  const bool scrolling = !args.contains(QStringLiteral("--no-scrolling"));
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == u"--dialogs") dialogs = args[i + 1].toInt();
    if (args[i] == u"--messages") messages = args[i + 1].toInt();
    if (args[i] == u"--runs") runs = args[i + 1].toInt();
    if (args[i] == u"--events") events = args[i + 1].toInt();
  }

  SessionHarness h;
  const QByteArray listOnly = QByteArray::fromStdString(
      ordered_json{{"type", "success"}, {"dialogs", dialogsJson(dialogs)}, {"messages", ordered_json::array()}}.dump());
  const QByteArray whole = snapshot(dialogs, messages);
  h.server.handle("POST", "/messenger/messenger", [&](const tessora::test::RecordedRequest& request) {
    return ServerReply::json(request.body.contains(R"("dialogId":1,)") ? whole : listOnly);
  });
  h.server.reply("POST", "/messenger/dialog/read", ServerReply::json(R"({"type":"success"})"));
  runTask(h.account->signIn(QStringLiteral("neo"), QStringLiteral("secret1")), std::chrono::minutes(5));
  MessengerController& messenger = h.session().messenger();
  runTask(messenger.refresh(), std::chrono::minutes(5));
  std::printf("messenger: %lld dialogs, one of them with %d messages, %d runs\n",
              static_cast<long long>(messenger.dialogs().size()), messages, runs);

  std::vector<double> openWall, openCpu, openPageWall, openSlices;
  std::vector<double> upWall, upCpu, downWall, downCpu;
  std::vector<double> eventWall, eventCpu, otherWall, otherCpu, allRowsWall, allRowsCpu;
  int eventNumber = 0;
  for (int run = 0; run < runs; ++run) {
    messenger.closeDialog();
    QWidget window;
    window.resize(1440, 810);
    tessora::ui::LauncherTheme::applyTo(&window);
    tessora::ui::MessengerPage::Options options;
    options.strings = [] { return tessora::AppStrings(u"en"); };
    options.ownUserId = QStringLiteral("42");
    auto* page = new tessora::ui::MessengerPage(messenger, options, &window);
    page->setGeometry(window.rect());
    window.show();
    settleAndPaint(window);
    auto* list = page->findChild<QListView*>(QStringLiteral("messenger_message_list"));

    // The page's own share of the opening: from the arrival of the messages to the painted page.
    QElapsedTimer pageTimer;
    auto arrived = QObject::connect(&messenger, &MessengerController::messagesChanged, &window, [&] {
      if (messenger.messages().size() < messages) return;
      pageTimer.start();
      QMetaObject::invokeMethod(
          &window,
          [&] {
            settleAndPaint(window);
            openPageWall.push_back(elapsedMs(pageTimer));
          },
          Qt::QueuedConnection);
    });

    // Opening: from the press to the painted dialog, every event-loop slice timed on the way.
    const double cpuStart = threadCpuMs();
    QElapsedTimer timer;
    timer.start();
    auto opening = messenger.openDialog(*messenger.dialogWithId(kBigDialog));
    while (messenger.messages().size() < messages || messenger.isLoading()) {
      openSlices.push_back(timedSlice());
    }
    for (int i = 0; i < 20; ++i) openSlices.push_back(timedSlice());
    settleAndPaint(window);
    openWall.push_back(elapsedMs(timer));
    openCpu.push_back(threadCpuMs() - cpuStart);
    runTask(std::move(opening));
    QObject::disconnect(arrived);

    // One incoming message at a time, in the open dialog (read at its newest message) and in
    // another one.
    const auto incoming = [&](std::vector<double>& wall, std::vector<double>& cpu, std::vector<double>& otherWallOut,
                              std::vector<double>& otherCpuOut) {
      for (int e = 0; e < events; ++e, ++eventNumber) {
        const qint64 at = kStart + qint64(messages + eventNumber) * 97'000;
        measure(wall, cpu, window, [&] {
          messenger._handleFrame(QStringLiteral(
                                     R"({"type":"message/notify","message":{"id":"e%1","dialogId":1,"fromUserId":"7","fromLogin":"cora","text":"One more thing","mills":%2}})")
                                     .arg(eventNumber)
                                     .arg(at));
        });
        const qint64 other = 2 + (eventNumber * 37) % (dialogs - 1);
        measure(otherWallOut, otherCpuOut, window, [&] {
          messenger._handleFrame(QStringLiteral(
                                     R"({"type":"message/notify","message":{"id":"o%1","dialogId":%2,"fromUserId":"9","fromLogin":"max","text":"Are you there?","mills":%3}})")
                                     .arg(eventNumber)
                                     .arg(other)
                                     .arg(at + 1));
        });
      }
    };
    incoming(eventWall, eventCpu, otherWall, otherCpu);

    // Scrolling from the newest message up to the oldest one, a screen at a time (older messages
    // become rows on the way), then down again to the newest.
    QScrollBar* bar = list->verticalScrollBar();
    const int step = std::max(1, list->viewport()->height());
    for (int guard = 0; scrolling && guard < 100'000; ++guard) {
      if (bar->value() == 0 && list->model()->rowCount() >= messenger.messages().size()) break;
      measure(upWall, upCpu, window, [&] { bar->setValue(bar->value() - step); });
    }
    while (scrolling && bar->value() < bar->maximum()) {
      measure(downWall, downCpu, window, [&] { bar->setValue(bar->value() + step); });
    }
    if (list->model()->rowCount() < messenger.messages().size()) {
      std::printf("warning: only %d of %lld messages became rows\n", list->model()->rowCount(),
                  static_cast<long long>(messenger.messages().size()));
    }

    // Incoming messages again, now with every message of the dialog a row.
    std::vector<double> ignoredWall, ignoredCpu;
    incoming(allRowsWall, allRowsCpu, ignoredWall, ignoredCpu);
    delete page;
  }

  std::printf("UI-thread work (wall clock; target under 16 ms, median and worst):\n");
  report("open the dialog: longest event-loop slice", openSlices, openSlices);
  report("open the dialog: the page's share (model, layout, paint)", openPageWall, openPageWall);
  report("open the dialog: press to painted, all slices together", openWall, openCpu);
  report("scroll one screen up, newest to oldest", upWall, upCpu);
  report("scroll one screen down, oldest to newest", downWall, downCpu);
  report("incoming message, open dialog", eventWall, eventCpu);
  report("incoming message, open dialog, all messages rows", allRowsWall, allRowsCpu);
  report("incoming message, another of the dialogs", otherWall, otherCpu);
  h.account->dispose();
  return 0;
}
