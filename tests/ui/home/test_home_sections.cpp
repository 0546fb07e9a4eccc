// The main screen's sections as declared in one place: the sidebar and the bottom menu list what is
// declared and visible, badges count, a section hidden while shown gives way to Home, a page's own
// back step comes first, and a full-screen section hides the narrow header and menu.

#include "state/messenger_controller.h"
#include "ui/friends/friend_list_view.h"
#include "ui/home/home_navigation.h"
#include "ui/home/home_sections.h"
#include "ui/home/shell_test_support.h"
#include "ui/ui_test_helpers.h"

#include <QAccessible>
#include <QLabel>
#include <QToolButton>

using namespace tessora;
using tessora::test::byKey;
using tessora::test::press;
using tessora::test::ShellFixture;
using tessora::test::tap;
using tessora::ui::HomeSection;
using tessora::ui::HomeSectionEntry;
using tessora::ui::HomeShell;

namespace {

// What a test section shows and counts; `changed` is what the section watches.
class SectionSource : public QObject {
  Q_OBJECT

 public:
  bool visible = false;
  int count = 0;

  // Both fields change before `changed` fires, so whatever reacts to the signal reads the new
  // pair. It fires even when nothing changed, and the narrow-back test relies on that to make the
  // shell ask the page again whether it fills the screen.
  void set(bool nowVisible, int nowCount) {
    visible = nowVisible;
    count = nowCount;
    emit changed();
  }

 signals:
  // Connected by the messenger entry's `watch` to a receiver the shell supplies, so each emission
  // makes the shell re-read `visible` and `count`.
  void changed();
};

// A page with a back step of its own (an open chat) that can fill the narrow screen.
class SteppedPage : public QWidget, public ui::HomeSectionPage {
 public:
  using QWidget::QWidget;
  // Inner back steps still open on the page. `canGoBack` is true while this is positive, and each
  // successful `goBack` uses up one.
  int steps = 0;
  // Returned by `fillsNarrowScreen`. Tests flip it and then emit `changed`, since the page has no
  // signal of its own for this.
  bool fullScreen = false;
  // Stays empty until the shell calls `setWideLayout`, so a test can tell both whether the page
  // was told the layout and which one.
  std::optional<bool> wide;

  void setWideLayout(bool isWide) override { wide = isWide; }
  bool canGoBack() const override { return steps > 0; }
  // With no steps left this returns false, leaving the back to the section. The narrow-back test
  // expects the second back to reach Home this way.
  bool goBack() override {
    if (steps == 0) return false;
    --steps;
    return true;
  }
  bool fillsNarrowScreen() const override { return fullScreen; }
};

}  // namespace

// Lets `HomeSection` be held in a `QVariant`, which QTest data columns and comparisons of queued
// values need.
Q_DECLARE_METATYPE(HomeSection)

class HomeSectionsTest : public QObject {
  Q_OBJECT

 private:
  // Each test gets a new fixture from `init`, and `cleanup` destroys it. So every shell and
  // session starts fresh, and no shell outlives its test.
  std::unique_ptr<ShellFixture> f_;
  // Lives on the test object, so it outlives every shell. Connections made through `watch` end
  // with their receiver, so a destroyed shell leaves none behind.
  SectionSource source_;
  // A `QPointer`, so it turns null if the shell deletes the page. It is reassigned each time the
  // messenger page factory runs.
  QPointer<SteppedPage> messengerPage_;

  // The launcher's sections plus a messenger section driven by `source_` and a character section
  // that fills the narrow screen and goes back to Profile.
  HomeShell& shellWithTestSections(int width) { return f_->makeShell(width, testSections()); }

  // Signs in before building the pages. The `sections` callback receives the shell's own pages,
  // starts from the launcher's registry, and swaps in the test-driven Messages and Character
  // entries.
  ui::HomePages testSections() {
    f_->signIn();
    ui::HomePages pages;
    pages.sections = [this](const ui::HomePages& own) {
      QList<HomeSectionEntry> entries = ui::launcherHomeSections(own).all();
      // A stand-in for the launcher's own Messages section.
      entries.removeIf([](const HomeSectionEntry& entry) { return entry.section == HomeSection::messenger; });
      // `sidebarPosition` and `menuPosition` are separate places, because the registry orders the
      // sidebar and the bottom menu each by its own field.
      HomeSectionEntry messenger;
      messenger.section = HomeSection::messenger;
      messenger.key = QStringLiteral("messenger");
      messenger.title = &AppStrings::navMessenger;
      messenger.glyph = ui::Glyph::message;
      messenger.group = ui::SidebarGroup::launcher;
      messenger.sidebarPosition = 1;
      messenger.menuPosition = 4;
      // Remembers the page it makes, so tests can set its steps and full-screen flag after opening
      // the section.
      messenger.page = [this](const ui::HomePageContext&, QWidget* parent) -> QWidget* {
        messengerPage_ = new SteppedPage(parent);
        return messengerPage_;
      };
      // `visible` and `badge` read `source_` each time they are called; `watch` is what tells the
      // shell when to call them again.
      messenger.visible = [this](const ui::HomePageContext&) { return source_.visible; };
      messenger.badge = [this](const ui::HomePageContext&) { return source_.count; };
      messenger.watch = [this](const ui::HomePageContext&, QObject* receiver, const std::function<void()>& changed) {
        QObject::connect(&source_, &SectionSource::changed, receiver, changed);
      };
      entries.append(messenger);
      // `back` names Settings, which the test calls Profile. `narrowFullScreen` makes the narrow
      // layout hide its header and bottom menu while this section is shown.
      HomeSectionEntry character;
      character.section = HomeSection::character;
      character.key = QStringLiteral("character");
      character.title = &AppStrings::navCharacter;
      character.group = ui::SidebarGroup::launcher;
      character.sidebarPosition = 3;
      character.back = HomeSection::settings;
      character.narrowFullScreen = true;
      // Until the launcher declares its own character section.
      if (!ui::launcherHomeSections(own).find(HomeSection::character)) entries.append(character);
      // The registry is built from the edited list, so the added entries' positions take part in
      // ordering together with the launcher's.
      return ui::HomeSectionRegistry(entries);
    };
    return pages;
  }

 private slots:
  // The source is reset by its fields, not through `set`, because no shell is listening yet and
  // nothing needs to react.
  void init() {
    f_ = std::make_unique<ShellFixture>();
    source_.visible = false;
    source_.count = 0;
  }
  void cleanup() { f_.reset(); }

  // The rows pin the badge rule: zero and negative counts give no text, 1 to 99 are shown as
  // written, and 100 and above become "99+".
  void badgeText_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << QString();
    QTest::newRow("negative") << -3 << QString();
    QTest::newRow("one") << 1 << QString("1");
    QTest::newRow("99") << 99 << QString("99");
    QTest::newRow("100") << 100 << QString("99+");
    QTest::newRow("12345") << 12345 << QString("99+");
  }
  void badgeText() {
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(ui::badgeText(count), text);
  }

  // Uses the launcher's own registry with no page factories. It checks only the first two menu
  // places and the back targets of Settings and Home.
  void registryOrdersTheSidebarAndTheMenuByTheirOwnPlaces() {
    const ui::HomeSectionRegistry sections = ui::launcherHomeSections({});
    QList<HomeSection> menu;
    for (const HomeSectionEntry* entry : sections.bottomMenu()) menu << entry->section;
    QCOMPARE(menu.first(), HomeSection::home);
    QCOMPARE(menu.at(1), HomeSection::catalog);
    QVERIFY(menu.contains(HomeSection::settings));
    // Settings may have no back target at all; if it has one, it must be Home.
    QVERIFY(!sections.find(HomeSection::settings)->back || *sections.find(HomeSection::settings)->back == HomeSection::home);
    QVERIFY(!sections.find(HomeSection::home)->back);
  }

  // At 1200 pixels the shell is in the wide layout. While `source_.visible` is false the item is
  // hidden, and `openSection` is refused, so the shell stays on Home.
  void hiddenSectionsAreNotListedAndDoNotOpen() {
    HomeShell& shell = shellWithTestSections(1200);
    QVERIFY(byKey(&shell, "home_nav_messenger")->isHidden());
    shell.openSection(HomeSection::messenger);
    QCOMPARE(shell.section(), HomeSection::home);

    // Emitting through `set` is enough to show the item; the shell is not rebuilt.
    source_.set(true, 0);
    QVERIFY(!byKey(&shell, "home_nav_messenger")->isHidden());
    press(&shell, "home_nav_messenger");
    QCOMPARE(shell.section(), HomeSection::messenger);
    QCOMPARE(shell.currentPage(), messengerPage_.data());
    // The page was made in the wide layout, so it was told `true` when it was created.
    QCOMPARE(messengerPage_->wide, std::optional<bool>(true));

    // Hidden while shown: back to Home.
    source_.set(false, 0);
    QCOMPARE(shell.section(), HomeSection::home);
    QVERIFY(byKey(&shell, "home_nav_messenger")->isHidden());
  }

  // At 800 pixels the layout is narrow. Both the menu badge and the sidebar badge are still looked
  // up, and the sidebar badge is updated even though the sidebar is hidden.
  void badgesFollowTheirSource() {
    HomeShell& shell = shellWithTestSections(800);
    source_.set(true, 0);
    auto* menuBadge = byKey<QLabel>(&shell, "home_menu_badge_messenger");
    auto* sideBadge = byKey<QLabel>(&shell, "home_nav_badge_messenger");
    // A count of zero keeps the badge hidden, matching the empty `badgeText(0)`.
    QVERIFY(menuBadge->isHidden());
    source_.set(true, 7);
    QCOMPARE(menuBadge->text(), QString("7"));
    QVERIFY(!menuBadge->isHidden());
    QCOMPARE(sideBadge->text(), QString("7"));
    // 140 is above 99, so it is shown as "99+".
    source_.set(true, 140);
    QCOMPARE(menuBadge->text(), QString("99+"));
    // The count is read with its item: "Messages, 99+".
    for (QLabel* badge : {menuBadge, sideBadge}) {
      // The badge's parent is the menu or sidebar item. Its accessible description carries the
      // badge text, so the count is read together with the item.
      QAccessibleInterface* item = QAccessible::queryAccessibleInterface(badge->parentWidget());
      QVERIFY(item);
      QCOMPARE(item->text(QAccessible::Description), QString("99+"));
    }
    // Going back to zero hides the badge and empties the item's description, so no stale count is
    // read aloud.
    source_.set(true, 0);
    QVERIFY(menuBadge->isHidden());
    QCOMPARE(QAccessible::queryAccessibleInterface(menuBadge->parentWidget())->text(QAccessible::Description), QString());
  }

  // A count known when the main screen is built is shown whole once the screen is in the themed
  // window, with the badge inside its item.
  void badgesShowTheirWholeTextInTheThemedWindow_data() {
    // Each count runs twice: in the sidebar at 1200 wide and in the bottom menu at 800. 5, 42 and
    // 100 give one digit, two digits and the capped "99+".
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("badgeKey");
    QTest::addColumn<QString>("itemKey");
    for (const int count : {5, 42, 100}) {
      const QByteArray number = QByteArray::number(count);
      QTest::newRow(QByteArray("sidebar " + number).constData()) << count << 1200 << "home_nav_badge_messenger" << "home_nav_messenger";
      QTest::newRow(QByteArray("menu " + number).constData()) << count << 800 << "home_menu_badge_messenger" << "home_menu_messenger";
    }
  }
  void badgesShowTheirWholeTextInTheThemedWindow() {
    QFETCH(int, count);
    QFETCH(int, width);
    QFETCH(QString, badgeKey);
    QFETCH(QString, itemKey);
    // Set directly, without emitting, so the count is already known when the shell is built rather
    // than arriving as a later change.
    source_.visible = true;
    source_.count = count;
    HomeShell& shell = f_->makeShellInThemedWindow(QSize(width, 720), testSections());
    // Lets the themed window apply its style and layout before any sizes are measured.
    ShellFixture::settle();
    auto* badge = byKey<QLabel>(&shell, badgeKey);
    auto* item = byKey(&shell, itemKey);
    QVERIFY(badge && item);
    QVERIFY(badge->isVisible());
    QCOMPARE(badge->text(), ui::badgeText(count));
    // A positive left margin shows that the theme's padding was applied to the badge label.
    const QMargins padding = badge->contentsMargins();
    QVERIFY2(padding.left() > 0, "the theme's padding reaches the badge");
    // The contents rect must be at least as wide as the text's advance in the badge's own font.
    // For "99+" that is the width of three glyphs; anything less would cut the text.
    const int textWidth = QFontMetrics(badge->font()).horizontalAdvance(badge->text());
    QVERIFY2(badge->contentsRect().width() >= textWidth,
             qPrintable(QStringLiteral("%1 needs %2 px, has %3").arg(badge->text()).arg(textWidth).arg(badge->contentsRect().width())));
    QVERIFY(badge->contentsRect().height() >= QFontMetrics(badge->font()).height());
    // The badge's geometry is in its parent's coordinates. Because the badge is the item's child,
    // this checks that it lies inside the item.
    QVERIFY(item->rect().contains(badge->geometry()));

    // A longer count later is sized again.
    source_.set(true, count < 100 ? 1000 : 3);
    QVERIFY(badge->contentsRect().width() >= QFontMetrics(badge->font()).horizontalAdvance(badge->text()));
    QVERIFY(item->rect().contains(badge->geometry()));
  }

  // At 800 pixels the layout is narrow. The page is given one inner step and made full screen, and
  // then `set` repeats the same values only so the shell re-reads the page.
  void narrowBackTakesThePageStepThenTheSectionsTarget() {
    HomeShell& shell = shellWithTestSections(800);
    source_.set(true, 0);
    tap(&shell, "home_menu_messenger");
    messengerPage_->steps = 1;
    messengerPage_->fullScreen = true;
    source_.set(true, 0);  // the page told the shell something changed
    QVERIFY(byKey(&shell, "home_header")->isHidden());
    QVERIFY(byKey(&shell, "home_bottom_menu")->isHidden());
    QVERIFY(shell.canGoBack());

    // The first back uses the page's own step, so steps goes from 1 to 0 and the section stays
    // Messenger.
    shell.handleNestedBack();  // the open chat closes first
    QCOMPARE(shell.section(), HomeSection::messenger);
    messengerPage_->fullScreen = false;
    source_.set(true, 0);
    QVERIFY(!byKey(&shell, "home_header")->isHidden());
    // With no steps left, the messenger entry has no `back` target, so the back leads to Home.
    shell.handleNestedBack();
    QCOMPARE(shell.section(), HomeSection::home);
  }

  // Every reply is queued before sign-in and before the shell is made, so each request the flow
  // sends is answered.
  void messageFromTheFriendsPageOpensTheDirectDialog() {
    f_->h.server.reply("GET", "/users/friends",
                       test::ServerReply::json(R"({"type":"success","list":{"7":{"userId":"7","login":"cora"}}})"));
    f_->h.server.reply("POST", "/messenger/message/getDialogId/byUserId2",
                       test::ServerReply::json(R"({"dialog":{"id":31,"title":"cora"}})"));
    f_->h.server.reply("POST", "/messenger/messenger",
                       test::ServerReply::json(R"({"dialogs":[{"id":31,"title":"cora"}],"messages":[]})"));
    f_->h.server.reply("POST", "/messenger/dialog/read", test::ServerReply::json(R"({"type":"success"})"));
    f_->signIn();
    // No test sections here: the launcher's own Friends and Messages sections are used.
    HomeShell& shell = f_->makeShell(1200);
    shell.openSection(HomeSection::friends);
    auto* list = shell.findChild<ui::FriendListView*>(QStringLiteral("friends_list"));
    QVERIFY(list);
    // The friends list loads asynchronously, so this waits until the snapshot holds the one friend
    // from the reply.
    QTRY_COMPARE(f_->h.friends().friendsSnapshot().friends.size(), 1);
    // Emits the tile delegate's signal directly, as if the message action had been chosen on that
    // friend's tile.
    emit list->tileDelegate().actionTriggered(f_->h.friends().friendsSnapshot().friends.at(0), ui::FriendTileAction::message);
    QCOMPARE(shell.section(), HomeSection::messenger);
    // The dialog id comes from the lookup reply (31) through asynchronous requests, so it is
    // awaited.
    QTRY_COMPARE(f_->h.session().messenger().activeDialogId(), qint64(31));
    const auto asked = f_->h.server.requests("/messenger/message/getDialogId/byUserId2");
    // One lookup request only, and its body carries the friend's id from the friends reply as
    // `userId2`.
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked.at(0).body.contains(R"("userId2":"7")"));
  }

  // Character is declared `narrowFullScreen`, so at 800 wide opening it hides both the header and
  // the bottom menu.
  void characterFillsTheNarrowScreenAndGoesBackToProfile() {
    HomeShell& shell = shellWithTestSections(800);
    shell.openSection(HomeSection::character);
    QCOMPARE(shell.section(), HomeSection::character);
    QVERIFY(byKey(&shell, "home_header")->isHidden());
    QVERIFY(byKey(&shell, "home_bottom_menu")->isHidden());
    // The Profile item stays marked on Character.
    QCOMPARE(byKey<ui::BottomMenu>(&shell, "home_bottom_menu")->markedSection(), HomeSection::settings);
    // The system back is handled: it goes to the back target, and the header returns because
    // Settings is not full screen.
    QVERIFY(shell.handleSystemBack());
    QCOMPARE(shell.section(), HomeSection::settings);
    QVERIFY(!byKey(&shell, "home_header")->isHidden());
  }
};

// `QTEST_MAIN` builds the application object and runs every private slot as a test. The moc
// include is needed because the `Q_OBJECT` classes are defined in this source file.
QTEST_MAIN(HomeSectionsTest)
#include "test_home_sections.moc"
