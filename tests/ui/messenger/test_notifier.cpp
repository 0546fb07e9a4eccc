// Notifications of messages in dialogs that are not open: the bar over the window (with "Open" for a
// known dialog), shown once per message, and the desktop cards, of which only the newest runs, the
// older one being a child process of ours that is ended first.
#include "state/messenger_controller.h"
#include "support/session_harness.h"
#include "support/task_runner.h"
#include "ui/app/notification_cards.h"
#include "ui/messenger/messenger_notifier.h"
#include "ui/ui_test_helpers.h"

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QtTest>

using namespace tessora;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::test::SessionHarness;

// Each test restores a saved session in init, so the messenger controller already knows dialog 15
// before any notification arrives.
class MessengerNotifierTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SessionHarness> h_;
  // This directory serves as XDG_RUNTIME_DIR for the whole run. The card test checks that card
  // files are written under it.
  QTemporaryDir runtime_;

  MessengerController& messenger() const { return h_->session().messenger(); }

  // The frame is given straight to the controller's frame handler, with no socket involved. The
  // arguments are placed into the JSON without escaping, so ids and texts must not contain quotes
  // or backslashes.
  void notify(const char* id, qint64 dialogId, const char* text) {
    messenger()._handleFrame(QStringLiteral(R"({"type":"message/notify","message":{"id":"%1","dialogId":%2,"text":"%3","fromLogin":"cora"}})")
                                 .arg(QString::fromLatin1(id))
                                 .arg(dialogId)
                                 .arg(QString::fromLatin1(text)));
  }

 private slots:
  void initTestCase() {
    // Owner-only access matches the mode the XDG base directory rules expect of a runtime
    // directory. It is set before the variable points at it.
    QFile::setPermissions(runtime_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
  }

  void init() {
    h_ = std::make_unique<SessionHarness>();
    // The snapshot contains only dialog 15 ("Cora"), which lets the bar offer "Open" for a
    // notification in that dialog.
    h_->server.reply("POST", "/messenger/messenger",
                     ServerReply::json(R"({"dialogs":[{"id":15,"title":"Cora","lastMessageTime":5000}],"messages":[]})"));
    h_->writeSavedSession(R"({"login":"neo","userId":"42","accessToken":"tok+1"})");
    runTask(h_->account->restoreSavedCredentials(true));
    // Waits until the restored session has loaded the dialog list, so later notifications name a
    // known dialog.
    QTRY_COMPARE(messenger().dialogs().size(), 1);
  }
  void cleanup() { h_.reset(); }

  void barOffersToOpenTheDialog() {
    QWidget host;
    host.resize(900, 600);
    host.show();
    qint64 opened = 0;
    ui::MessengerNotifier::Options options;
    options.strings = [] { return AppStrings(u"en"); };
    options.openDialog = [&opened](qint64 id) { opened = id; };
    auto* bar = new ui::MessengerNotifier(messenger(), options, &host);

    // The text carries markup tags; the check below expects them to appear literally.
    notify("m1", 15, "<b>hi</b>");
    QTRY_VERIFY(bar->isVisible());
    QCOMPARE(bar->text(), QStringLiteral("cora: <b>hi</b>"));  // as written, never markup
    auto* open = test::byKey<QPushButton>(&host, QStringLiteral("messenger_notification_open"));
    QVERIFY(open->isVisible());
    // Clicking Open must pass dialog id 15 to openDialog and hide the bar.
    open->click();
    QCOMPARE(opened, qint64(15));
    QVERIFY(!bar->isVisible());
  }

  void onlyTheNewestCardRuns() {
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("card.sh"));
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // exec replaces the shell with sleep, so the process QProcess started is the one that keeps
    // running for 60 seconds, until it is ended.
    script.write("#!/bin/sh\nexec sleep 60\n");
    script.close();
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    ui::NotificationCards cards(program);
    QVERIFY(cards.show(15, QStringLiteral("Cora"), QStringLiteral("first")));
    // QPointer becomes null if the process object is deleted, so the later check accepts either a
    // deleted or a stopped first card.
    QPointer<QProcess> first = cards.current();
    QVERIFY(first);
    QVERIFY(first->waitForStarted(10000));
    // The part of the second argument after '=' is taken as the card's file path, which must lie
    // under the runtime directory.
    const QString firstFile = first->arguments().value(1).section(QLatin1Char('='), 1);
    QVERIFY(QFileInfo(firstFile).absolutePath().startsWith(runtime_.path()));

    // Showing a second card replaces the current process, and the first one is ended.
    QVERIFY(cards.show(15, QStringLiteral("Cora"), QStringLiteral("second")));
    QVERIFY(cards.current() != first.data());
    QTRY_VERIFY(!first || first->state() == QProcess::NotRunning);
    QVERIFY(cards.current()->waitForStarted(10000));
    // Kills and waits for the second card so no sleeping process outlives the test.
    cards.current()->kill();
    cards.current()->waitForFinished(10000);
    // Nobody read the files of these stand-in cards.
    QFile::remove(firstFile);
    QFile::remove(cards.current() ? cards.current()->arguments().value(1).section(QLatin1Char('='), 1) : QString());
  }
};

QTEST_MAIN(MessengerNotifierTest)
#include "test_notifier.moc"
