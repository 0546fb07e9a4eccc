// The launcher with the keyboard alone: from the welcome screen through sign-in to the catalogue,
// into a game's page and Play, only Tab, typing, Enter and Space on the focused control. Every stop
// on the way shows where focus is, and the game cards read to the accessibility layer as named list
// items.

#include "support/fixture_files.h"
#include "support/session_harness.h"
#include "ui/app/tessora_launcher_app.h"
#include "ui/catalog/catalog_home_pages.h"
#include "ui/catalog/game_detail_page.h"
#include "ui/catalog/game_grid_view.h"
#include "ui/catalog/game_list_model.h"
#include "ui/theme/launcher_theme.h"
#include "ui/widgets/focus_ring.h"

#include <QAccessible>
#include <QApplication>
#include <QtTest/QTest>

using tessora::TessoraLauncherApp;
using tessora::TessoraLauncherAppValues;
using tessora::TopScreen;
using tessora::test::ServerReply;
using tessora::test::SessionHarness;
using tessora::ui::FocusRing;
using tessora::ui::GameDetailPage;
using tessora::ui::GameGridView;
using tessora::ui::GameListModel;

namespace {

const QByteArray kConnectPath = "/games/launcher/games/connect";

// The focused widget, or the nearest of its parents, named `key`.
QWidget* namedFocus(const QString& key) {
  for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
    if (widget->objectName() == key) return widget;
  }
  return nullptr;
}

QString focusName() {
  QWidget* focused = QApplication::focusWidget();
  if (!focused) return QStringLiteral("(nothing)");
  return focused->objectName().isEmpty() ? QString::fromLatin1(focused->metaObject()->className()) : focused->objectName();
}

}  // namespace

class KeyboardWalkTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<SessionHarness> h_;
  std::unique_ptr<TessoraLauncherApp> app_;

  // A key on whatever has focus (the window when nothing has).
  void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : app_.get();
    QTest::keyClick(target, key, modifiers);
  }

  // Tabs until `name` has focus, at most one round through the window; the stops passed on the way
  // are in the failure message. Focus must be visible at `name`.
  bool tabTo(const QString& name) {
    QStringList passed;
    for (int step = 0; step < 80; ++step) {
      if (namedFocus(name)) break;
      key(Qt::Key_Tab);
      passed << focusName();
    }
    QWidget* focused = namedFocus(name);
    if (!focused) {
      qWarning("Tab never reached %s; it passed: %s", qPrintable(name), qPrintable(passed.join(QStringLiteral(", "))));
      return false;
    }
    if (auto* grid = qobject_cast<GameGridView*>(focused)) {
      if (!grid->showsFocusRing(grid->currentItem())) {
        qWarning("the grid shows no focused card");
        return false;
      }
    } else if (FocusRing::shownAround() != QApplication::focusWidget()) {
      qWarning("no focus ring around %s", qPrintable(name));
      return false;
    }
    return true;
  }

 private slots:
  void initTestCase() { tessora::ui::LauncherTheme::setAnimationsEnabled(false); }
  void init() {
    h_ = std::make_unique<SessionHarness>();
    h_->account.reset();  // the root makes its own
    h_->server.reply("GET", "/games/games",
                     ServerReply::json(tessora::test::readFixture(QStringLiteral("catalog_pages/catalog.json"))));
    h_->server.reply("POST", kConnectPath, ServerReply::withStatus(503));
    TessoraLauncherAppValues values;
    values.platform = &h_->platform;
    values.sessionOptions = h_->options();
    values.homePages = tessora::ui::catalogHomePages();
    app_ = std::make_unique<TessoraLauncherApp>(std::move(values));
    app_->resize(1280, 800);
    app_->show();
    app_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(app_.get()));
  }
  void cleanup() {
    app_.reset();
    h_.reset();
  }

  void signInOpenAGameAndPlay() {
    QTRY_COMPARE(app_->topScreen(), TopScreen::welcome);
    QVERIFY(tabTo("welcome_existing_account_button"));
    key(Qt::Key_Space);
    QCOMPARE(app_->topScreen(), TopScreen::login);

    // The two fields one Tab apart, Enter in the password signs in.
    QVERIFY(tabTo("login_email_field"));
    QTest::keyClicks(QApplication::focusWidget(), "neo");
    key(Qt::Key_Tab);
    QVERIFY2(namedFocus("login_password_field"), qPrintable(focusName()));
    QTest::keyClicks(QApplication::focusWidget(), "secret1");
    key(Qt::Key_Return);
    QTRY_COMPARE(app_->topScreen(), TopScreen::home);

    QVERIFY(tabTo("home_nav_catalog"));
    key(Qt::Key_Space);
    GameGridView* grid = nullptr;
    QTRY_VERIFY((grid = app_->findChild<GameGridView*>("catalog_games_grid")) && grid->isVisible() &&
                grid->model()->rowCount() > 1);

    // The cards: one tab stop, the arrows move within it.
    QVERIFY(tabTo("catalog_games_grid"));
    QCOMPARE(grid->currentItem(), 0);
    key(Qt::Key_Right);
    QCOMPARE(grid->currentItem(), 1);
    QVERIFY(grid->showsFocusRing(1));
    QAccessibleInterface* cards = QAccessible::queryAccessibleInterface(grid);
    QVERIFY(cards && cards->focusChild());
    QCOMPARE(cards->focusChild()->text(QAccessible::Name),
             grid->model()->index(1, 0).data(GameListModel::TitleRole).toString());
    // Back to the first game, one the player plays without choosing a version.
    key(Qt::Key_Left);
    QCOMPARE(grid->currentItem(), 0);
    const QString title = grid->model()->index(0, 0).data(GameListModel::TitleRole).toString();
    QCOMPARE(cards->focusChild()->text(QAccessible::Name), title);
    key(Qt::Key_Return);

    GameDetailPage* page = nullptr;
    QTRY_VERIFY((page = app_->findChild<GameDetailPage*>()) && page->isVisible());
    QCOMPARE(page->shownGame().title(), title);
    QVERIFY(tabTo("game_play_button"));
    key(Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(h_->server.requestCount(kConnectPath), 1, 10000);
  }
};

QTEST_MAIN(KeyboardWalkTest)
#include "test_keyboard_walk.moc"
