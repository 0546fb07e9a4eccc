// The game page: Play (disabled while any launch runs, the version picker for those who may choose,
// the world-type question), the version picker's sections and outdated-core warning, the blocks
// that depend on the record, the closing gestures.

#include "ui/catalog/catalog_test_support.h"
#include "ui/catalog/catalog_widgets.h"
#include "ui/catalog/game_detail_page.h"
#include "ui/catalog/play_dialogs.h"
#include "ui/ui_test_helpers.h"
#include "ui/widgets/sheet_host.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <nlohmann/json.hpp>

#include <memory>

using tessora::GameVersionPickerData;
using tessora::LauncherGame;
using tessora::LauncherGameServer;
using tessora::LauncherGameVersion;
using tessora::test::byKey;
using tessora::test::CatalogSession;
using tessora::test::ReplyGate;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::ui::GameDetailPage;
using tessora::ui::GamePageActions;
using tessora::ui::GameVersionDialog;
using tessora::ui::WorldTypeDialog;

// QFETCH and addColumn need these types registered with the meta-type system.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(tessora::LauncherGameVersion)

namespace {

// Paths the fake server answers and counts: connecting to a game, listing its versions, and the
// creator's core versions.
const QByteArray kConnectPath = "/games/launcher/games/connect";
const QByteArray kVersionsPath = "/games/launcher/games/versions";
const QByteArray kCoreVersionsPath = "/games/creator/games/core-versions";

// Noon on a fixed day in UTC, so versions built from different years order by year alone, whatever
// the local time zone.
QDateTime at(int year) { return QDateTime(QDate(year, 6, 1), QTime(12, 0), Qt::UTC); }

// Builds a version record whose version name is "v" plus the id; the optional fields stay absent
// unless given.
LauncherGameVersion version(const QString& id, std::optional<QDateTime> date, bool production = false,
                            std::optional<qint64> status = std::nullopt, std::optional<QString> core = std::nullopt,
                            std::optional<QDateTime> productionAt = std::nullopt) {
  LauncherGameVersion::Fields f;
  f.id = id;
  f.version = QStringLiteral("v") + id;
  f.date = date;
  f.productionAt = productionAt;
  f.isProduction = production;
  f.status = status;
  f.coreVersion = core;
  return LauncherGameVersion(f);
}

QStringList idsOf(const QList<LauncherGameVersion>& versions) {
  QStringList ids;
  // "?" stands for a version without an id.
  for (const auto& v : versions) ids << v.id().value_or("?");
  return ids;
}

// One text field of a JSON request body ("" when absent).
QString bodyField(const tessora::test::RecordedRequest& request, const char* key) {
  // nlohmann::json throws when the body is not JSON or the field is present but not a string, and
  // the exception fails the test.
  const auto body = nlohmann::json::parse(request.body.toStdString());
  return body.contains(key) ? QString::fromStdString(body[key].get<std::string>()) : QString();
}

}  // namespace

class GamePageTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<CatalogSession> s_;
  // How many times the page's back action ran.
  int backs_ = 0;
  QList<QUrl> opened_;
  // What the openUrl action reports back; false makes the page act as if no browser opened.
  bool browserWorks_ = true;

  // Opens a detail page for one catalogue game, with the session's launch controller and actions
  // that record what the page asks for.
  std::unique_ptr<GameDetailPage> pageFor(const QString& id) {
    GamePageActions actions;
    actions.back = [this] { ++backs_; };
    actions.openUrl = [this](const QUrl& url) {
      opened_ << url;
      return browserWorks_;
    };
    actions.loader = &s_->loader;
    auto page = std::make_unique<GameDetailPage>(s_->catalog(), s_->harness.launch(), s_->settings(), s_->game(id), actions);
    page->setWideLayout(true);
    page->resize(1000, 800);
    page->show();  // the play dialogs are sheets inside the page's window
    // Shown and active because the play dialogs are sheets inside this window; the wait's result
    // is ignored here, and waitForDialog checks where dialogs appear.
    page->activateWindow();
    (void)QTest::qWaitForWindowActive(page.get());
    return page;
  }

  // The dialog once it is shown as a sheet inside the page's window; null when none comes.
  template <typename Dialog>
  Dialog* waitForDialog(QWidget* page) {
    // Waits up to ten seconds for a visible dialog of that type among the page's children.
    Dialog* dialog = nullptr;
    (void)QTest::qWaitFor([&] { return (dialog = page->findChild<Dialog*>()) && dialog->isVisible(); }, 10000);
    if (!dialog || !dialog->isVisible()) return nullptr;
    // A dialog in a window of its own, or one that is not the topmost sheet, is reported and
    // treated as no dialog, so QVERIFY(dialog) fails.
    if (dialog->isWindow() || dialog->window() != page->window() || tessora::ui::topSheet(page->window()) != dialog) {
      qWarning("the dialog is not a sheet inside the page's window");
      return nullptr;
    }
    return dialog;
  }

 private slots:
  // Resets the recorded actions and makes the browser work again, since some tests switch it off.
  void init() {
    s_ = std::make_unique<CatalogSession>();
    backs_ = 0;
    opened_.clear();
    browserWorks_ = true;
  }
  void cleanup() { s_.reset(); }

  // --- Play -----------------------------------------------------------------------------------------

  void playIsDisabledWhileAnyLaunchRuns() {
    s_->signIn();
    auto gate = std::make_shared<ReplyGate>();
    // A 503 held back by the gate keeps the launch in flight for as long as the test needs.
    ServerReply busy = ServerReply::withStatus(503);
    busy.heldBy = gate;
    s_->harness.server.reply("POST", kConnectPath, busy);
    auto sky = pageFor("g-sky");
    auto build = pageFor("g-build");
    auto* skyPlay = byKey<QPushButton>(sky.get(), "game_play_button");
    QVERIFY(skyPlay->isEnabled());

    // The launch is started but not awaited.
    auto launch = s_->harness.launch().launchGame(s_->game("g-build"));
    // Waiting for the connect request to reach the server makes sure the launch is under way
    // before the buttons are checked.
    QTRY_COMPARE_WITH_TIMEOUT(s_->harness.server.requestCount(kConnectPath), 1, 10000);
    // Every button of every game page waits; the launching game's Play shows progress.
    QVERIFY(!skyPlay->isEnabled());
    QVERIFY(!byKey<QPushButton>(sky.get(), "game_favorite_button")->isEnabled());
    QVERIFY(byKey<QWidget>(sky.get(), "game_play_progress")->isHidden());
    QVERIFY(!byKey<QWidget>(build.get(), "game_play_progress")->isHidden());

    // Play on another game meanwhile does nothing at all.
    runTask(sky->playGame());
    // The other page's Play sent no connect request and set no error.
    QCOMPARE(s_->harness.server.requestCount(kConnectPath), 1);
    QVERIFY(!s_->harness.errorText());

    // Releasing the 503 lets the launch end; afterwards Play is enabled again and the progress is
    // gone.
    gate->open();
    runTask(std::move(launch));
    QVERIFY(skyPlay->isEnabled());
    QVERIFY(byKey<QWidget>(build.get(), "game_play_progress")->isHidden());
  }

  void aWorldTypeIsAskedForAndPlayGoesOnWithIt() {
    s_->signIn();
    // The queued reply answers the first connect with the world-type question, and the standing
    // 503 reply is for the request that follows.
    s_->harness.server.enqueue(
        "POST", kConnectPath,
        ServerReply::json(R"({"requiresWorldType":true,"requestId":"r-1","allowedWorldTypes":["flat","default"]})"));
    s_->harness.server.reply("POST", kConnectPath, ServerReply::withStatus(503));
    auto page = pageFor("g-sky");
    auto play = page->playGame();

    auto* dialog = waitForDialog<WorldTypeDialog>(page.get());
    QVERIFY(dialog);
    QCOMPARE(dialog->offeredTypes(), (QStringList{"flat", "default"}));
    QCOMPARE(dialog->selectedType(), QString("flat"));
    // Clicking anywhere on the row selects its type, not only clicking the radio button.
    QTest::mouseClick(byKey<QWidget>(dialog, "world_type_default_row"), Qt::LeftButton);
    QCOMPARE(dialog->selectedType(), QString("default"));
    QVERIFY(!byKey<QRadioButton>(dialog, "world_type_flat")->isChecked());
    tessora::test::press(dialog, "world_type_create");
    runTask(std::move(play));

    const auto connects = s_->harness.server.requests(kConnectPath);
    QCOMPARE(connects.size(), qsizetype(2));
    // The second connect carries the chosen type and repeats the requestId from the first reply.
    QCOMPARE(bodyField(connects[1], "worldType"), QString("default"));
    QCOMPARE(bodyField(connects[1], "requestId"), QString("r-1"));
  }

  void cancellingTheWorldTypeEndsPlay() {
    s_->signIn();
    s_->harness.server.reply("POST", kConnectPath, ServerReply::json(R"({"requiresWorldType":true,"requestId":"r-1"})"));
    auto page = pageFor("g-sky");
    auto play = page->playGame();
    auto* dialog = waitForDialog<WorldTypeDialog>(page.get());
    QVERIFY(dialog);
    // The service listed no types: "default" stands for them.
    QCOMPARE(dialog->offeredTypes(), (QStringList{"default"}));
    tessora::test::press(dialog, "world_type_cancel");
    runTask(std::move(play));
    // Cancelling sends no second connect.
    QCOMPARE(s_->harness.server.requestCount(kConnectPath), 1);
  }

  void offeredWorldTypes_data() {
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<QStringList>("offered");
    // The rows show the rule: only flat and default are known, unknown and repeated types are
    // dropped, the given order is kept, and when no known type is left both are offered, default
    // first.
    QTest::newRow("only unknown types") << QStringList{"amplified", "largeBiomes"} << QStringList{"default", "flat"};
    QTest::newRow("flat first") << QStringList{"flat", "default"} << QStringList{"flat", "default"};
    QTest::newRow("repeated, unknown left out") << QStringList{"default", "amplified", "default"}
                                                << QStringList{"default"};
    QTest::newRow("none") << QStringList{} << QStringList{"default", "flat"};
  }
  void offeredWorldTypes() {
    QFETCH(QStringList, allowed);
    QFETCH(QStringList, offered);
    QCOMPARE(tessora::ui::offeredWorldTypes(allowed), offered);
    WorldTypeDialog dialog(tessora::AppStrings(u"en"), allowed);
    // The dialog preselects the first offered type.
    QCOMPARE(dialog.selectedType(), offered.first());
    QCOMPARE(byKey<QRadioButton>(&dialog, "world_type_" + offered.first())->isChecked(), true);
  }

  // --- Version picker -------------------------------------------------------------------------------

  void versionPickerSections_data() {
    QTest::addColumn<QList<LauncherGameVersion>>("versions");
    QTest::addColumn<std::optional<QString>>("latestCore");
    QTest::addColumn<QString>("production");
    QTest::addColumn<QStringList>("development");
    QTest::addColumn<bool>("outdated");
    QTest::addColumn<QString>("currentCore");

    // Dates decide the order, and status and the production mark decide the section: prod is the
    // marked production version, so main-by-status, status 10 without the mark, is in neither
    // section here.
    const QList<LauncherGameVersion> mixed{
        version("d-old", at(2022), false, 0, "1.0"),
        version("main-by-status", at(2023), false, 10),
        version("d-new", at(2025), false, 1, "1.2"),
        version("prod", at(2021), true, 2, std::nullopt, at(2024)),
        version("7", std::nullopt, false, 3),
    };
    // The newest DEV version, d-new, is on core 1.2 while the latest core is 1.3, so the core is
    // outdated; 7 has no date and comes last.
    QTest::newRow("newest first, production apart") << mixed << std::optional<QString>("1.3") << "prod"
                                                    << QStringList{"d-new", "d-old", "7"} << true << "1.2";
    // 1.2.0 compares equal to 1.2, so nothing is outdated.
    QTest::newRow("core up to date") << mixed << std::optional<QString>("1.2.0") << "prod"
                                     << QStringList{"d-new", "d-old", "7"} << false << "1.2";
    QTest::newRow("latest core unknown") << mixed << std::optional<QString>() << "prod"
                                         << QStringList{"d-new", "d-old", "7"} << false << "1.2";
    // Without a marked production version the status-10 version takes its place, and a newest DEV
    // version without core gives "—".
    QTest::newRow("status Main without the production mark")
        << QList<LauncherGameVersion>{version("main-by-status", at(2023), false, 10), version("d", at(2020))}
        << std::optional<QString>() << "main-by-status" << QStringList{"d"} << false << "—";
    // A known latest core against a newest DEV version of unknown core counts as outdated.
    QTest::newRow("newest DEV without core") << QList<LauncherGameVersion>{version("d", at(2020))}
                                             << std::optional<QString>("1.4") << "" << QStringList{"d"} << true << "—";
    // With no DEV version the current core is empty and there is no warning.
    QTest::newRow("no DEV versions") << QList<LauncherGameVersion>{version("p", at(2020), true)}
                                     << std::optional<QString>("9.0") << "p" << QStringList{} << false << "";
  }
  void versionPickerSections() {
    QFETCH(QList<LauncherGameVersion>, versions);
    QFETCH(std::optional<QString>, latestCore);
    QFETCH(QString, production);
    QFETCH(QStringList, development);
    QFETCH(bool, outdated);
    QFETCH(QString, currentCore);
    const GameVersionPickerData data({versions, latestCore});
    const auto sections = tessora::ui::versionPickerSections(data);
    QCOMPARE(sections.production ? sections.production->id().value_or("?") : QString(), production);
    QCOMPARE(idsOf(sections.development), development);
    QCOMPARE(sections.coreOutdated, outdated);
    QCOMPARE(sections.currentCore, currentCore);

    // The dialog shows one card per version in both sections and a placeholder label for each
    // empty section.
    GameVersionDialog dialog(tessora::AppStrings(u"en"), data, {});
    QCOMPARE(dialog.versionCards().size(), development.size() + (production.isEmpty() ? 0 : 1));
    QCOMPARE(byKey<QWidget>(&dialog, "outdated_core_warning") != nullptr, outdated);
    QCOMPARE(byKey<QLabel>(&dialog, "no_production_version") != nullptr, production.isEmpty());
    QCOMPARE(byKey<QLabel>(&dialog, "no_development_versions") != nullptr, development.isEmpty());
    if (outdated) {
      // The message names the newest DEV version's core first and the latest core second.
      QCOMPARE(byKey<QLabel>(&dialog, "outdated_core_message")->text(),
               QString("The latest DEV version uses core %1, while the current core is %2. Open the developer "
                       "dashboard and move the game to the latest core in the Versions section.")
                   .arg(currentCore, *latestCore));
    }
  }

  void aTesterPicksAVersionBeforePlay() {
    s_->signIn();
    // Dates are milliseconds since the epoch.
    s_->harness.server.reply("GET", kVersionsPath, ServerReply::json(R"({"type":"success","versions":[
        {"version":"1.0","id":"v-10","status":10,"date":1600000000000},
        {"version":"1.1-dev","id":"v-11","status":1,"date":1700000000000,"description":"New bridges"}]})"));
    s_->harness.server.reply("POST", kConnectPath, ServerReply::withStatus(503));
    auto page = pageFor("g-secret");  // the user is a tester of it
    auto play = page->playGame();

    auto* dialog = waitForDialog<GameVersionDialog>(page.get());

    QVERIFY(dialog);
    // Loading the picker counted as a launch; the dialog waits for the player.
    QVERIFY(!s_->harness.launch().launchingGameId());
    // The status-10 version, 1.0, comes first; the status-1 version shows as In review.
    QCOMPARE(dialog->versionCards().size(), qsizetype(2));
    QCOMPARE(dialog->versionCards()[0]->property("versionName").toString(), QString("1.0"));
    QCOMPARE(byKey<QLabel>(dialog->versionCards()[1], "version_status_badge")->text(), QString("In review"));
    QCOMPARE(s_->harness.server.requestCount(kCoreVersionsPath), 0);  // a tester sees no core warning
    // Clicking the second card picks v-11, which the connect request then names.
    QTest::mouseClick(dialog->versionCards()[1], Qt::LeftButton);
    runTask(std::move(play));

    const auto connects = s_->harness.server.requests(kConnectPath);
    QCOMPARE(connects.size(), qsizetype(1));
    QCOMPARE(bodyField(connects[0], "gameVersionId"), QString("v-11"));
  }

  void closingThePickerPlaysNothing_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("cancel") << "version_dialog_cancel";
    QTest::newRow("close") << "version_dialog_close";
    // An empty button name means Escape on the focused widget instead of a button.
    QTest::newRow("Escape") << "";
  }
  void closingThePickerPlaysNothing() {
    QFETCH(QString, button);
    s_->signIn();
    s_->harness.server.reply("GET", kVersionsPath,
                             ServerReply::json(R"({"type":"success","versions":[{"version":"1.0","id":"1"}]})"));
    auto page = pageFor("g-secret");
    auto play = page->playGame();
    auto* dialog = waitForDialog<GameVersionDialog>(page.get());
    QVERIFY(dialog);
    if (button.isEmpty()) {
      // Escape only reaches the dialog if keyboard focus is already inside it.
      QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else {
      byKey<QPushButton>(dialog, button)->click();
    }
    runTask(std::move(play));
    // No connect request: closing the picker ends play.
    QCOMPARE(s_->harness.server.requestCount(kConnectPath), 0);
  }

  void pickerProblemsBecomeShortMessages_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // An empty list and a refusal each get their own short message; the service's own text is not
    // shown.
    QTest::newRow("no versions") << 200 << QByteArray(R"({"type":"success","versions":[]})")
                                 << "This game has no created versions yet.";
    QTest::newRow("refused") << 200 << QByteArray(R"({"type":"error","message":"Versions are locked"})")
                             << "Games service rejected the request.";
  }
  void pickerProblemsBecomeShortMessages() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    s_->signIn();
    s_->harness.server.reply("GET", kVersionsPath, ServerReply::json(body, status));
    auto page = pageFor("g-secret");
    // playGame finishes without a dialog ever appearing.
    runTask(page->playGame());
    QVERIFY(!page->findChild<GameVersionDialog*>());
    QVERIFY(!page->shortMessage()->isHidden());
    QCOMPARE(page->shortMessage()->text(), message);
    QCOMPARE(s_->harness.server.requestCount(kConnectPath), 0);
  }

  void theOwnerSeesTheOutdatedCoreAndOpensTheVersionsPage() {
    s_->signIn();
    // The only DEV version has no core, so the message names "—" against the latest 1.4.0.
    s_->harness.server.reply("GET", kVersionsPath, ServerReply::json(R"({"type":"success","versions":[
        {"version":"2.0-dev","id":"v-20","status":0,"date":1700000000000}]})"));
    s_->harness.server.reply("GET", kCoreVersionsPath, ServerReply::json(R"({"type":"success","latest":"1.4.0"})"));
    // The browser fails here, so opening the versions page also shows the short message.
    browserWorks_ = false;
    auto page = pageFor("g-race");  // created by the signed-in user
    auto play = page->playGame();
    auto* dialog = waitForDialog<GameVersionDialog>(page.get());
    QVERIFY(dialog);
    QVERIFY(byKey<QLabel>(dialog, "outdated_core_message")->text().contains("uses core —, while the current core is 1.4.0"));
    tessora::test::press(dialog, "outdated_core_open_versions");
    QCOMPARE(opened_.size(), qsizetype(1));
    QVERIFY(opened_[0].path().endsWith("/creator/games/g-race/versions"));
    QVERIFY(dialog->isVisible());  // the dialog stays open
    QVERIFY(page->shortMessage()->text().startsWith("We are having technical problems."));
    // Cancelling lets the play task finish, so runTask returns.
    tessora::test::press(dialog, "version_dialog_cancel");
    runTask(std::move(play));
  }

  // --- Blocks ---------------------------------------------------------------------------------------

  void serversBlockOnlyWithServers() {
    s_->signIn();
    auto without = pageFor("g-sky");
    // A game without servers has no servers block, and a missing creation date reads "—".
    QVERIFY(!byKey<QWidget>(without.get(), "game_servers"));
    QCOMPARE(byKey<QLabel>(without.get(), "game_stat_created")->text(), QString("—"));

    LauncherGame::Fields fields = s_->game("g-sky").fields();
    // The host comes out trimmed and, with port 0, without a port.
    fields.servers = {LauncherGameServer({.id = "7", .onlinePlayers = 3, .slotCount = 20, .host = " 10.0.0.5 ", .port = 0})};
    // setGame rebuilds the blocks from the new record on the same page.
    without->setGame(LauncherGame(fields));
    const auto rows = without->findChildren<QWidget*>("game_server_row");
    QCOMPARE(rows.size(), qsizetype(1));
    QStringList texts;
    for (auto* label : rows[0]->findChildren<QLabel*>()) texts << label->text();
    QVERIFY(texts.contains("Server #7"));
    QVERIFY(texts.contains("10.0.0.5"));
  }

  void serverTextsAreShownAsTheyAre() {
    s_->signIn();
    auto page = pageFor("g-sky");
    LauncherGame::Fields fields = s_->game("g-sky").fields();
    // Markup in service texts must come out literally: each of the three text labels is plain text
    // and shows the raw string.
    fields.title = "<b>Sky</b> <img src=\"/etc/hosts\">";
    fields.smallDescription = "<a href=\"https://evil.example\">click</a>";
    fields.fullDescription = "<h1>Big</h1><table><tr><td>x</td></tr></table>";
    page->setGame(LauncherGame(fields));
    for (const char* key : {"game_title", "game_small_description", "game_full_description"}) {
      auto* label = byKey<QLabel>(page.get(), key);
      QVERIFY2(label, key);
      QCOMPARE(label->textFormat(), Qt::PlainText);
    }
    QCOMPARE(byKey<QLabel>(page.get(), "game_title")->text(), fields.title);
    QCOMPARE(byKey<QLabel>(page.get(), "game_full_description")->text(), *fields.fullDescription);
  }

  void theDetailsReplaceTheRecordWhenTheyArrive() {
    s_->signIn();
    const QByteArray catalogue = tessora::test::catalogPagesFixture("catalog.json");
    // Requests naming gameId g-sky get the detail record, and every other request gets the
    // catalogue fixture.
    s_->harness.server.handle("GET", "/games/games", [catalogue](const tessora::test::RecordedRequest& request) {
      if (request.queryValue("gameId") == "g-sky") {
        return ServerReply::json(R"({"type":"success","game":{"id":"g-sky","name":"Sky Islands HD","visits":900}})");
      }
      return ServerReply::json(catalogue);
    });
    auto page = pageFor("g-sky");
    // The details arrive after the page is built, so the title is polled until it changes.
    QTRY_COMPARE_WITH_TIMEOUT(byKey<QLabel>(page.get(), "game_title")->text(), QString("Sky Islands HD"), 10000);
    QCOMPARE(byKey<QLabel>(page.get(), "game_stat_visits")->text(), QString("900"));
  }

  void creatorButtonsOpenTheWebsiteOrSayWhy() {
    s_->signIn();
    auto page = pageFor("g-race");
    // With a working browser the edit page opens and no message shows.
    tessora::test::press(page.get(), "game_edit_button");
    QVERIFY(opened_.at(0).path().endsWith("/creator/games/g-race/edit"));
    QVERIFY(page->shortMessage()->isHidden());
    browserWorks_ = false;
    // With a failing browser the versions page is still requested and the short message appears.
    tessora::test::press(page.get(), "game_controls_button");
    QVERIFY(opened_.at(1).path().endsWith("/creator/games/g-race/versions"));
    QVERIFY(!page->shortMessage()->isHidden());

    auto visitor = pageFor("g-sky");
    // A game the user did not create has no edit button.
    QVERIFY(!byKey<QPushButton>(visitor.get(), "game_edit_button"));
  }

  // --- Closing gestures -----------------------------------------------------------------------------

  void closingGestures_data() {
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("ms");
    QTest::addColumn<bool>("closes");
    // Each row gives the horizontal travel in pixels, the time in ms and whether back runs; only
    // the fast rightward swipe closes.
    QTest::newRow("fast swipe right") << 200 << 100 << true;
    QTest::newRow("slow swipe right") << 200 << 1000 << false;
    QTest::newRow("fast swipe left") << -200 << 100 << false;
  }
  void closingGestures() {
    QFETCH(int, dx);
    QFETCH(int, ms);
    QFETCH(bool, closes);
    s_->signIn();
    auto page = pageFor("g-sky");
    page->show();
    QWidget* surface = byKey<QWidget>(page.get(), "game_page_content");
    const QPointF start(300, 200);
    // Events carry explicit timestamps, so the swipe speed comes from dx and ms and not from the
    // wall clock.
    const auto send = [&](QEvent::Type type, QPointF point, quint64 time) {
      QMouseEvent event(type, point, surface->mapToGlobal(point), Qt::LeftButton,
                        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
      event.setTimestamp(time);
      QApplication::sendEvent(surface, &event);
    };
    send(QEvent::MouseButtonPress, start, 1000);
    // A move halfway, half the time in, between press and release.
    send(QEvent::MouseMove, start + QPointF(dx / 2.0, 0), 1000 + ms / 2);
    send(QEvent::MouseButtonRelease, start + QPointF(dx, 0), 1000 + ms);
    QCOMPARE(backs_, closes ? 1 : 0);
  }

  void horizontalScrollToTheRightCloses() {
    s_->signIn();
    auto page = pageFor("g-sky");
    page->show();
    QWidget* viewport = byKey<QWidget>(page.get(), "game_page_content")->parentWidget();
    // Sends one horizontal wheel step with the given angle delta to the scroll area's viewport.
    const auto scroll = [&](int x) {
      QWheelEvent wheel(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(x, 0),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(viewport, &wheel);
    };
    // A step of 60 either way does not close; a step of -120 does.
    scroll(60);
    scroll(-60);
    QCOMPARE(backs_, 0);
    scroll(-120);
    QCOMPARE(backs_, 1);
  }
};

// QTEST_MAIN instead of the GUI-less form, since these tests build widgets.
QTEST_MAIN(GamePageTest)
#include "test_game_page.moc"
