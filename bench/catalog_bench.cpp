// The catalogue page with 10,000 games, offscreen: the time to build the page (made, laid out and
// painted once) and the time one search keystroke takes from the changed text to the repainted
// window. The session is signed in against the local stand-in of the test support, whose games
// service answers with the generated catalogue; the game pictures point at addresses that answer
// 404, so the cards show the built-in picture after their first paint.
//
//   tessora_catalog_bench [--games N] [--runs N]

#include "state/account.h"
#include "state/catalog_controller.h"
#include "state/settings_controller.h"
#include "state/user_session.h"
#include "support/session_harness.h"
#include "support/task_runner.h"
#include "ui/catalog/catalog_page.h"
#include "ui/theme/launcher_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRandomGenerator>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <ctime>

using nlohmann::ordered_json;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::test::SessionHarness;

namespace {

// Word pool for generated names and descriptions; several of the typed search texts further down
// ("sky", "dra") are prefixes of these words.
const char* const kWords[] = {"sky",    "island", "castle", "race",   "drift", "forest", "dragon", "mine",
                              "city",   "tower",  "ocean",  "quest",  "magic", "robot",  "farm",   "arena",
                              "zombie", "parkour", "space", "pirate", "snow",  "desert", "lava",   "maze"};
// Twenty-four categories; a category's id is its index plus one, so "Adventure" gets id 1 and
// "Creative" gets id 24.
const char* const kCategories[] = {"Adventure", "Racing",   "Building", "Puzzle",  "Survival", "Arena",
                                   "Parkour",   "Role play", "Horror",  "Tycoon",  "Sports",   "Music",
                                   "Strategy",  "Shooter",  "Sandbox", "Education", "Comedy",  "Mystery",
                                   "Fantasy",   "Sci-fi",   "Stealth", "Social",   "Trivia",   "Creative"};

// Draws `words` words uniformly from kWords and joins them with single spaces, so two words could
// give "lava maze"; zero or fewer words gives an empty string. Each call advances the shared
// generator, so the order of calls decides every later text.
QString phrase(QRandomGenerator& random, int words) {
  QStringList parts;
  for (int i = 0; i < words; ++i) parts << QString::fromLatin1(kWords[random.bounded(int(std::size(kWords)))]);
  return parts.join(QLatin1Char(' '));
}

// Builds the body of the games answer. The fixed seed makes every invocation with the same count
// produce the same catalogue, so figures from separate invocations compare.
QByteArray generatedCatalog(int count, const QString& pictureBase) {
  QRandomGenerator random(20261215);
  ordered_json categories = ordered_json::array();
  for (int i = 0; i < int(std::size(kCategories)); ++i) {
    categories.push_back({{"id", i + 1},
                          {"name", kCategories[i]},
                          {"description", QStringLiteral("Worlds of the kind %1").arg(kCategories[i]).toStdString()},
                          {"translatedName", {{"UK", QStringLiteral("Категорія %1").arg(i + 1).toStdString()}}},
                          {"translatedDescription", {{"EN", phrase(random, 4).toStdString()}}}});
  }
  // Each game embeds full copies of its category objects rather than only their ids.
  ordered_json games = ordered_json::array();
  for (int i = 0; i < count; ++i) {
    ordered_json own = ordered_json::array();
    // Every game gets one uniformly chosen category, and every third game (i % 3 == 0) also gets
    // the category seven places further on, wrapping around. For example, first = 20 adds index 27
    // % 24 = 3, which is "Puzzle" with id 4.
    const int first = random.bounded(int(std::size(kCategories)));
    own.push_back(categories[first]);
    if (i % 3 == 0) own.push_back(categories[(first + 7) % int(std::size(kCategories))]);
    // Names end with the game's index, so they are unique, and the digit texts typed later ("4",
    // "42", "420") also occur in them. "420" is in the names of games 420 and 4200 to 4209. Icon
    // addresses are pictureBase plus "<index>.png", and no reply is registered for them here.
    games.push_back({{"id", QStringLiteral("game-%1").arg(i).toStdString()},
                     {"name", QString(phrase(random, 2) + QStringLiteral(" %1").arg(i)).toStdString()},
                     {"description", phrase(random, 12).toStdString()},
                     {"smallDescription", phrase(random, 6).toStdString()},
                     {"translatedSmallDescription",
                      {{"UK", phrase(random, 6).toStdString()}, {"DE", phrase(random, 6).toStdString()}}},
                     {"translatedFullDescription", {{"EN", phrase(random, 20).toStdString()}}},
                     {"onlinePlayers", random.bounded(500)},
                     {"favorites", random.bounded(2000)},
                     {"icon", {{"originalUrl", QString(pictureBase + QStringLiteral("%1.png").arg(i)).toStdString()}}},
                     {"categories", own}});
  }
  ordered_json answer{{"type", "success"}, {"games", games}, {"categories", categories}};
  return QByteArray::fromStdString(answer.dump());
}

// Takes the list by value so that sorting leaves the caller's list untouched. For an even count it
// returns the upper middle value: with 4 values it takes index 2. It returns 0 when the list is
// empty.
double median(QList<double> values) {
  std::sort(values.begin(), values.end());
  return values.isEmpty() ? 0 : values[values.size() / 2];
}

// Converts nanoseconds to milliseconds and keeps the fraction, which the keystroke figures print
// to two decimals.
double elapsedMs(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

// Processor time of this thread: on a machine shared with other work the wall-clock time also
// counts the time the thread waited for a core.
double threadCpuMs() {
  // Uses a POSIX clock, so this code relies on a system that provides CLOCK_THREAD_CPUTIME_ID.
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Lets layouts and deferred work run, then paints the window at once.
void settleAndPaint(QWidget& window) {
  // Posted events are delivered first so that pending layout requests are applied before
  // repaint(). repaint() paints at once rather than scheduling an update, so the measured time
  // covers both the layout and the paint.
  QCoreApplication::sendPostedEvents();
  window.repaint();
}

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform lets the benchmark run without a display, and a platform the caller has
  // already chosen is kept. The variable has to be set before QApplication is constructed.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int gameCount = 10000;
  int runs = 5;
  const QStringList args = app.arguments();
  // Options are read as name/value pairs; the i + 1 bound ignores a trailing name that has no
  // value. A value that is not a number becomes 0.
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QLatin1String("--games")) gameCount = args[i + 1].toInt();
    if (args[i] == QLatin1String("--runs")) runs = args[i + 1].toInt();
  }

  // The games reply is registered before signing in, so the catalogue printed next is the
  // generated one.
  SessionHarness harness;
  harness.server.reply("GET", "/games/games",
                       ServerReply::json(generatedCatalog(gameCount, harness.server.url("/pictures/").toString())));
  runTask(harness.account->signIn(QStringLiteral("neo"), QStringLiteral("secret1")), std::chrono::minutes(5));
  tessora::CatalogController& catalog = harness.catalog();
  std::printf("catalogue: %lld games, %lld categories\n", static_cast<long long>(catalog.discoverableGames().size()),
              static_cast<long long>(catalog.categories().size()));

  QList<double> builds;
  QList<double> keystrokes;
  QList<double> filters;  // the text change alone: filter, tiles, layout requests
  QList<double> keystrokeCpu;
  // Twenty texts: typing, deleting back to an empty field, then a second word and digits. Each
  // setText call is one keystroke sample, so there are runs × 20 samples.
  const QStringList typed{QStringLiteral("s"),    QStringLiteral("sk"),   QStringLiteral("sky"),  QStringLiteral("sky "),
                          QStringLiteral("sky i"), QStringLiteral("sky is"), QStringLiteral("sky i"), QStringLiteral("sky "),
                          QStringLiteral("sky"),  QStringLiteral("sk"),   QStringLiteral("s"),    QString(),
                          QStringLiteral("d"),    QStringLiteral("dr"),   QStringLiteral("dra"),  QStringLiteral("drag"),
                          QStringLiteral("4"),    QStringLiteral("42"),   QStringLiteral("420"),  QString()};
  // Every run builds a fresh window and page, while the signed-in session and its catalogue are
  // shared by all runs.
  for (int run = 0; run < runs; ++run) {
    QWidget window;
    window.resize(1440, 810);
    tessora::ui::LauncherTheme::applyTo(&window);
    window.show();
    // The window is shown and its events handled before the timer starts, so the build figure
    // holds only the page's own work.
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    // The page is parented to the window and deleted explicitly at the end of the run, before the
    // window goes out of scope.
    auto* page = new tessora::ui::CatalogPage(catalog, harness.account->settings(), {}, &window);
    page->setGeometry(window.rect());
    page->show();
    settleAndPaint(window);
    builds << elapsedMs(timer);

    QLineEdit* search = page->searchField();
    for (const QString& text : typed) {
      const double cpuStart = threadCpuMs();
      timer.restart();
      // The filters sample ends right after setText returns, so it holds only the work done
      // synchronously for the text change. Posted layout work and painting follow in
      // settleAndPaint.
      search->setText(text);
      filters << elapsedMs(timer);
      settleAndPaint(window);
      keystrokes << elapsedMs(timer);
      keystrokeCpu << threadCpuMs() - cpuStart;
      // This pass runs outside the timers, so work queued meanwhile, such as the failed picture
      // answers, does not count toward the next keystroke.
      QCoreApplication::processEvents();  // picture answers between keystrokes, as a user's pauses allow
    }
    delete page;
  }

  std::printf("build the catalogue page: median %.1f ms, max %.1f ms (%d runs)\n", median(builds),
              *std::max_element(builds.begin(), builds.end()), runs);
  std::printf("one search keystroke: median %.2f ms, max %.2f ms (%lld keystrokes; target under 16 ms)\n",
              median(keystrokes), *std::max_element(keystrokes.begin(), keystrokes.end()),
              static_cast<long long>(keystrokes.size()));
  std::printf("  processor time of the UI thread per keystroke: median %.2f ms, max %.2f ms\n", median(keystrokeCpu),
              *std::max_element(keystrokeCpu.begin(), keystrokeCpu.end()));
  std::printf("  of which the text change before painting: median %.2f ms, max %.2f ms\n", median(filters),
              *std::max_element(filters.begin(), filters.end()));
  harness.account->dispose();
  return 0;
}
