// The painted pieces of the launcher (pictures, avatars, the busy indicator, banners and notices,
// panels) read to the accessibility layer with a role, a name and their busy state, as a screen
// reader sees them through QAccessible::queryAccessibleInterface.

#include "l10n/app_strings.h"
#include "support/local_http_server.h"
#include "ui/catalog/network_image_loader.h"
#include "ui/catalog/network_picture.h"
#include "ui/friends/user_avatar.h"
#include "ui/home/floating_notice.h"
#include "ui/settings/download_panels.h"
#include "ui/widgets/auth_widgets.h"
#include "ui/widgets/launcher_widgets.h"

#include <QAccessible>
#include <QBuffer>
#include <QImage>
#include <QtTest/QTest>

#include <functional>
#include <memory>

using namespace tessora::ui;
using tessora::AppStrings;
using tessora::test::LocalHttpServer;
using tessora::test::ReplyGate;
using tessora::test::ServerReply;

namespace {

// Encodes a 16x16 image in memory with Qt's PNG writer, so the local server in
// pictureIsBusyWhileItLoads has real image bytes to serve.
QByteArray png() {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// What an assistive client gets from one widget: its role, its Name text and whether the busy bit
// of its state is set.
struct Read {
  QAccessible::Role role;
  QString name;
  bool busy;
};

// Goes through QAccessible::queryAccessibleInterface as a screen reader would, not through the
// widget's own getters; a widget with no interface reads as NoRole with a marker name, so the
// failing comparison shows it instead of dereferencing null.
Read read(QWidget* widget) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  if (!face) return {QAccessible::NoRole, QStringLiteral("(no interface)"), false};
  return {face->role(), face->text(QAccessible::Name), bool(face->state().busy)};
}

using Make = std::function<QWidget*(QWidget* host)>;

}  // namespace

// Registered so a factory can be a data column; rows only describe how to build the widget, and
// each test run builds it fresh under its own host.
Q_DECLARE_METATYPE(Make)
Q_DECLARE_METATYPE(QAccessible::Role)

class PaintedAccessibilityTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row pairs a factory with the role, Name and busy state expected when the widget is read.
  void paintedPiecesReadWithRoleNameAndState_data() {
    QTest::addColumn<Make>("make");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("busy");
    QTest::newRow("game picture without an address") << Make([](QWidget* host) {
      auto* picture = new NetworkPicture(NetworkPicture::Fallback::game, host);
      picture->setAccessibleName(QStringLiteral("Sky Islands"));
      return picture;
    }) << QAccessible::Graphic << QStringLiteral("Sky Islands") << false;
    QTest::newRow("avatar named after its user") << Make([](QWidget* host) {
      auto* avatar = new UserAvatar(40, host);
      avatar->setUser(std::nullopt, QStringLiteral("cora"));
      return avatar;
    }) << QAccessible::Graphic << QStringLiteral("cora") << false;
    // Same user as the row before, plus an explicit accessible name: the expected name is the
    // explicit one, so it wins over the user's name.
    QTest::newRow("avatar with a name of its own") << Make([](QWidget* host) {
      auto* avatar = new UserAvatar(40, host);
      avatar->setUser(std::nullopt, QStringLiteral("cora"));
      avatar->setAccessibleName(QStringLiteral("Your picture"));
      return avatar;
    }) << QAccessible::Graphic << QStringLiteral("Your picture") << false;
    QTest::newRow("busy indicator shown") << Make([](QWidget* host) { return new BusyIndicator(Qt::black, 24, host); })
                                          << QAccessible::ProgressBar << QString() << true;
    // Same indicator as the row before, but hidden: busy is expected only while it is visible, and
    // the name is empty in both rows.
    QTest::newRow("busy indicator hidden") << Make([](QWidget* host) {
      auto* busy = new BusyIndicator(Qt::black, 24, host);
      busy->hide();
      return busy;
    }) << QAccessible::ProgressBar << QString() << false;
    QTest::newRow("error banner") << Make([](QWidget* host) {
      auto* banner = new AuthMessageBanner(AuthMessageType::error, host);
      banner->setText(QStringLiteral("Incorrect password"));
      return banner;
    }) << QAccessible::AlertMessage << QStringLiteral("Incorrect password") << false;
    QTest::newRow("floating notice") << Make([](QWidget* host) {
      return new FloatingNotice(QStringLiteral("The game has started"), NoticeKind::success, 60000, host);
    }) << QAccessible::AlertMessage << QStringLiteral("The game has started") << false;
    QTest::newRow("rounded panel") << Make([](QWidget* host) {
      auto* card = new RoundedCard(Qt::white, Qt::gray, 12, host);
      card->setAccessibleName(QStringLiteral("Friends could not be loaded"));
      return card;
    }) << QAccessible::Pane << QStringLiteral("Friends could not be loaded") << false;
    // Captured by copy into the factory; the expected name is built by the same AppStrings call
    // the panel is given, so the row does not hard-code the English wording.
    const AppStrings strings(QStringLiteral("en"));
    QTest::newRow("running game panel") << Make([strings](QWidget* host) {
      auto* panel = new RunningGamePanel(host);
      panel->setGame(strings, QStringLiteral("Sky Islands"), 4242);
      return panel;
    }) << QAccessible::Grouping << strings.runningGameBannerTitle(QStringLiteral("Sky Islands")) << false;
  }
  // The widget is built first and the host shown afterwards, so the widget is read as a shown
  // child; the visible and hidden busy indicator rows depend on this order.
  void paintedPiecesReadWithRoleNameAndState() {
    QFETCH(Make, make);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    QFETCH(bool, busy);
    QWidget host;
    host.resize(400, 300);
    QWidget* widget = make(&host);
    host.show();
    const Read seen = read(widget);
    QCOMPARE(seen.role, role);
    QCOMPARE(seen.name, name);
    QCOMPARE(seen.busy, busy);
  }

  // A picture on its way reads as busy, and no longer once it has arrived.
  void pictureIsBusyWhileItLoads() {
    LocalHttpServer server;
    // The gate holds the reply back, so the picture stays in its loading state for as long as the
    // test needs to look at it.
    auto gate = std::make_shared<ReplyGate>();
    ServerReply reply = ServerReply::bytes(png());
    reply.heldBy = gate;
    server.reply("GET", "/icon.png", reply);
    NetworkImageLoader loader;
    QWidget host;
    auto* picture = new NetworkPicture(NetworkPicture::Fallback::game, &host, &loader);
    picture->resize(16, 16);
    picture->setAccessibleName(QStringLiteral("Sky Islands"));
    picture->setAddress(server.url("/icon.png").toString());
    host.show();
    // Read before the gate opens, when the reply cannot have arrived, so busy here cannot be a
    // race.
    QVERIFY(read(picture).busy);
    gate->open();
    // Events keep running for up to 10000 ms while the reply arrives and is decoded; after that
    // the picture, not the game fallback, must be what it shows.
    QTRY_VERIFY_WITH_TIMEOUT(!read(picture).busy, 10000);
    QCOMPARE(picture->shown(), NetworkPicture::Shown::picture);
  }

  // A banner's name is its current text, also after the text changed while it was shown (the
  // offscreen platform has no accessibility bridge, so the announcement itself is not seen here).
  void bannerReadsItsCurrentText() {
    QWidget host;
    host.resize(400, 300);
    auto* banner = new AuthMessageBanner(AuthMessageType::info, &host);
    banner->setText(QStringLiteral("Check your mail"));
    host.show();
    QCOMPARE(read(banner).name, QStringLiteral("Check your mail"));
    banner->setText(QStringLiteral("The code was sent again"));
    // Same widget read again after setText on the shown banner: the name follows the new text.
    QCOMPARE(read(banner).name, QStringLiteral("The code was sent again"));
  }
};

// Runs each private slot as a test, data rows included, under an application the widgets need.
QTEST_MAIN(PaintedAccessibilityTest)
#include "test_painted_accessibility.moc"
