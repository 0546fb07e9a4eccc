// The notice centre: notices queue in order with their type, a part takes back only its own, and
// nothing is announced for what was not there.
#include "state/notice_centre.h"

#include <QSignalSpy>
#include <QtTest/QTest>

using namespace tessora;

class NoticeCentreTest : public QObject {
  Q_OBJECT

 private slots:
  // Posts three notices, one through each posting call, and checks four things. Each notice gets a
  // distinct non-zero id. pending() keeps them in posting order. latest() returns the most recent
  // notice of a kind, or only of that kind in one domain when a domain is given.
  void noticesQueueInOrderWithTheirType() {
    NoticeCentre centre;
    QSignalSpy posted(&centre, &NoticeCentre::posted);
    const quint64 launched = centre.postSuccess(NoticeDomain::launch, NoticeCode::gameLaunched, "Game launched.");
    const quint64 refused = centre.postError(NoticeDomain::catalog, NoticeCode::message, "No such game.");
    // The generic post takes the kind explicitly and can carry a failure report, which reaches
    // pending() through failureReport.
    const quint64 report = centre.post(NoticeDomain::launch, NoticeKind::error, NoticeCode::gameFailed, "Cause",
                                       GameFailureReport{"Cause", "/tmp/game.log"});
    QCOMPARE(posted.size(), 3);
    QVERIFY(launched && refused && report && launched != refused && refused != report);
    QCOMPARE(centre.pending().size(), 3);
    QCOMPARE(centre.pending().at(0).id, launched);
    QCOMPARE(centre.pending().at(1).domain, NoticeDomain::catalog);
    QCOMPARE(centre.pending().at(2).failureReport->logPath, QStringLiteral("/tmp/game.log"));
    // Two errors are queued: without a domain latest() gives the later one (report), and narrowed
    // to catalog it gives the earlier one (refused).
    QCOMPARE(centre.latest(NoticeKind::error)->id, report);
    QCOMPARE(centre.latest(NoticeKind::error, NoticeDomain::catalog)->id, refused);
    QCOMPARE(centre.latest(NoticeKind::success)->code, NoticeCode::gameLaunched);
    // No success was posted in the account domain, so latest() comes back empty rather than
    // falling back to another domain.
    QVERIFY(!centre.latest(NoticeKind::success, NoticeDomain::account));
    QCOMPARE(centre.find(refused)->text, QStringLiteral("No such game."));
  }

  void aBlankTextIsNoNotice() {
    NoticeCentre centre;
    QSignalSpy posted(&centre, &NoticeCentre::posted);
    // A text of only spaces is refused with id 0, so 0 marks "nothing posted": no posted signal
    // and an empty queue.
    QCOMPARE(centre.postError(NoticeDomain::account, NoticeCode::message, "  "), quint64(0));
    QVERIFY(posted.isEmpty() && centre.pending().isEmpty());
  }

  // Two parts' notices never replace each other; a part withdraws only its own.
  void withdrawingTakesBackOnlyTheOwnNotices() {
    NoticeCentre centre;
    const quint64 launchError = centre.postError(NoticeDomain::launch, NoticeCode::launchRefused, "Busy.");
    const quint64 passwordChanged =
        centre.postSuccess(NoticeDomain::accountSecurity, NoticeCode::passwordChanged, "Password changed.");
    const quint64 launched = centre.postSuccess(NoticeDomain::launch, NoticeCode::gameLaunched, "Game launched.");
    // The spy starts after the three posts, so it counts only what the withdrawals dismiss.
    QSignalSpy dismissed(&centre, &NoticeCentre::dismissed);

    // Only the launch error goes; the launch success of the same domain stays because the kind
    // narrows the withdrawal.
    centre.withdraw(NoticeDomain::launch, NoticeKind::error);
    QCOMPARE(dismissed.size(), 1);
    QCOMPARE(dismissed.at(0).at(0).toULongLong(), launchError);
    // Nothing from catalog is queued, so this withdrawal emits no dismissed signal at all.
    centre.withdraw(NoticeDomain::catalog);
    QCOMPARE(dismissed.size(), 1);
    QCOMPARE(centre.pending().size(), 2);
    QCOMPARE(centre.pending().at(0).id, passwordChanged);
    QCOMPARE(centre.pending().at(1).id, launched);

    // Without a kind, every remaining launch notice goes, leaving only the accountSecurity one.
    centre.withdraw(NoticeDomain::launch);
    QCOMPARE(centre.pending().size(), 1);
    QCOMPARE(centre.pending().at(0).id, passwordChanged);
  }

  void dismissingWhatIsNotThereSaysNothing() {
    NoticeCentre centre;
    QSignalSpy dismissed(&centre, &NoticeCentre::dismissed);
    // Id 7 was never handed out; dismissing it must not signal.
    centre.dismiss(7);
    QVERIFY(dismissed.isEmpty());
    const quint64 id = centre.postError(NoticeDomain::settings, NoticeCode::settingsSaveFailed, "Not saved.");
    centre.dismiss(id);
    // The second dismiss of the same id finds nothing, so the dismissed count stays at one.
    centre.dismiss(id);
    QCOMPARE(dismissed.size(), 1);
    QVERIFY(centre.pending().isEmpty());
  }
};

QTEST_GUILESS_MAIN(NoticeCentreTest)
#include "test_notice_centre.moc"
