// Two launcher accounts in one process, signed in to the real sandbox as two users, talk in real
// time: a direct message raises the other's unread count and notification, a reply appears in the
// open dialog at once, a group change reaches every member, and a dropped connection catches up
// with what was sent while it was down.
#include "sandbox_harness.h"

#include "state/account.h"
#include "state/messenger_controller.h"
#include "state/user_session.h"
#include "support/fake_platform_bootstrap.h"
#include "support/fast_forward_clock.h"
#include "support/manual_clock.h"
#include "support/memory_credential_vault.h"
#include "support/task_runner.h"

#include <QtTest/QtTest>

using namespace tessora;
using tessora::test::Json;
using tessora::test::kSeedPassword;
using tessora::test::runTask;
using tessora::test::Sandbox;

namespace {

// One launcher: its own account, vault and clocks, pointed at the sandbox.
struct Launcher {
  // clock is the account's clock. socketClock drives only the messenger and moves only when a test
  // advances it, so a reconnect waits until aDroppedConnectionCatchesUp moves it by
  // kReconnectDelay.
  test::FastForwardClock clock;
  test::ManualClock socketClock;
  test::FakePlatformBootstrap platform;
  std::unique_ptr<Account> account;

  // Each launcher gets its own in-memory vault, so the two accounts in one process never share
  // stored credentials.
  Launcher(Sandbox& sandbox) {
    Account::Options options;
    options.authBaseUri = sandbox.url(QStringLiteral("/auth/"));
    options.launcherBaseUri = sandbox.url(QStringLiteral("/launcher"));
    options.gamesBaseUri = sandbox.url(QStringLiteral("/games"));
    options.vault = std::make_shared<test::MemoryCredentialVault>();
    options.clock = &clock;
    options.messengerBaseUri = sandbox.url(QStringLiteral("/messenger"));
    options.messengerWebSocketUri = QUrl(QStringLiteral("ws://127.0.0.1:%1/messenger/websocket").arg(sandbox.port()));
    options.messengerClock = &socketClock;
    account = std::make_unique<Account>(true, platform, options);
  }

  // Dereferences session(), so it is valid only after sign-in succeeds, which initTestCase
  // verifies.
  MessengerController& messenger() const { return account->session()->messenger(); }

  // Returns a copy of the first dialog with that title. Callers that wait for a change must call
  // it again on each poll.
  std::optional<MessengerDialog> dialogWith(const QString& title) const {
    for (const MessengerDialog& dialog : messenger().dialogs()) {
      if (dialog.title == title) return dialog;
    }
    return std::nullopt;
  }
};

// Counts only messages that are not pending, so a send that is still waiting on the server does
// not satisfy the check.
bool hasMessage(const MessengerController& messenger, const QString& text) {
  for (const MessengerMessage& m : messenger.messages()) {
    if (m.text == text && !m.pending) return true;
  }
  return false;
}

}  // namespace

// The slots share two signed-in launchers and run in order. aDroppedConnectionCatchesUp needs the
// dialog that directMessagesArriveInRealTime leaves open for the player.
class MessengerLiveTest : public QObject {
  Q_OBJECT

  QTemporaryDir home_;
  Sandbox sandbox_;
  std::unique_ptr<Launcher> player_;
  std::unique_ptr<Launcher> creator_;

 private slots:
  void initTestCase() {
    if (!Sandbox::available()) QSKIP("built without tessora-sandbox");
    // HOME is pointed at a temporary directory before any launcher exists, so whatever the
    // accounts write under home is thrown away.
    qputenv("HOME", home_.path().toUtf8());
    QVERIFY2(sandbox_.start(), "tessora-sandbox did not start");
    player_ = std::make_unique<Launcher>(sandbox_);
    creator_ = std::make_unique<Launcher>(sandbox_);
    runTask(player_->account->signIn(QStringLiteral("player"), QString::fromLatin1(kSeedPassword)));
    runTask(creator_->account->signIn(QStringLiteral("creator"), QString::fromLatin1(kSeedPassword)));
    QVERIFY(player_->account->session());
    QVERIFY(creator_->account->session());
    // Both sockets must be connected before any slot sends, or the first real-time event could be
    // missed.
    QTRY_VERIFY_WITH_TIMEOUT(player_->messenger().isConnected() && creator_->messenger().isConnected(), 20000);
  }

  void cleanupTestCase() {
    player_.reset();
    creator_.reset();
  }

  void directMessagesArriveInRealTime() {
    // The seeded history: the creator's two last lines are unread for the player.
    const auto creatorDialog = player_->dialogWith(QStringLiteral("Cora Creator"));
    QVERIFY(creatorDialog);
    QCOMPARE(creatorDialog->unreadCount, qint64(2));
    // This total includes the two seeded unread lines from the creator.
    const qint64 unreadBefore = player_->account->session()->unreadMessages();

    const auto playerDialog = creator_->dialogWith(QStringLiteral("Pat Player"));
    QVERIFY(playerDialog);
    runTask(creator_->messenger().openDialog(*playerDialog));
    runTask(creator_->messenger().sendMessage(QStringLiteral("Ready for the sky islands?")));
    QVERIFY(hasMessage(creator_->messenger(), QStringLiteral("Ready for the sky islands?")));

    QTRY_COMPARE_WITH_TIMEOUT(player_->messenger().notificationSerial(), quint64(1), 10000);
    QCOMPARE(player_->messenger().notificationEvent()->body, QStringLiteral("Ready for the sky islands?"));
    QCOMPARE(player_->messenger().notificationEvent()->dialogId, playerDialog->id);
    QCOMPARE(player_->account->session()->unreadMessages(), unreadBefore + 1);

    // The player opens the dialog and answers; the creator sees it in the open dialog at once.
    runTask(player_->messenger().openDialogById(playerDialog->id));
    // Opening the dialog reads the two seeded lines and the new one. The total goes from
    // unreadBefore + 1 down by 3, which gives unreadBefore − 2.
    QCOMPARE(player_->account->session()->unreadMessages(), unreadBefore - 2);
    runTask(player_->messenger().sendMessage(QStringLiteral("Yes! Send the invite.")));
    QTRY_VERIFY_WITH_TIMEOUT(hasMessage(creator_->messenger(), QStringLiteral("Yes! Send the invite.")), 10000);
    // The creator had this dialog open, so the reply raised no notification.
    QCOMPARE(creator_->messenger().notificationSerial(), quint64(0));  // the dialog was open
  }

  void groupChangesReachEveryMember() {
    // 1001 is the player, so the player's dialog list must gain the group.
    runTask(creator_->messenger().createGroupDialog({QStringLiteral("1001"), QStringLiteral("1003")}, QStringLiteral("Raid night")));
    QVERIFY(creator_->messenger().activeDialog());
    QCOMPARE(creator_->messenger().activeDialog()->title, QStringLiteral("Raid night"));
    QTRY_VERIFY_WITH_TIMEOUT(player_->dialogWith(QStringLiteral("Raid night")).has_value(), 10000);
    // The description comes first and the title second, as the check below shows: the title stays
    // "Raid night" and the description becomes the new text.
    runTask(creator_->messenger().updateActiveGroup(QStringLiteral("Saturday, 8 pm"), QStringLiteral("Raid night")));
    QTRY_COMPARE_WITH_TIMEOUT(player_->dialogWith(QStringLiteral("Raid night"))->description, QStringLiteral("Saturday, 8 pm"),
                              10000);
  }

  void aDroppedConnectionCatchesUp() {
    const qint64 dialogId = player_->messenger().activeDialogId();
    QVERIFY(dialogId > 0);
    // Exactly one connection is cut, the player's launcher socket, because this launcher holds
    // only one.
    QCOMPARE(sandbox_.post(QStringLiteral("/__sandbox/messenger/drop"), Json{{"userId", "1001"}}).json().value("dropped", 0), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!player_->messenger().isConnected(), 10000);

    // Sent while the player is offline: no event reaches them.
    const auto playerDialog = creator_->dialogWith(QStringLiteral("Pat Player"));
    runTask(creator_->messenger().openDialog(*playerDialog));
    runTask(creator_->messenger().sendMessage(QStringLiteral("Did you get this while away?")));
    // runTask has finished the send, so if the player had the message it would already be present.
    // It is absent because no event reached the player.
    QVERIFY(!hasMessage(player_->messenger(), QStringLiteral("Did you get this while away?")));

    // Reconnecting waits on the manual socket clock, so advancing it by exactly kReconnectDelay
    // starts the retry. The message then arrives through the catch-up after reconnecting, not
    // through a live event.
    player_->socketClock.advance(MessengerController::kReconnectDelay);
    QTRY_VERIFY_WITH_TIMEOUT(player_->messenger().isConnected(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(hasMessage(player_->messenger(), QStringLiteral("Did you get this while away?")), 10000);
  }
};

QTEST_GUILESS_MAIN(MessengerLiveTest)
#include "test_messenger_live.moc"
