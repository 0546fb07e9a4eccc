// The moderation page over a signed-in moderator on the local stand-in services: which view the
// queue shows, a review's detail and its failures, the launch banner's reasons and button, the
// review world-type question, texts from the review shown as plain text, and the "To review"
// section shown only to those who may moderate.

#include "state/launch_controller.h"
#include "state/moderation_controller.h"
#include "ui/home/shell_test_support.h"
#include "ui/moderation/moderation_page.h"
#include "ui/moderation/moderation_review_widgets.h"
#include "ui/ui_test_helpers.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

using namespace tessora;
using tessora::test::byKey;
using tessora::test::press;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::test::ShellFixture;
using tessora::ui::ModerationPage;
using View = tessora::ui::ModerationPage::View;
using Json = nlohmann::ordered_json;

// These declarations let QTest::addColumn and QFETCH carry ServerReply and View values in data
// rows.
Q_DECLARE_METATYPE(tessora::test::ServerReply)
Q_DECLARE_METATYPE(tessora::ui::ModerationPage::View)

namespace {

// The test server answers each path per test, and requests(path) lets a test count and read what
// the page sent there.
const QByteArray kPendingPath = "/games/launcher/moderation/pending";
const QByteArray kReviewPath = "/games/launcher/moderation/review";
const QByteArray kLaunchPath = "/games/launcher/moderation/launch";
const QByteArray kConnectPath = "/games/launcher/moderation/connect";

// Two reviews: one whose snapshot is lost, one that says nothing about it. The names hold markup.
const QByteArray kQueue = R"({"data":{"reviews":[ {"versionId":"v-2","gameId":"mine","submittedAt":1700000500000,"game":{"name":"<b>Deep</b> Mine"}, "developer":{"id":"7","login":"<i>cora</i>"},"changes":{"name":"<h1>Big</h1>"}}, {"versionId":"v-1","gameId":"harbor","submittedAt":1700000000000,"snapshotAvailable":false}]}})";

}  // namespace

// A fresh fixture is created per test in init(), so each test starts signed out with no server
// replies set. The page is built over the fixture's controllers and settings, so cleanup()
// destroys the page before the fixture.
class ModerationPageTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ShellFixture> f_;
  // The page is created by makePage() and owned here until cleanup().
  std::unique_ptr<ModerationPage> page_;
  // These two members back the page's askWorldType action. askedWorldTypes_ records the list the
  // page offered, and worldTypeAnswer_ is what the action returns; when it is empty, no type was
  // chosen.
  QStringList askedWorldTypes_;
  std::optional<QString> worldTypeAnswer_;

  // This is the session's moderation controller, whose queue and loading state the tests read and
  // refresh directly.
  ModerationController& desk() { return f_->h.session().moderation(); }

  // The login reply gives the Moderator role, and the pending-queue reply defaults to the
  // two-review queue. The wait requires exactly one pending request and loading finished, so a
  // page built afterwards sees a settled queue.
  void signInModerator(ServerReply pending = ServerReply::json(kQueue)) {
    f_->h.server.reply("POST", "/auth/login/launcherPC",
                       ServerReply::json(R"({"type":"success","userId":"42","token":"tok+1","role":"Moderator"})"));
    f_->h.server.reply("GET", kPendingPath, pending);
    f_->signIn();
    QTRY_VERIFY(f_->h.server.requests(kPendingPath).size() == 1 && !desk().isLoadingModerationQueue());
  }

  // The world-type question is replaced by a coroutine that opens no dialog. The page is shown at
  // width x 800, and settle() processes layout, so positions and visibility read correctly
  // afterwards.
  ModerationPage& makePage(int width = 1200) {
    ui::ModerationPageActions actions;
    actions.askWorldType = [this](QWidget*, QStringList types) -> QCoro::Task<std::optional<QString>> {
      askedWorldTypes_ = types;
      // worldTypeAnswer_ is read only when the coroutine runs, so a test must set it before the
      // page launches.
      const std::optional<QString> answer = worldTypeAnswer_;
      co_return answer;
    };
    page_ = std::make_unique<ModerationPage>(desk(), f_->h.session().launch(), f_->h.settings(), std::move(actions));
    page_->resize(width, 800);
    page_->show();
    ShellFixture::settle();
    return *page_;
  }

  // This opens the queue's first entry (v-2 in kQueue) and waits until loading ends, whether it
  // ends in review or reviewFailed.
  void openFirstReview(ServerReply review) {
    f_->h.server.reply("GET", kReviewPath, review);
    page_->openReview(desk().moderationQueue().at(0));
    QTRY_VERIFY(page_->view() != View::reviewLoading);
    ShellFixture::settle();
  }

 private slots:
  void init() {
    f_ = std::make_unique<ShellFixture>();
    askedWorldTypes_.clear();
    worldTypeAnswer_.reset();
  }
  // The page is reset first because it was built over references taken from the fixture's session.
  void cleanup() {
    page_.reset();
    f_.reset();
  }

  // Each reply maps to a view and to a widget key that must exist in that view. With a 500 and
  // nothing loaded, the page shows failed rather than empty.
  void queueViews_data() {
    QTest::addColumn<ServerReply>("pending");
    QTest::addColumn<View>("view");
    QTest::addColumn<QString>("shown");
    QTest::newRow("reviews") << ServerReply::json(kQueue) << View::queue << "moderation_review_card_v-2";
    QTest::newRow("empty queue") << ServerReply::json(R"({"reviews":[]})") << View::empty << "moderation_empty_refresh";
    QTest::newRow("failed with an empty queue: the error, not the empty message")
        << ServerReply::withStatus(500) << View::failed << "moderation_load_failed_refresh";
    QTest::newRow("refused") << ServerReply::withStatus(403) << View::accessDenied << "moderation_access_denied";
  }
  void queueViews() {
    QFETCH(ServerReply, pending);
    QFETCH(View, view);
    QFETCH(QString, shown);
    signInModerator(pending);
    ModerationPage& page = makePage();
    QCOMPARE(page.view(), view);
    QVERIFY2(byKey(&page, shown), qPrintable(shown));
    // The load-failed widget may appear only in the failed view.
    if (view != View::failed) QVERIFY(!byKey(&page, "moderation_load_failed"));
  }

  // A refresh that fails after a queue has loaded keeps the queue view and adds an inline error.
  // The retry button then succeeds because the good reply is set again just before it is pressed.
  void failedRefreshOverAQueueShowsAnInlineRetry() {
    signInModerator();
    ModerationPage& page = makePage();
    f_->h.server.reply("GET", kPendingPath, ServerReply::withStatus(502));
    // The refresh runs through the controller, not the page, so the page has to react to the
    // controller's state change.
    runTask(desk().refreshModerationQueue());
    ShellFixture::settle();
    QCOMPARE(page.view(), View::queue);
    QVERIFY(byKey(&page, "moderation_inline_error"));
    f_->h.server.reply("GET", kPendingPath, ServerReply::json(kQueue));
    press(&page, "moderation_inline_retry");
    QTRY_VERIFY(!byKey(&page, "moderation_inline_error"));
  }

  // Two columns need both the wide layout and enough width. At 1100 and wide the cards sit side by
  // side, while at 1000 or in the narrow layout they stack.
  void cardsStandInTwoColumnsOnlyWhenWide_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<bool>("twoColumns");
    QTest::newRow("wide and broad") << 1100 << true << true;
    QTest::newRow("wide but under 1050") << 1000 << true << false;
    QTest::newRow("narrow layout") << 1100 << false << false;
  }
  void cardsStandInTwoColumnsOnlyWhenWide() {
    QFETCH(int, width);
    QFETCH(bool, wide);
    QFETCH(bool, twoColumns);
    signInModerator();
    ModerationPage& page = makePage(width);
    page.setWideLayout(wide);
    ShellFixture::settle();
    auto* first = byKey(&page, "moderation_review_card_v-2");
    auto* second = byKey(&page, "moderation_review_card_v-1");
    QVERIFY(first && second);
    // Equal y positions mean the two cards share a row; stacked cards differ in y.
    QCOMPARE(first->y() == second->y(), twoColumns);
  }

  // The names and texts in kQueue and in the review reply contain HTML tags. Every label must be
  // PlainText and keep the '<', so the tags are shown as text rather than rendered.
  void reviewTextsArePlainText() {
    signInModerator();
    ModerationPage& page = makePage();
    auto* title = byKey<QLabel>(&page, "moderation_card_title");
    QCOMPARE(title->textFormat(), Qt::PlainText);
    // The card title shows the game name from kQueue with its tags kept literally.
    QCOMPARE(title->text(), QStringLiteral("<b>Deep</b> Mine"));
    openFirstReview(ServerReply::json(R"({"review":{"gameId":"mine","versionId":"v-2","description":"<a href=x>x</a>", "developer":{"id":"7","login":"<i>cora</i>","realName":"<u>Cora</u>"},"changes":{"name":"<h1>Big</h1>"}}})"));
    for (const char* key : {"moderation_version_description", "moderation_developer_name", "moderation_developer_login",
                            "moderation_change_after"}) {
      auto* label = byKey<QLabel>(&page, key);
      QVERIFY2(label, key);
      QCOMPARE(label->textFormat(), Qt::PlainText);
      QVERIFY2(label->text().contains(u'<'), key);
    }
  }

  // The snapshot's two categoryIds give "2" in the categories figure, and one screen URL gives a
  // screenshot widget. The change labels keep the reply's order: v2Bundle is shown through
  // moderationDocuments(), while the unknown defaultLanguage keeps its raw name.
  void reviewDetailAndBack() {
    signInModerator();
    ModerationPage& page = makePage();
    openFirstReview(ServerReply::json(R"({"review":{"gameId":"mine","versionId":"v-2","versionName":"2.0", "snapshot":{"screens":["http:\/\/127.0.0.1:1\/a.png"],"categoryIds":[1,2]}, "changes":[{"field":"v2Bundle","before":"1","after":"2"},{"field":"defaultLanguage","after":"en"}]}})"));
    QCOMPARE(page.view(), View::review);
    QCOMPARE(byKey<QLabel>(&page, "moderation_figure_categories_value")->text(), QStringLiteral("2"));
    QVERIFY(byKey(&page, "moderation_screenshot"));
    const AppStrings strings = f_->strings();
    QStringList labels;
    for (QLabel* label : page.findChildren<QLabel*>(QStringLiteral("moderation_change_label"))) labels << label->text();
    QCOMPARE(labels, QStringList({strings.moderationDocuments(), QStringLiteral("defaultLanguage")}));
    // The defaultLanguage change has no "before" value, so its before cell shows
    // moderationMissingValue().
    QCOMPARE(byKey<QLabel>(byKey(&page, "moderation_change_defaultLanguage"), "moderation_change_before")->text(),
             strings.moderationMissingValue());
    press(&page, "moderation_back_to_queue");
    ShellFixture::settle();
    QCOMPARE(page.view(), View::queue);
    // The argument-less openReview() reports which review is open; after going back, none is.
    QCOMPARE(page.openReview(), std::nullopt);
  }

  // An error reply with REVIEW_NOT_FOUND leads to reviewFailed with the unavailable text, and the
  // two queue entries stay. The refresh button then reloads against the success reply set just
  // before the press.
  void reviewFailureShowsItsTextAndRetries() {
    signInModerator();
    ModerationPage& page = makePage();
    openFirstReview(ServerReply::json(R"({"type":"error","code":"REVIEW_NOT_FOUND"})"));
    QCOMPARE(page.view(), View::reviewFailed);
    QCOMPARE(byKey<QLabel>(&page, "moderation_review_failed_body")->text(), f_->strings().moderationReviewUnavailable());
    QCOMPARE(desk().moderationQueue().size(), 2);  // the queue stays
    f_->h.server.reply("GET", kReviewPath, ServerReply::json(R"({"review":{"gameId":"mine","versionId":"v-2"}})"));
    press(&page, "moderation_review_failed_refresh");
    QTRY_COMPARE(page.view(), View::review);
  }

  // The leading "Bad state:" and "StateError:" prefixes are stripped together with the spaces
  // around them. For example, "  Bad state:   StateError: boom " becomes "boom". A prefix in the
  // middle of the text is kept.
  void cleanedErrors_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("shown");
    QTest::newRow("bad state") << "Bad state: Session expired." << "Session expired.";
    QTest::newRow("both prefixes") << "  Bad state:   StateError: boom " << "boom";
    QTest::newRow("only the leading one") << "Oops Bad state: x" << "Oops Bad state: x";
  }
  void cleanedErrors() {
    QFETCH(QString, raw);
    QFETCH(QString, shown);
    QCOMPARE(ui::cleanModerationError(raw), shown);
  }

  // Known field names map to localized strings, and an unknown name is returned unchanged.
  void fieldLabels_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("label");
    const AppStrings en(QStringLiteral("en"));
    QTest::newRow("v2Bundle") << "v2Bundle" << en.moderationDocuments();
    QTest::newRow("fullDescription") << "fullDescription" << en.gameDescription();
    QTest::newRow("categories") << "categories" << en.moderationCategories();
    QTest::newRow("unknown field keeps its name") << "defaultLanguage" << "defaultLanguage";
  }
  void fieldLabels() {
    QFETCH(QString, field);
    QFETCH(QString, label);
    QCOMPARE(ui::moderationFieldLabel(AppStrings(QStringLiteral("en")), field), label);
  }

  // The expected form is day.month.year hours:minutes, with the day, month, hour and minute each
  // zero-padded to two digits.
  void dateAndTime() {
    const QDateTime moment(QDate(2026, 3, 7), QTime(9, 5), Qt::LocalTime);
    QCOMPARE(ui::formatModerationDateTime(moment), QStringLiteral("07.03.2026 09:05"));
  }

  // The review column is an index into kQueue. Entry 0 is v-2, which has no snapshotAvailable key,
  // and entry 1 is v-1, which has snapshotAvailable false.
  void launchBanner_data() {
    QTest::addColumn<int>("review");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("reasonShown");
    QTest::newRow("snapshot not stated") << 0 << true << false;
    QTest::newRow("snapshot lost") << 1 << false << true;
  }
  void launchBanner() {
    QFETCH(int, review);
    QFETCH(bool, enabled);
    QFETCH(bool, reasonShown);
    signInModerator(ServerReply::json(kQueue));
    ModerationPage& page = makePage();
    // The full review request fails with a 500, so the banner state can come only from the queue
    // entry's snapshotAvailable.
    f_->h.server.reply("GET", kReviewPath, ServerReply::withStatus(500));
    page.openReview(desk().moderationQueue().at(review));
    ShellFixture::settle();
    // While the full record loads the queue's record stands in.
    QVERIFY(page.launchBanner());
    QCOMPARE(page.launchBanner()->launchButton()->isEnabled(), enabled);
    QCOMPARE(!page.launchBanner()->reasonLabel()->isHidden(), reasonShown);
    if (reasonShown) {
      QCOMPARE(page.launchBanner()->reasonLabel()->text(), f_->strings().moderationSnapshotUnavailable());
    }
  }

  // startGame is replaced by a child process built on the release path, and the connect reply
  // reports a ready game. Launching another game gives a running process, which disables the
  // review's launch button until the release file exists.
  void launchButtonWaitsForARunningGame() {
    QTemporaryDir dir;
    const QString release = dir.filePath(QStringLiteral("release"));
    f_->h.platform.startGame = [release](GameLaunchInputs) { return tessora::test::waitingChildGame(release); };
    f_->h.server.reply("POST", "/games/launcher/games/connect",
                       ServerReply::json(R"({"status":"game_ready","connectable":true,"ip":"127.0.0.1","port":25565})"));
    signInModerator();
    ModerationPage& page = makePage();
    openFirstReview(ServerReply::json(R"({"review":{"gameId":"mine","versionId":"v-2"}})"));
    QVERIFY(page.launchBanner()->launchButton()->isEnabled());
    runTask(f_->h.launch().launchGame(tessora::test::skyIslandsGame()));
    QVERIFY(f_->h.launch().runningProcess());
    QVERIFY(!page.launchBanner()->launchButton()->isEnabled());
    // Creating the release file is what lets the child end; QTRY then polls until the button is
    // enabled again.
    QFile(release).open(QIODevice::WriteOnly);
    QTRY_VERIFY(page.launchBanner()->launchButton()->isEnabled());
  }

  // The enqueued world_type_required reply answers the first connect, and the standing error reply
  // answers the next one. The page must ask with exactly the offered list and resend the connect
  // with the chosen type and the same requestId. It must then show the unavailable error and end
  // launching with the button enabled again.
  void launchAsksForTheOfferedWorldTypeOnly() {
    signInModerator();
    ModerationPage& page = makePage();
    openFirstReview(ServerReply::json(R"({"review":{"gameId":"mine","versionId":"v-2"}})"));
    f_->h.server.reply("GET", kLaunchPath,
                       ServerReply::json(R"({"launch":{"reviewId":"v-2","gameId":"mine","gameVersionId":"v-2"}})"));
    f_->h.server.enqueue("POST", kConnectPath,
                         ServerReply::json(R"({"status":"world_type_required","allowedWorldTypes":["amplified"],"requestId":"r-1"})"));
    f_->h.server.reply("POST", kConnectPath, ServerReply::json(R"({"type":"error","code":"REVIEW_NOT_FOUND"})"));
    worldTypeAnswer_ = QStringLiteral("amplified");
    runTask(page.launchReview());
    QCOMPARE(askedWorldTypes_, QStringList({"amplified"}));
    const auto connects = f_->h.server.requests(kConnectPath);
    QCOMPARE(connects.size(), 2);
    // value() with an empty default makes a missing key compare as an empty string, so the check
    // fails instead of throwing.
    const Json second = Json::parse(connects.at(1).body.toStdString());
    QCOMPARE(QString::fromStdString(second.value("worldType", "")), QStringLiteral("amplified"));
    QCOMPARE(QString::fromStdString(second.value("requestId", "")), QStringLiteral("r-1"));
    QCOMPARE(f_->h.errorText(), std::optional<QString>(f_->strings().moderationReviewUnavailable()));
    QVERIFY(!page.isLaunching());
    QVERIFY(page.launchBanner()->launchButton()->isEnabled());
  }

  // The dialog shows one row per type, in the given order, each named after its type. Its width is
  // capped by kMaxWidth. Clicking the third row accepts the dialog and chooses that row's type.
  void worldTypeDialogOffersEveryTypeUnfiltered() {
    const AppStrings strings(QStringLiteral("en"));
    ui::ReviewWorldTypeDialog dialog(strings, {QStringLiteral("amplified"), QStringLiteral("default"), QStringLiteral("large_biomes")});
    QCOMPARE(dialog.typeRows().size(), 3);
    QCOMPARE(dialog.typeRows().at(0)->objectName(), QStringLiteral("moderation_world_type_amplified"));
    QVERIFY(dialog.maximumWidth() <= ui::ReviewWorldTypeDialog::kMaxWidth);
    dialog.typeRows().at(2)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.chosenType(), std::optional<QString>(QStringLiteral("large_biomes")));
  }

  // The section is shown only to the Moderator role with a loaded queue, and its badge reads 2 for
  // kQueue's two reviews. A Player, or a Moderator the service refuses with a 403, does not see
  // it.
  void sectionShownOnlyToModerators_data() {
    QTest::addColumn<QByteArray>("role");
    QTest::addColumn<ServerReply>("pending");
    QTest::addColumn<bool>("shown");
    QTest::newRow("moderator with reviews") << QByteArray("Moderator") << ServerReply::json(kQueue) << true;
    QTest::newRow("player") << QByteArray("Player") << ServerReply::withStatus(403) << false;
    QTest::newRow("moderator the service refuses") << QByteArray("Moderator") << ServerReply::withStatus(403) << false;
  }
  void sectionShownOnlyToModerators() {
    QFETCH(QByteArray, role);
    QFETCH(ServerReply, pending);
    QFETCH(bool, shown);
    f_->h.server.reply("POST", "/auth/login/launcherPC",
                       ServerReply::json(QByteArray(R"({"type":"success","userId":"42","token":"tok+1","role":)") + Json(role.toStdString()).dump().c_str() + '}'));
    f_->h.server.reply("GET", kPendingPath, pending);
    f_->signIn();
    QTRY_VERIFY(!desk().isLoadingModerationQueue());
    ui::HomeShell& shell = f_->makeShell(1300);
    ShellFixture::settle();
    auto* item = byKey(&shell, "home_nav_moderation");
    // A missing nav item and a hidden one both count as not shown.
    QCOMPARE(item && !item->isHidden(), shown);
    if (shown) {
      QCOMPARE(byKey<QLabel>(&shell, "home_nav_badge_moderation")->text(), QStringLiteral("2"));
      tessora::test::tap(&shell, "home_nav_moderation");
      ShellFixture::settle();
      QVERIFY(shell.findChild<ModerationPage*>());
    }
  }
};

QTEST_MAIN(ModerationPageTest)
#include "test_moderation_page.moc"
