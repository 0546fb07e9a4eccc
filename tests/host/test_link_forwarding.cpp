// A second start hands its links to the running launcher over this user's local socket. The socket
// is reachable by this user only, a socket file left by a launcher that is gone does not block the
// next one, and whatever arrives on it is untrusted: only well-formed tessora links of bounded length
// get through.
#include "host/link_forwarding.h"

#include "support/scoped_environment.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest/QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tessora::host;

namespace {

// Hands links over from a worker thread, as a second process would, while this thread's event loop
// serves the receiver.
bool handOverFromAnotherThread(const QString& path, const QList<QUrl>& links) {
  // handOverLinks runs on a pool thread. QTest::qWaitFor keeps processing this thread's events
  // meanwhile, which the receiver living here needs in order to answer. A plain blocking wait
  // would leave the sender without a reply. The helper returns false after 20 seconds.
  QFuture<bool> result = QtConcurrent::run([path, links] { return handOverLinks(path, links); });
  if (!QTest::qWaitFor([&] { return result.isFinished(); }, 20000)) return false;
  return result.result();
}

// A socket file whose listener is gone, as a launcher that crashed leaves it.
bool leaveStaleSocketFile(const QString& path) {
  // Binding a Unix socket creates its file; closing it without ever listening leaves the file
  // behind with nothing accepting on it.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray encoded = QFile::encodeName(path);
  // No terminating zero is copied; the zero-initialised address supplies it.
  std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  // Succeeds only if the bind worked and the socket file is still there after the close.
  return bound && QFile::exists(path);
}

QList<QUrl> urls(const QStringList& texts) {
  QList<QUrl> result;
  for (const QString& text : texts) result << QUrl(text);
  return result;
}

}  // namespace

class LinkForwardingTest : public QObject {
  Q_OBJECT

 private slots:
  // Rules shown here: surrounding whitespace is trimmed, the scheme is compared without case, and
  // a host is required. A space makes the text an invalid URL. The length bound is inclusive:
  // prefix plus padding of exactly kMaxLinkLength characters passes, one more fails.
  void acceptableLinks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    const QString prefix = QStringLiteral("tessora://game-invite?inviteId=");
    QTest::newRow("game invite") << prefix + "abc" << true;
    QTest::newRow("friend link, padded") << "  tessora://friends?invite=tok \n" << true;
    QTest::newRow("scheme in capitals") << "TESSORA://friends?invite=tok" << true;
    QTest::newRow("longest accepted") << prefix + QString(kMaxLinkLength - prefix.size(), QLatin1Char('a')) << true;
    QTest::newRow("one character too long") << prefix + QString(kMaxLinkLength - prefix.size() + 1, QLatin1Char('a')) << false;
    QTest::newRow("control character") << prefix + "a" + QChar(0x07) + "b" << false;
    QTest::newRow("other scheme") << "https://example.org/friends/add?invite=t" << false;
    QTest::newRow("local file") << "file:///etc/passwd" << false;
    QTest::newRow("no host") << "tessora:game-invite?inviteId=a" << false;
    QTest::newRow("not a URL") << "tessora://game invite?inviteId=a" << false;
    QTest::newRow("a switch") << "--messenger-window" << false;
  }
  void acceptableLinks() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QCOMPARE(acceptableLink(text).has_value(), accepted);
  }

  // Only tessora links are taken from the arguments, and other arguments such as https links are
  // dropped. A messenger or notification window switch anywhere in the list yields no links. At
  // most kMaxLinksPerHandOver links are taken, so kMaxLinksPerHandOver + 3 links give
  // kMaxLinksPerHandOver.
  void linksAStartHandsOver_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("count");
    const QString invite = QStringLiteral("tessora://game-invite?inviteId=a");
    QTest::newRow("launcher with a link") << QStringList{"--dialog-id=3", invite, "https://x.org/y"} << 1;
    QTest::newRow("launcher without a link") << QStringList{"--bootstrap-ready-file=/tmp/r"} << 0;
    QTest::newRow("messenger window") << QStringList{"--messenger-window", invite} << 0;
    QTest::newRow("notification") << QStringList{invite, "--notification-window"} << 0;
    QStringList many;
    for (int i = 0; i < kMaxLinksPerHandOver + 3; ++i) many << invite + QString::number(i);
    QTest::newRow("at most the limit") << many << int(kMaxLinksPerHandOver);
  }
  void linksAStartHandsOver() {
    QFETCH(QStringList, arguments);
    QFETCH(int, count);
    QCOMPARE(linksToHandOver(arguments).size(), count);
  }

  // One hand-over emits linksReceived once, with the links in their order and their
  // percent-encoding intact. The socket file must carry no group or other permission bits.
  void linksReachTheRunningLauncher() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("links.sock"));
    LinkReceiver receiver;
    QVERIFY(receiver.listen(path));
    QSignalSpy received(&receiver, &LinkReceiver::linksReceived);

    const QList<QUrl> links = urls({"tessora://game-invite?inviteId=A", "tessora://friends?invite=t%20k"});
    QVERIFY(handOverFromAnotherThread(path, links));
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).value<QList<QUrl>>(), links);

    // Only this user may connect.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());
  }

  // A hand-over without links emits activationRequested alone. One with links emits both signals,
  // so the activation count reaches 2.
  void startWithoutLinksBringsTheLauncherForward() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("links.sock"));
    LinkReceiver receiver;
    QVERIFY(receiver.listen(path));
    QSignalSpy activated(&receiver, &LinkReceiver::activationRequested);
    QSignalSpy received(&receiver, &LinkReceiver::linksReceived);

    QVERIFY(handOverFromAnotherThread(path, {}));
    QTRY_COMPARE(activated.size(), 1);
    QCOMPARE(received.size(), 0);

    // A start with links brings it forward as well, and passes the links on.
    QVERIFY(handOverFromAnotherThread(path, urls({"tessora://game-invite?inviteId=A"})));
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(activated.size(), 2);
  }

  // handOverLinks reports failure when nothing listens, whether or not there are links, and for an
  // empty path.
  void nobodyListening() {
    QTemporaryDir dir;
    QVERIFY(!handOverLinks(dir.filePath(QStringLiteral("none.sock")), urls({"tessora://game-invite?inviteId=A"})));
    QVERIFY(!handOverLinks(dir.filePath(QStringLiteral("none.sock")), {}));
    QVERIFY(!handOverLinks(QString(), {}));
  }

  // The stale file does not stop the first receiver from listening. The second receiver fails
  // because the first is live, and links still reach the first.
  void staleSocketIsReplacedLiveOneIsKept() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("links.sock"));
    QVERIFY(leaveStaleSocketFile(path));
    LinkReceiver first;
    QVERIFY(first.listen(path));

    LinkReceiver second;
    QVERIFY(!second.listen(path));
    QSignalSpy received(&first, &LinkReceiver::linksReceived);
    QVERIFY(handOverFromAnotherThread(path, urls({"tessora://game-invite?inviteId=B"})));
    QTRY_COMPARE(received.size(), 1);
  }

  // The wire format is one link per line, with an empty line ending the hand-over. Rows include
  // other schemes, an overlong line and an overlong friend link, and only the well-formed link
  // survives. A message with invalid UTF-8 loses its link, and a lone empty line passes nothing
  // on.
  void untrustedInputFromTheSocket_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("links");  // what the receiver passes on
    QTest::newRow("only well-formed tessora links")
        << QByteArray("javascript:alert(1)\nfile:///etc/passwd\ntessora://game-invite?inviteId=ok\n" +
                      QByteArray(5000, 'x') + "\ntessora://friends?invite=" + QByteArray(3000, 'y') + "\n\n")
        << QStringList{"tessora://game-invite?inviteId=ok"};
    QTest::newRow("not UTF-8") << QByteArray("tessora://game-invite?inviteId=\xff\xfe\n\n") << QStringList();
    QTest::newRow("empty hand-over") << QByteArray("\n") << QStringList();
  }
  void untrustedInputFromTheSocket() {
    QFETCH(QByteArray, message);
    QFETCH(QStringList, links);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("links.sock"));
    LinkReceiver receiver;
    QVERIFY(receiver.listen(path));
    QSignalSpy received(&receiver, &LinkReceiver::linksReceived);

    QLocalSocket sender;
    sender.connectToServer(path);
    QVERIFY(sender.waitForConnected(5000));
    sender.write(message);
    // The first wait lets the reply arrive; the second waits for the receiver to close the
    // connection. The reply stays readable after the close.
    QTRY_VERIFY(sender.state() == QLocalSocket::UnconnectedState || sender.bytesAvailable() > 0);
    QTRY_COMPARE(sender.state(), QLocalSocket::UnconnectedState);
    // The receiver answers "ok\n" even when it passes nothing on.
    QCOMPARE(sender.readAll(), QByteArray("ok\n"));
    if (links.isEmpty()) {
      // One pass of queued events is delivered before asserting that no signal came.
      QCoreApplication::processEvents();
      QCOMPARE(received.size(), 0);
    } else {
      QTRY_COMPARE(received.size(), 1);
      QList<QUrl> expected;
      for (const QString& link : links) expected << QUrl(link);
      QCOMPARE(received.at(0).at(0).value<QList<QUrl>>(), expected);
    }
  }

  // readHandOverMessage decides from the bytes so far. It waits for more until an empty line,
  // ignores anything after that line, and keeps only the first kMaxLinksPerHandOver links.
  void handOverMessageAsItArrives_data() {
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("links");
    const int incomplete = int(HandOverMessage::State::incomplete);
    const int complete = int(HandOverMessage::State::complete);
    const int tooLarge = int(HandOverMessage::State::tooLarge);
    QByteArray nine;
    QStringList firstEight;
    for (int i = 0; i < 9; ++i) {
      const QByteArray link = "tessora://game-invite?inviteId=" + QByteArray::number(i);
      nine += link + '\n';
      if (i < kMaxLinksPerHandOver) firstEight << QString::fromLatin1(link);
    }
    // longest is the largest buffer still accepted: room for kMaxLinksPerHandOver lines of
    // kMaxLinkLength characters plus two bytes each, plus two more.
    const qsizetype longest = qsizetype(kMaxLinksPerHandOver) * (kMaxLinkLength + 2) + 2;

    QTest::newRow("nothing yet") << QByteArray() << incomplete << QStringList();
    QTest::newRow("a line, no end yet") << QByteArray("tessora://a\n") << incomplete << QStringList();
    QTest::newRow("a lone empty line") << QByteArray("\n") << complete << QStringList();
    QTest::newRow("two links and the end") << QByteArray("tessora://a\ntessora://b\n\n") << complete
                                           << QStringList{"tessora://a", "tessora://b"};
    QTest::newRow("what follows the end is ignored") << QByteArray("tessora://a\n\ntessora://b\n\n") << complete
                                                     << QStringList{"tessora://a"};
    QTest::newRow("links past the most a hand-over takes") << QByteArray(nine + '\n') << complete << firstEight;
    // longest - 1 spaces plus a newline make exactly longest bytes with no empty line, so the
    // message is still incomplete.
    QTest::newRow("longest message") << QByteArray(QByteArray(longest - 1, ' ') + '\n') << incomplete << QStringList();
    // "\n" plus longest spaces is longest + 1 bytes. It is too large even though its first line
    // already ends the message, so size wins over the end marker.
    QTest::newRow("one byte more, even when ended") << QByteArray("\n" + QByteArray(longest, ' ')) << tooLarge << QStringList();
  }
  void handOverMessageAsItArrives() {
    QFETCH(QByteArray, received);
    QFETCH(int, state);
    QFETCH(QStringList, links);
    const HandOverMessage message = readHandOverMessage(received);
    QCOMPARE(int(message.state), state);
    QList<QUrl> expected;
    for (const QString& link : links) expected << QUrl(link);
    QCOMPARE(message.links, expected);
  }

  // With a 200 ms sender limit, a connection is dropped in two cases: when it sends more than a
  // hand-over may hold (200 lines here), or when it never sends the ending empty line. Neither
  // emits links.
  void oversizedOrSilentSendersAreCutOff() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("links.sock"));
    LinkReceiver receiver;
    receiver.setSenderLimit(std::chrono::milliseconds(200));
    QVERIFY(receiver.listen(path));
    QSignalSpy received(&receiver, &LinkReceiver::linksReceived);

    QLocalSocket flooding;
    flooding.connectToServer(path);
    QVERIFY(flooding.waitForConnected(5000));
    QByteArray flood;
    for (int i = 0; i < 200; ++i) flood += "tessora://game-invite?inviteId=" + QByteArray::number(i) + '\n';
    flooding.write(flood);
    QTRY_COMPARE(flooding.state(), QLocalSocket::UnconnectedState);

    QLocalSocket silent;
    silent.connectToServer(path);
    QVERIFY(silent.waitForConnected(5000));
    silent.write("tessora://game-invite?inviteId=never-finished\n");
    QTRY_COMPARE(silent.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(received.size(), 0);

    // The receiver still serves the next sender.
    QVERIFY(handOverFromAnotherThread(path, urls({"tessora://game-invite?inviteId=C"})));
    QTRY_COMPARE(received.size(), 1);
  }

  // With XDG_RUNTIME_DIR set, the socket lies directly in it, named after the effective user id.
  // Without it, the path falls back to a per-user tessora-<euid> directory holding the same file
  // name.
  void socketPathIsPrivateToTheUser() {
    QTemporaryDir runtime;
    QVERIFY(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    tessora::test::ScopedEnvironment env;
    env.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QCOMPARE(linkSocketPath(), runtime.filePath(QStringLiteral("tessora-launcher-%1.sock").arg(::geteuid())));

    env.unset("XDG_RUNTIME_DIR");
    const QString fallback = linkSocketPath();
    QVERIFY(fallback.endsWith(QStringLiteral("/tessora-%1/tessora-launcher-%1.sock").arg(::geteuid())));
  }
};

QTEST_GUILESS_MAIN(LinkForwardingTest)
#include "test_link_forwarding.moc"
