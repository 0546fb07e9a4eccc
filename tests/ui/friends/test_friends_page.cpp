// The friends page against a local users service: the tabs and their counts, the badge, search
// started 320 ms after the last keystroke on the injected clock (stale results dropped), removal only
// after the question, one request per entry however often it is pressed, the subtitle of a playing
// friend, and "Add with QR".
#include "support/manual_clock.h"
#include "support/session_harness.h"
#include "support/task_runner.h"
#include "ui/friends/friend_dialogs.h"
#include "ui/friends/friend_list_view.h"
#include "ui/friends/friends_page.h"
#include "ui/friends/qr_code_view.h"
#include "ui/theme/launcher_theme.h"
#include "ui/ui_test_helpers.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QtTest>

using namespace tessora;
using namespace tessora::ui;
using tessora::test::ReplyGate;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::test::SessionHarness;

namespace {

// The friends answer gives two friends, 5 "ann" PLAYING with only a game id and 6 "bo" with a real
// name, one incoming request from 7 "cy", and no outgoing requests. The tab counts 2 and 1 below
// come from this.
const QByteArray kFriends =
    "{\"type\":\"success\",\"presence\":{\"5\":{\"state\":\"PLAYING\",\"gameId\":\"lost-world\"}},"
    "\"list\":{\"5\":{\"login\":\"ann\"},\"6\":{\"login\":\"bo\",\"realName\":\"Bo B\"}},"
    "\"requestsToMe\":{\"7\":{\"login\":\"cy\",\"requestId\":11}},\"requestsFromMe\":{}}";

// One search hit under id 9 with no relationship. The login is spliced in raw, so it must not
// contain quotes or backslashes.
QByteArray searchAnswer(const char* login) {
  return QByteArray("{\"type\":\"success\",\"items\":{\"9\":{\"login\":\"") + login + "\",\"relationship\":{\"state\":\"none\"}}}}";
}

}  // namespace

// init builds a fresh harness, clock and page for each test. The page's actions record removal
// questions, handed-over dialogs and message requests instead of showing anything.
class FriendsPageTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SessionHarness> h_;
  // The page is given this clock, so the search wait advances only when a test calls advance.
  std::unique_ptr<tessora::test::ManualClock> clock_;
  std::unique_ptr<FriendsPage> page_;
  int removalQuestions_ = 0;
  // Returned by the confirmRemoval action; false means the question was declined.
  bool confirmRemoval_ = false;
  // Dialogs the page hands to showDialog are kept here and deleted in cleanup.
  QList<QDialog*> dialogs_;
  QStringList messaged_;

  void openPage() {
    FriendsPageActions actions;
    actions.confirmRemoval = [this](const LauncherFriend&) {
      ++removalQuestions_;
      return confirmRemoval_;
    };
    actions.showDialog = [this](QDialog* dialog) { dialogs_.append(dialog); };
    actions.openDirectDialog = [this](const QString& userId) { messaged_.append(userId); };
    // The page holds references into the harness and the clock, so it must be destroyed before
    // them, as cleanup does.
    page_ = std::make_unique<FriendsPage>(*h_->account, h_->friends(), h_->profile(), *clock_, actions);
    page_->resize(900, 700);
    // Waits up to 10 s for the friends list to finish loading, so every test starts from the
    // kFriends snapshot.
    QTRY_COMPARE_WITH_TIMEOUT(h_->friends().isLoadingFriends(), false, 10000);
  }

 private slots:
  void init() {
    h_ = std::make_unique<SessionHarness>();
    clock_ = std::make_unique<tessora::test::ManualClock>();
    // The friends answer is registered before the session starts, so the first friends request
    // receives kFriends.
    h_->server.reply("GET", "/users/friends", ServerReply::json(kFriends));
    runTask(h_->account->initializeLocalEnvironment());
    runTask(h_->account->signIn(QStringLiteral("neo"), QStringLiteral("secret1")));
    // The fixture object is reused across tests, so these must be reset each time.
    removalQuestions_ = 0;
    confirmRemoval_ = false;
    openPage();
  }
  // Order matters: the dialogs go first, then the page, and only then the harness it refers to.
  void cleanup() {
    qDeleteAll(dialogs_);
    dialogs_.clear();
    page_.reset();
    h_.reset();
  }

  // From kFriends: two friends, one incoming request shown as badge "1", and an empty outgoing tab
  // with its empty text. The narrow layout changes the tab label form to "Friends · 2".
  void tabsCountsAndBadge() {
    QCOMPARE(test::byKey<QPushButton>(page_.get(), "friends_tab_friends")->text(), QStringLiteral("Friends 2"));
    QCOMPARE(test::byKey<QPushButton>(page_.get(), "friends_tab_incoming")->text(), QStringLiteral("Incoming requests 1"));
    QCOMPARE(test::byKey<QLabel>(page_.get(), "friends_incoming_badge")->text(), QStringLiteral("1"));
    QCOMPARE(page_->list()->friendModel().entries().size(), 2);
    page_->selectTab(FriendsPage::Tab::outgoing);
    QCOMPARE(page_->list()->friendModel().entries().size(), 0);
    QCOMPARE(test::byKey<QLabel>(page_.get(), "friends_empty")->text(), QStringLiteral("No sent requests."));
    page_->setWideLayout(false);
    QCOMPARE(test::byKey<QPushButton>(page_.get(), "friends_tab_friends")->text(), QStringLiteral("Friends · 2"));
  }

  // Beside the title: the badge at its own width, the icon-only buttons square (in the narrow form
  // the invitation too), in the themed window.
  void headerControlsKeepTheirShape_data() {
    QTest::addColumn<bool>("wide");
    QTest::newRow("wide") << true;
    QTest::newRow("narrow") << false;
  }
  void headerControlsKeepTheirShape() {
    QFETCH(bool, wide);
    QWidget window;
    tessora::ui::LauncherTheme::applyTo(&window);
    // Parenting into the themed window applies the theme's style sheet.
    page_->setParent(&window);
    page_->setWideLayout(wide);
    window.resize(wide ? 1100 : 700, 700);
    page_->resize(window.size());
    window.show();
    // Flushes the posted polish and layout events, so the widths read below are the laid-out ones.
    QCoreApplication::sendPostedEvents();
    auto* badge = test::byKey<QLabel>(page_.get(), "friends_incoming_badge");
    QVERIFY(badge->isVisible());
    // The badge may exceed its size hint by at most one pixel; the message prints the actual
    // width.
    QVERIFY2(badge->width() <= badge->sizeHint().width() + 1, qPrintable(QString::number(badge->width())));
    auto* refresh = test::byKey<QPushButton>(page_.get(), "friends_refresh");
    QCOMPARE(refresh->width(), refresh->height());
    auto* invite = test::byKey<QPushButton>(page_.get(), "friends_invite");
    // In the wide form the invitation button carries text, so it is wider than tall. In the narrow
    // form it is icon-only and square.
    if (wide) {
      QVERIFY(invite->width() > invite->height());
    } else {
      QCOMPARE(invite->width(), invite->height());
    }
    // Detaching is needed because the stack window would delete its child page_ when destroyed,
    // and page_'s unique_ptr would then delete it again.
    page_->setParent(nullptr);
  }

  // ann is PLAYING with a game id but no title, so the game id is shown. bo has no presence, so
  // the subtitle is "@" plus the login.
  void playingFriendWithoutATitleShowsTheGameId() {
    const LauncherFriend& ann = page_->list()->friendModel().entries().at(0);
    QCOMPARE(friendSubtitle(ann), QStringLiteral("lost-world"));
    QCOMPARE(friendSubtitle(page_->list()->friendModel().entries().at(1)), QStringLiteral("@bo"));
  }

  // One character keeps the tabs. Two characters switch to search mode and mark it searching
  // before any request. The wait restarts at each keystroke: 200 + 319 ms sends nothing, and the
  // request goes out only at 320 ms after the last one.
  void searchWaitsForTheLastKeystroke() {
    h_->server.reply("GET", "/users/friends/search", ServerReply::json(searchAnswer("abby")));
    test::typeInto(page_.get(), "friends_search", "a");
    QVERIFY(!page_->isSearchMode());
    QVERIFY(!test::byKey<QWidget>(page_.get(), "friends_tab_friends")->isHidden());
    test::typeInto(page_.get(), "friends_search", "ab");
    QVERIFY(page_->isSearchMode() && page_->isSearching());
    clock_->advance(std::chrono::milliseconds(200));
    test::typeInto(page_.get(), "friends_search", "ab ");  // still "ab": a new keystroke restarts the wait
    clock_->advance(std::chrono::milliseconds(319));
    QCOMPARE(h_->server.requestCount("/users/friends/search"), 0);
    clock_->advance(std::chrono::milliseconds(1));
    QTRY_COMPARE_WITH_TIMEOUT(page_->searchResults().size(), 1, 10000);
    QCOMPARE(h_->server.requestCount("/users/friends/search"), 1);
    // Other requests of the signed-in session may come after it: the search request itself is asked.
    QCOMPARE(h_->server.requests("/users/friends/search").last().queryValue(QStringLiteral("query")), QStringLiteral("ab"));
    QVERIFY(!page_->isSearching());
  }

  // The queued, gate-held answer goes to the first search and the standing answer to later ones.
  // "ab" is sent, the field becomes "abc", and then the "ab" answer is released.
  void staleSearchResultsAreDropped() {
    auto gate = std::make_shared<ReplyGate>();
    h_->server.enqueue("GET", "/users/friends/search", held(ServerReply::json(searchAnswer("old")), gate));
    h_->server.reply("GET", "/users/friends/search", ServerReply::json(searchAnswer("abc")));
    test::typeInto(page_.get(), "friends_search", "ab");
    clock_->advance(FriendsPage::kSearchDelay);
    QTRY_COMPARE_WITH_TIMEOUT(h_->server.requestCount("/users/friends/search"), 1, 10000);
    test::typeInto(page_.get(), "friends_search", "abc");
    gate->open();
    // Lets the released reply be delivered before the empty results are checked.
    QTest::qWait(0);
    QTRY_VERIFY_WITH_TIMEOUT(h_->server.maxRequestsInFlight() >= 1, 10000);
    QVERIFY(page_->searchResults().isEmpty());  // "ab" came back for "abc": not shown
    clock_->advance(FriendsPage::kSearchDelay);
    QTRY_COMPARE_WITH_TIMEOUT(page_->searchResults().size(), 1, 10000);
    QCOMPARE(page_->searchResults().at(0).login, QStringLiteral("abc"));
  }

  // Clearing the field leaves search mode and drops the pending wait: a full delay later, no
  // request has been sent.
  void clearingTheSearchShowsTheTabsAgain() {
    test::typeInto(page_.get(), "friends_search", "ab");
    page_->searchField()->clear();
    QVERIFY(!page_->isSearchMode());
    clock_->advance(FriendsPage::kSearchDelay);
    QCOMPARE(h_->server.requestCount("/users/friends/search"), 0);
  }

  // Declining the question sends no request. After confirming, exactly one delete is sent and the
  // entry is no longer busy.
  void removalNeedsTheRedButton() {
    const LauncherFriend ann = h_->friends().friendsSnapshot().friends.at(0);
    runTask(page_->handleAction(ann));
    QCOMPARE(removalQuestions_, 1);
    QCOMPARE(h_->server.requestCount("/users/friends/delete"), 0);
    confirmRemoval_ = true;
    h_->server.reply("POST", "/users/friends/delete", ServerReply::json(R"({"type":"success"})"));
    runTask(page_->handleAction(ann));
    QCOMPARE(h_->server.requestCount("/users/friends/delete"), 1);
    QVERIFY(page_->busyIds().isEmpty());
  }

  // The first accept is started but not awaited, and the gate holds its reply, so user "7" stays
  // busy. A second accept and a decline made meanwhile send nothing. The busy id is the user id,
  // not requestId 11.
  void acceptPressedTwiceSendsOneRequest() {
    const LauncherFriend cy = h_->friends().friendsSnapshot().incoming.at(0);
    auto gate = std::make_shared<ReplyGate>();
    h_->server.enqueue("POST", "/users/friends/request/accept", held(ServerReply::json(R"({"type":"success"})"), gate));
    QCoro::Task<void> first = page_->handleAction(cy);
    QVERIFY(page_->busyIds().contains(QStringLiteral("7")));
    runTask(page_->handleAction(cy));
    runTask(page_->decline(cy));
    gate->open();
    runTask(std::move(first));
    QCOMPARE(h_->server.requestCount("/users/friends/request/accept"), 1);
    QCOMPARE(h_->server.requestCount("/users/friends/request/decline"), 0);
    QVERIFY(page_->busyIds().isEmpty());
  }

  // Both the QR code and the text show the invite url. A failed create opens no second dialog and
  // reveals the friends error.
  void inviteShowsTheLinkAsCodeAndText() {
    h_->server.reply("POST", "/users/friends/invite/create",
                     ServerReply::json("{\"type\":\"success\",\"token\":\"T\",\"url\":\"tessora://friends?invite=T\"}"));
    runTask(page_->showInviteDialog());
    QCOMPARE(dialogs_.size(), 1);
    auto* dialog = qobject_cast<FriendInviteDialog*>(dialogs_.at(0));
    QVERIFY(dialog);
    QCOMPARE(dialog->linkText(), QStringLiteral("tessora://friends?invite=T"));
    QCOMPARE(dialog->code()->text(), QStringLiteral("tessora://friends?invite=T"));
    // A failure opens nothing; the page shows the friends error.
    h_->server.reply("POST", "/users/friends/invite/create", ServerReply::withStatus(500));
    runTask(page_->showInviteDialog());
    QCOMPARE(dialogs_.size(), 1);
    QVERIFY(!test::byKey<QWidget>(page_.get(), "friends_error")->isHidden());
  }

  // The status contains markup, and plain-text format makes it shown literally. The message button
  // hands bo's user id "6" to openDirectDialog.
  void profileWindowLoadsTheProfile() {
    h_->server.reply("GET", "/users/profile", ServerReply::json(R"({"userId":"6","login":"bo","realName":"Bo B","status":"Hi <b>there</b>"})"));
    page_->showProfile(h_->friends().friendsSnapshot().friends.at(1));
    auto* dialog = qobject_cast<FriendProfileDialog*>(dialogs_.at(0));
    QTRY_COMPARE_WITH_TIMEOUT(dialog->shownState(), 1, 10000);
    auto* status = test::byKey<QLabel>(dialog, "friend_profile_status");
    QCOMPARE(status->text(), QStringLiteral("Hi <b>there</b>"));
    QCOMPARE(status->textFormat(), Qt::PlainText);
    test::press(dialog, "friend_profile_message");
    QCOMPARE(messaged_, QStringList({"6"}));
  }
};

// A full application object is needed because the test builds and shows widgets.
QTEST_MAIN(FriendsPageTest)
#include "test_friends_page.moc"
