// The moderation desk without screens against the real tessora-sandbox: the seeded moderator signs
// in and finds the queue loaded with its count, opens a review with its changes against the published
// game, and launches the submitted version in review mode: the demo game client joins the review
// server with the moderator's token and runs that version. A new game asks for its world type first;
// a review whose snapshot is lost is refused before anything is asked. The seeded player never gets
// the desk, and the service refuses them too.
#include "sandbox_desktop.h"

#include "services/desktop/desktop_platform_bootstrap.h"
#include "services/desktop/game_client_launcher.h"
#include "services/moderation_api.h"
#include "state/account.h"
#include "state/launch_controller.h"
#include "state/moderation_controller.h"
#include "state/notice_centre.h"
#include "state/user_session.h"
#include "support/fast_forward_clock.h"
#include "support/manual_clock.h"
#include "support/memory_credential_vault.h"
#include "support/scoped_environment.h"
#include "support/task_runner.h"

#include <QProcessEnvironment>
#include <QtTest/QTest>

using namespace std::chrono_literals;
using namespace tessora;
using tessora::test::expectThrow;
using tessora::test::runTask;

namespace {

// A missing or unreadable file reads as empty text, so a poll on the log treats "not written yet"
// as "not there yet".
QString fileText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

class ModerationWithSandboxTest : public QObject {
  Q_OBJECT

 private:
  test::Sandbox sandbox_;
  QTemporaryDir home_;
  test::ScopedEnvironment environment_;
  test::FastForwardClock sessionClock_;
  test::ManualClock launcherClock_;
  test::ManualClock messengerClock_;  // the messenger's reconnects wait until the test moves it
  std::unique_ptr<DesktopPlatformBootstrap> platform_;
  std::unique_ptr<Account> account_;

  // Both accessors dereference the session, so they are valid only while someone is signed in.
  ModerationController& desk() const { return account_->session()->moderation(); }
  LaunchController& launch() const { return account_->session()->launch(); }
  std::optional<QString> noticeText(NoticeKind kind) const {
    const std::optional<Notice> notice = account_->notices().latest(kind);
    return notice ? std::optional<QString>(notice->text) : std::nullopt;
  }
  // A missing version stops the whole test run through qFatal, not just the current slot.
  ModerationReview queued(const QString& versionId) const {
    for (const ModerationReview& review : desk().moderationQueue()) {
      if (review.versionId == versionId) return review;
    }
    qFatal("review %s is not in the queue", qPrintable(versionId));
  }
  // The launch log's path is derived from the client jar's path inside the data store's game
  // client directory.
  QString logPath() const {
    return GameClientLauncher::launchLogPathForJar(account_->dataStore().gameClientDirectory() +
                                                   QStringLiteral("/Tessora-client.jar"));
  }
  void signIn(const QString& login) {
    runTask(account_->signIn(login, QString::fromLatin1(test::kSeedPassword)));
    QVERIFY2(account_->user(), qPrintable(noticeText(NoticeKind::error).value_or(QString())));
    // The queue counts as loaded once the generation has moved past 0 and no load is running.
    // Slots that read the queue depend on this wait.
    QTRY_VERIFY_WITH_TIMEOUT(desk().moderationGeneration() > 0 && !desk().isLoadingModerationQueue(), 30000);
  }

 private slots:
  void initTestCase() {
    if (!test::Sandbox::available()) QSKIP("built without tessora-sandbox");
    QVERIFY2(sandbox_.start(), "tessora-sandbox did not start");
    QVERIFY(home_.isValid());
    environment_.set("HOME", home_.path().toUtf8());
    // The platform is created before the account because the account is given it by reference. For
    // the same reason, cleanup destroys the account first.
    platform_ = test::sandboxDesktop(sandbox_, home_, &launcherClock_);
    Account::Options options = test::sandboxAccountOptions(sandbox_, &sessionClock_);
    options.messengerClock = &messengerClock_;
    account_ = std::make_unique<Account>(true, *platform_, options);
    runTask(account_->initializeLocalEnvironment());
  }

  void cleanupTestCase() {
    account_.reset();
    platform_.reset();
  }

  void moderatorSeesTheQueueAndAReview() {
    // Qt Test runs private slots in declaration order. The later slots rely on the moderator
    // signed in here, and on the state each earlier slot leaves behind.
    signIn(QStringLiteral("moderator"));
    QVERIFY(desk().canModerate());
    QCOMPARE(desk().moderationAllowed(), std::optional<bool>(true));
    // The count and the head of the queue come from the sandbox's seeded data.
    QCOMPARE(desk().moderationPendingCount(), 3);
    QCOMPARE(desk().moderationQueue().first().versionId, QStringLiteral("deep-mine-v2"));

    const ModerationReview review = runTask(desk().fetchModerationReview(queued(QStringLiteral("deep-mine-v2"))));
    QCOMPARE(review.versionName, QStringLiteral("2.2.0"));
    QCOMPARE(review.game.developer->login, QStringLiteral("Tessora"));
    QStringList fields;
    for (const ModerationDiffEntry& change : review.changes) fields << change.field;
    QCOMPARE(fields, QStringList({"smallDescription", "localizedContent", "screens", "v2Bundle"}));
    QCOMPARE(review.content.screenshotCount, 3);
    QCOMPARE(review.content.documentCount, 4);
    for (const QString& address : review.game.screenshots) QVERIFY(address.startsWith(QLatin1String("http://127.0.0.1:")));
  }

  void reviewLaunchRunsTheSubmittedVersion() {
    // Deleting the old log makes the poll below see only lines written by this launch.
    QFile::remove(logPath());
    auto started = desk().launchModerationReview(queued(QStringLiteral("deep-mine-v2")));
    QTRY_VERIFY_WITH_TIMEOUT(fileText(logPath()).contains(QStringLiteral("Joined Deep Mine Expedition on server review")),
                             240000);
    // The launcher's start window is measured on the manual clock. Advancing it by
    // kImmediateExitWindow lets the pending launch task finish instead of waiting.
    launcherClock_.advance(GameClientLauncher::kImmediateExitWindow);
    // No value means the launch went ahead without asking for a world type.
    QCOMPARE(runTask(std::move(started), 60s), std::nullopt);
    QCOMPARE(noticeText(NoticeKind::error), std::nullopt);
    QCOMPARE(noticeText(NoticeKind::success), account_->strings().moderationGameLaunched());
    QCOMPARE(launch().runningServer()->id(), QStringLiteral("review"));
    // The game environment limits play to two seconds, so the process ends on its own.
    QTRY_VERIFY_WITH_TIMEOUT(!launch().runningProcess(), 60000);
    const QString log = fileText(logPath());
    QVERIFY2(log.contains(QStringLiteral("Running version 2.2.0 (deep-mine-v2)")), qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("Demo game finished.")));
  }

  void newGameAsksForAWorldTypeAndALostSnapshotIsRefused() {
    // For a new game, the launch task returns a question carrying the world types instead of
    // starting a process.
    const auto asked = runTask(desk().launchModerationReview(queued(QStringLiteral("sandcastle-v3"))), 60s);
    QVERIFY(asked);
    QCOMPARE(asked->worldTypes, QStringList({"default", "flat", "amplified"}));
    QVERIFY(!launch().runningProcess());

    // A lost snapshot yields no question and leaves an error notice instead.
    QCOMPARE(runTask(desk().launchModerationReview(queued(QStringLiteral("cloud-harbor-v2")))), std::nullopt);
    QCOMPARE(noticeText(NoticeKind::error), account_->strings().moderationSnapshotUnavailable());
  }

  void playerNeverGetsTheDesk() {
    // Signing out first ensures the player's sign-in starts with a fresh session and a fresh queue
    // load.
    runTask(account_->signOut());
    signIn(QStringLiteral("player"));
    QVERIFY(!desk().canModerate());
    QCOMPARE(desk().moderationAllowed(), std::optional<bool>(false));
    QVERIFY(desk().moderationQueue().isEmpty());
    QCOMPARE(desk().moderationPendingCount(), 0);
    // Asking anyway is refused by the service.
    ModerationApi api(sandbox_.url(QStringLiteral("/games")));
    const auto refused = expectThrow<ModerationApiException>(api.fetchPending(*account_->user()));
    QCOMPARE(refused.failure(), ModerationApiFailure::accessDenied);
    // The review is built by hand because the player's queue is empty and has none to pick.
    ModerationReview review;
    review.gameId = QStringLiteral("deep-mine");
    review.versionId = QStringLiteral("deep-mine-v2");
    QCOMPARE(expectThrow<ModerationApiException>(api.fetchLaunch(review, *account_->user())).failure(),
             ModerationApiFailure::accessDenied);
  }
};

QTEST_GUILESS_MAIN(ModerationWithSandboxTest)
#include "test_moderation_with_sandbox.moc"
