// The Messages section with a signed-in session: the dialog list and its search, opening a dialog,
// Enter sending (Shift+Enter a line break), the wide and narrow layouts, and texts from people shown
// as plain text.
#include "state/messenger_controller.h"
#include "support/session_harness.h"
#include "support/task_runner.h"
#include "ui/messenger/messenger_models.h"
#include "ui/messenger/messenger_page.h"
#include "ui/ui_test_helpers.h"

#include <QApplication>
#include <QCoroSignal>
#include <QToolButton>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QtTest/QtTest>

using namespace tessora;
using tessora::test::byKey;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::test::SessionHarness;
using Json = nlohmann::ordered_json;

namespace {
// Holds a join until the test lets it end.
class Gate : public QObject {
  Q_OBJECT
 signals:
  // joinGame awaits this signal, so a join stays in progress until the test emits it.
  void opened();
};

QByteArray snapshot(const Json& messages = Json::array(), bool hasMore = false) {
  // Dialog 1's title contains markup, for the plain-text check. Its last message "see you" is what
  // the search test matches. Dialog 2 carries an unread count of 3.
  const Json dialogs = Json::array({Json{{"id", 1}, {"title", "<b>Cora</b>"}, {"lastMessageTime", 5000}, {"lastMessage", "see you"}},
                                    Json{{"id", 2}, {"title", "Club"}, {"lastMessageTime", 4000}, {"unread", 3}}});
  return QByteArray::fromStdString(
      Json{{"type", "success"}, {"dialogs", dialogs}, {"messages", messages}, {"messagesHasMore", hasMore}}.dump());
}
}  // namespace

class MessengerPageTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SessionHarness> h_;
  std::unique_ptr<ui::MessengerPage> page_;
  // canInviteToGame reads this each time it is called, so a test can flip it and then ask the page
  // to update.
  bool canInvite_ = false;
  int invites_ = 0;
  // Invite ids passed to joinGame, one entry per call, used to show that a join runs only once.
  QStringList joins_;
  Gate gate_;

  QListView* messageList() const { return byKey<QListView>(page_.get(), QStringLiteral("messenger_message_list")); }

  // Opens dialog 1 with the given messages and lays the list out.
  void openWith(const Json& messages, bool hasMore = false) {
    // The snapshot is replaced so that opening dialog 1 returns these messages. processEvents then
    // lets the list lay itself out, so visualRect returns real positions.
    h_->server.reply("POST", "/messenger/messenger", ServerReply::json(snapshot(messages, hasMore)));
    runTask(messenger().openDialogById(1));
    QTRY_COMPARE(messenger().messages().size(), qsizetype(messages.size()));
    QCoreApplication::processEvents();
  }

  void sendMouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons, qint64 time) {
    QWidget* viewport = messageList()->viewport();
    // Events are built by hand so that each one carries a chosen timestamp. A move holds the
    // button through `buttons` but names none as `button`.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), viewport->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    event.setTimestamp(quint64(time));
    QCoreApplication::sendEvent(viewport, &event);
  }

  MessengerController& messenger() const { return h_->session().messenger(); }

 private slots:
  void init() {
    h_ = std::make_unique<SessionHarness>();
    h_->server.reply("POST", "/messenger/messenger", ServerReply::json(snapshot()));
    h_->server.reply("POST", "/messenger/dialog/read", ServerReply::json(R"({"type":"success"})"));
    h_->writeSavedSession(R"({"login":"neo","userId":"42","accessToken":"tok+1"})");
    runTask(h_->account->restoreSavedCredentials(true));
    // Both dialogs from the default snapshot must be loaded before the page is built on the
    // controller.
    QTRY_COMPARE(messenger().dialogs().size(), 2);
    ui::MessengerPage::Options options;
    options.strings = [] { return AppStrings(u"en"); };
    options.ownUserId = QStringLiteral("42");
    options.canInviteToGame = [this] { return canInvite_; };
    options.inviteToGame = [this] { ++invites_; };
    // Records the invite, then suspends on the gate. Until the gate opens, the page sees the join
    // as running.
    options.joinGame = [this](MessengerGameInvite invite) -> QCoro::Task<void> {
      joins_ << invite.inviteId;
      co_await qCoro(&gate_, &Gate::opened);
    };
    page_ = std::make_unique<ui::MessengerPage>(messenger(), options);
    page_->resize(1200, 700);
    page_->show();
  }
  void cleanup() {
    // The page is destroyed before the harness, because it was built on the harness's messenger
    // controller.
    page_.reset();
    h_.reset();
    canInvite_ = false;
    invites_ = 0;
    joins_.clear();
  }

  void inviteButtonFollowsTheRunningGame() {
    openWith(Json::array());
    auto* invite = byKey<QToolButton>(page_.get(), QStringLiteral("messenger_invite_button"));
    QVERIFY(invite->isVisible());
    QVERIFY(!invite->isEnabled());  // no game running
    canInvite_ = true;
    // The test calls updateInviteButton so that the page reads canInviteToGame again; only after
    // that is the button expected to be enabled.
    page_->updateInviteButton();
    QVERIFY(invite->isEnabled());
    invite->click();
    QCOMPARE(invites_, 1);
  }

  void joiningShowsProgressAndRunsOnce() {
    // The invite expires 600000 ms (ten minutes) from now, so it is still open and the delegate
    // offers a join button.
    const qint64 later = QDateTime::currentMSecsSinceEpoch() + 600000;
    Json invite{{"id", "i1"}, {"dialogId", 1}, {"fromUserId", "7"}, {"fromLogin", "cora"}, {"text", "cora invites"},
                {"messageType", "game_invite"},
                {"payload", {{"inviteId", "inv-1"}, {"gameId", "g"}, {"gameTitle", "Sky Islands"}, {"expiresAt", later}}}};
    openWith(Json::array({invite}));
    QListView* list = messageList();
    auto* delegate = static_cast<ui::MessageDelegate*>(list->itemDelegate());
    auto* model = static_cast<ui::MessageListModel*>(list->model());
    const QModelIndex row = model->index(0, 0);
    // The delegate is asked for the join button's rectangle directly, using the row's rectangle in
    // the view. An empty optional means no button.
    QStyleOptionViewItem option;
    option.rect = list->visualRect(row);
    const auto join = delegate->joinButtonRect(option, row);
    QVERIFY(join);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, join->center());
    QCOMPARE(joins_, QStringList{"inv-1"});
    QCOMPARE(model->joiningInviteId(), std::optional<QString>(QStringLiteral("inv-1")));
    QVERIFY(!delegate->joinButtonRect(option, row));  // the button takes no presses meanwhile
    // Asking the page to join again while the first join waits on the gate must not call joinGame
    // a second time.
    page_->joinInvite(*model->messageAt(0).gameInvite);
    QCOMPARE(joins_.size(), 1);
    // Opening the gate lets the coroutine finish, after which the model must no longer report a
    // join in progress.
    emit gate_.opened();
    QTRY_VERIFY(!model->joiningInviteId());
  }

  void swipingAMessageAnswersIt_data() {
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<int>("distance");
    QTest::addColumn<bool>("answers");
    // A 60 px drag answers the message and a 30 px one does not. Both take 1.1 seconds from press
    // to release. A deleted message is never answered.
    QTest::newRow("far enough") << false << 60 << true;
    QTest::newRow("too short and slow") << false << 30 << false;
    QTest::newRow("a deleted message") << true << 60 << false;
  }
  void swipingAMessageAnswersIt() {
    QFETCH(bool, deleted);
    QFETCH(int, distance);
    QFETCH(bool, answers);
    Json message{{"id", "a"}, {"dialogId", 1}, {"fromUserId", "7"}, {"fromLogin", "cora"}, {"text", "swipe me"}, {"mills", 4000}};
    if (deleted) message["deleted"] = true;
    openWith(Json::array({message}));
    QListView* list = messageList();
    auto* model = static_cast<ui::MessageListModel*>(list->model());
    const QRect row = list->visualRect(model->index(0, 0));
    // The press lands 60 px in from the row's left and 20 px above its bottom, so it falls inside
    // the message row.
    const QPoint start(row.left() + 60, row.bottom() - 20);
    sendMouse(QEvent::MouseButtonPress, start, Qt::LeftButton, 1000);
    // Ten moves, 100 ms apart, each covering a tenth of the distance. For 60 px they go 6, 12, …
    // 60 px, at times 1100 to 2000.
    for (int step = 1; step <= 10; ++step) {
      sendMouse(QEvent::MouseMove, start + QPoint(distance * step / 10, 0), Qt::LeftButton, 1000 + step * 100);
    }
    if (!deleted) {
      QCOMPARE(model->swipedId(), QStringLiteral("a"));
      QCOMPARE(model->swipeOffset(), qreal(distance));
    }
    sendMouse(QEvent::MouseButtonRelease, start + QPoint(distance, 0), Qt::NoButton, 2100);
    // Release clears the swipe state whether or not it answered the message.
    QVERIFY(model->swipedId().isEmpty());
    QCOMPARE(page_->replyTarget().has_value(), answers);
    QCOMPARE(byKey<QWidget>(page_.get(), QStringLiteral("messenger_reply_strip"))->isVisible(), answers);
  }

  // "Load older" is offered once every loaded message is a row, in a band of its own above them.
  void loadOlderIsOfferedAboveTheOldestRow() {
    Json messages = Json::array();
    // With W+10 messages, the oldest 10 are hidden at first. hasMore says the server holds older
    // ones still.
    const int count = ui::MessageListModel::kWindowStep + 10;
    for (int i = 0; i < count; ++i) {
      messages.push_back({{"id", "m" + std::to_string(i)}, {"dialogId", 1}, {"fromUserId", "7"}, {"fromLogin", "cora"},
                          {"text", "message " + std::to_string(i)}, {"mills", 4000 + i * 400000}});
    }
    openWith(messages, true);
    auto* band = byKey<QWidget>(page_.get(), QStringLiteral("messenger_load_older_band"));
    QListView* list = messageList();
    QVERIFY(!band->isVisible());
    list->verticalScrollBar()->setValue(0);
    // Scrolling to the top turns the 10 hidden messages into rows. With none left hidden, the band
    // appears above the list.
    QTRY_COMPARE(list->model()->rowCount(), count);
    QVERIFY(band->isVisible());
    QVERIFY(band->geometry().bottom() < list->geometry().top());
  }

  void searchFiltersTheList() {
    auto* list = byKey<QListView>(page_.get(), QStringLiteral("messenger_dialog_list"));
    QCOMPARE(list->model()->rowCount(), 2);
    // "SEE YOU" matches dialog 1's last message "see you" despite the different case, leaving one
    // row.
    test::typeInto(page_.get(), QStringLiteral("messenger_search_field"), QStringLiteral("SEE YOU"));
    QCOMPARE(list->model()->rowCount(), 1);
    test::typeInto(page_.get(), QStringLiteral("messenger_search_field"), QStringLiteral("nobody"));
    // A search matching no dialog shows the empty-list title.
    QVERIFY(byKey<QWidget>(page_.get(), QStringLiteral("messenger_dialogs_empty_title"))->isVisible());
  }

  void enterSendsAndShiftEnterBreaksTheLine() {
    h_->server.reply("POST", "/messenger/messenger",
                     ServerReply::json(snapshot(Json::array({Json{{"id", "a"}, {"dialogId", 1}, {"text", "<i>hi</i>"}}}))));
    auto* list = byKey<QListView>(page_.get(), QStringLiteral("messenger_dialog_list"));
    // A click on the first row opens dialog 1, which the next two checks wait for.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    QTRY_COMPARE(messenger().activeDialogId(), qint64(1));
    QTRY_COMPARE(messenger().messages().size(), 1);
    // The title arrives as written, never as markup.
    QCOMPARE(byKey<QLabel>(page_.get(), QStringLiteral("messenger_chat_title"))->textFormat(), Qt::PlainText);
    QCOMPARE(byKey<QLabel>(page_.get(), QStringLiteral("messenger_chat_title"))->text(), QStringLiteral("<b>Cora</b>"));

    h_->server.reply("POST", "/messenger/message/send",
                     ServerReply::json(R"({"type":"success","message":{"id":"s1","dialogId":1,"text":"one\ntwo","fromUserId":"42"}})"));
    auto* field = byKey<QPlainTextEdit>(page_.get(), QStringLiteral("messenger_composer_field"));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("one"));
    // Shift+Return puts a line break in the field and sends nothing, as the zero count below
    // shows.
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(field, QStringLiteral("two"));
    QCOMPARE(h_->server.requests("/messenger/message/send").size(), 0);
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(h_->server.requests("/messenger/message/send").size(), 1);
    // The sent body keeps the line break, and the field is emptied after sending.
    QCOMPARE(Json::parse(h_->server.requests("/messenger/message/send").value(0).body.toStdString())["text"], Json("one\ntwo"));
    QVERIFY(field->toPlainText().isEmpty());
  }

  void narrowShowsOneOfThePanels() {
    // At 700 px the page switches to the narrow layout, which shows either the dialog list or the
    // chat, never both.
    page_->resize(700, 700);
    QTRY_VERIFY(!page_->isWideLayout());
    QVERIFY(byKey<QWidget>(page_.get(), QStringLiteral("messenger_dialogs_panel"))->isVisible());
    QVERIFY(!byKey<QWidget>(page_.get(), QStringLiteral("messenger_chat_panel"))->isVisible());
    runTask(messenger().openDialogById(2));
    QVERIFY(!byKey<QWidget>(page_.get(), QStringLiteral("messenger_dialogs_panel"))->isVisible());
    QVERIFY(byKey<QWidget>(page_.get(), QStringLiteral("messenger_back_button"))->isVisible());
    // closeOpenDialog returns true when it closed a dialog and returned to the list, and false
    // when no dialog was open.
    QVERIFY(page_->closeOpenDialog());
    QVERIFY(byKey<QWidget>(page_.get(), QStringLiteral("messenger_dialogs_panel"))->isVisible());
    QVERIFY(!page_->closeOpenDialog());
  }
};

QTEST_MAIN(MessengerPageTest)
#include "test_page.moc"
