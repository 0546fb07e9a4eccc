// The host's game invite links: which links carry an invite, and that an invite reaches the
// application exactly once, only after it has said "hostReady".
#include "host/game_invite_relay.h"

#include <QtTest/QtTest>

using tessora::LauncherHostChannel;
using tessora::host::GameInviteRelay;
using tessora::host::gameInviteIdFromLink;

namespace {

// The application's end of the channel: records what the host sends.
struct ApplicationSide {
  // The handler captures this, so the object must stay where it was built for as long as the
  // channel can call it; each call is recorded as the method name, a colon and the inviteId
  // argument, which stays empty after the colon when the call carries none.
  explicit ApplicationSide(LauncherHostChannel& channel) {
    channel.setApplicationHandler([this](const QString& method, const QVariantMap& arguments) {
      // For example, a call of openGameInvite with inviteId abc becomes "openGameInvite:abc", the
      // exact text the tests compare against.
      calls << method + QLatin1Char(':') + arguments.value(QStringLiteral("inviteId")).toString();
    });
  }
  QStringList calls;
};

// openLinks takes the links of one event as a list of QUrl, so each test builds that list from
// plain texts.
QList<QUrl> urls(const QStringList& texts) {
  QList<QUrl> result;
  for (const QString& text : texts) result << QUrl(text);
  return result;
}

}  // namespace

class GameInviteRelayTest : public QObject {
  Q_OBJECT

 private slots:
  // The rows fix the parsing rules: scheme and host match in any case, but the item name must be
  // exactly inviteId; the first of repeated items wins; and the id is trimmed, so
  // "%20%20abc%0A%20" yields "abc" while an id of only blanks counts as none.
  void inviteIdOfOneLink_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("inviteId");  // null: no invite
    QTest::newRow("plain") << "tessora://game-invite?inviteId=abc" << "abc";
    QTest::newRow("host in capitals, padded id") << "tessora://GAME-INVITE?inviteId=%20%20abc%0A%20" << "abc";
    QTest::newRow("scheme in capitals") << "TESSORA://game-invite?inviteId=abc" << "abc";
    QTest::newRow("first of two items") << "tessora://game-invite?x=1&inviteId=a&inviteId=b" << "a";
    QTest::newRow("friend link") << "tessora://friends?invite=tok" << QString();
    QTest::newRow("other scheme") << "https://game-invite?inviteId=abc" << QString();
    QTest::newRow("item name in other case") << "tessora://game-invite?inviteid=abc" << QString();
    QTest::newRow("blank id") << "tessora://game-invite?inviteId=%20%0A" << QString();
    QTest::newRow("no id") << "tessora://game-invite" << QString();
  }
  // A null expected id means no invite, so the value is compared only when one was found.
  void inviteIdOfOneLink() {
    QFETCH(QString, link);
    QFETCH(QString, inviteId);
    const auto id = gameInviteIdFromLink(QUrl(link));
    QCOMPARE(id.has_value(), !inviteId.isNull());
    // Reached only when an id came back; an empty optional has no value to compare.
    if (id) QCOMPARE(*id, inviteId);
  }

  // An invite that arrives before hostReady is kept as pending and raises the window at once, but
  // is delivered only on the first hostReady.
  void inviteBeforeHostReadyWaitsAndIsSentOnce() {
    LauncherHostChannel channel;
    ApplicationSide application(channel);
    int raised = 0;
    GameInviteRelay relay(&channel, [&] { ++raised; });

    // openLinks returns true because the link carried an invite.
    QVERIFY(relay.openLinks(urls({"tessora://GAME-INVITE?inviteId=%20%20abc%20"})));
    QCOMPARE(relay.pendingInviteId(), std::optional<QString>(QStringLiteral("abc")));
    QCOMPARE(raised, 1);
    QVERIFY(application.calls.isEmpty());

    channel.invokeOnHost(QStringLiteral("hostReady"));
    QCOMPARE(application.calls, QStringList{"openGameInvite:abc"});
    QVERIFY(!relay.pendingInviteId());

    // The pending invite was cleared on delivery, so a second hostReady sends nothing again.
    channel.invokeOnHost(QStringLiteral("hostReady"));
    QCOMPARE(application.calls, QStringList{"openGameInvite:abc"});
  }

  // Within one event, only the first link with a usable id is taken; friend links and blank ids
  // are skipped over.
  void linksOfOneEvent_data() {
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("taken");  // null: none
    QTest::newRow("two invites: the first") << QStringList{"tessora://game-invite?inviteId=A",
                                                           "tessora://game-invite?inviteId=B"}
                                            << "A";
    QTest::newRow("after links that are not invites")
        << QStringList{"tessora://friends?invite=t", "tessora://game-invite?inviteId=%20", "tessora://game-invite?inviteId=C"}
        << "C";
    QTest::newRow("friend link only") << QStringList{"tessora://friends?invite=t"} << QString();
  }
  void linksOfOneEvent() {
    QFETCH(QStringList, links);
    QFETCH(QString, taken);
    LauncherHostChannel channel;
    ApplicationSide application(channel);
    int raised = 0;
    GameInviteRelay relay(&channel, [&] { ++raised; });
    // The host is ready before the links arrive, so an invite taken here is delivered at once
    // rather than kept.
    channel.invokeOnHost(QStringLiteral("hostReady"));

    // Exactly one invite is delivered, and the window raised once, when the event held a usable
    // invite; otherwise the relay returns false, delivers nothing and raises nothing.
    QCOMPARE(relay.openLinks(urls(links)), !taken.isNull());
    QCOMPARE(application.calls, taken.isNull() ? QStringList() : QStringList{"openGameInvite:" + taken});
    QCOMPARE(raised, taken.isNull() ? 0 : 1);
  }

  void newerInviteReplacesOneNotYetHandedOver() {
    LauncherHostChannel channel;
    ApplicationSide application(channel);
    // The relay is built with an empty raise callback; this test looks only at what gets
    // delivered.
    GameInviteRelay relay(&channel, {});
    relay.openLinks(urls({"tessora://game-invite?inviteId=old"}));
    relay.openLinks(urls({"tessora://game-invite?inviteId=new"}));
    // A method other than hostReady neither delivers the pending invite nor marks the host as
    // ready.
    channel.invokeOnHost(QStringLiteral("somethingElse"));
    QVERIFY(application.calls.isEmpty());
    QVERIFY(!relay.hostReady());
    channel.invokeOnHost(QStringLiteral("hostReady"));
    // Only the newer invite arrives; the older one was overwritten while both were still pending.
    QCOMPARE(application.calls, QStringList{"openGameInvite:new"});
  }
};

QTEST_GUILESS_MAIN(GameInviteRelayTest)
#include "test_game_invite_relay.moc"
