// The catalogue page (category tiles with counts and the selection rules, search over the localized
// texts, empty and loading states) and the games page (its sections), on a signed-in session.

#include "ui/catalog/catalog_test_support.h"
#include "ui/catalog/catalog_page.h"
#include "ui/catalog/catalog_widgets.h"
#include "ui/catalog/game_grid_view.h"
#include "ui/catalog/games_page.h"
#include "ui/ui_test_helpers.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <memory>

using tessora::test::CatalogSession;
using tessora::test::ReplyGate;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::ui::CatalogPage;
using tessora::ui::CatalogPageActions;
using tessora::ui::CategoryTileGrid;
using tessora::ui::GameGridView;
using tessora::ui::GamesPage;

namespace {

// One category tile reduced to what the tests compare; the defaulted == lets QCOMPARE check whole
// lists of tiles at once.
struct TileView {
  QString label;
  int count;
  bool selected;
  bool operator==(const TileView&) const = default;
};

// Reads the page's tiles in display order, the all-games tile first.
QList<TileView> tilesOf(const CatalogPage& page) {
  QList<TileView> tiles;
  for (const auto& tile : page.categoryTiles()->tiles()) tiles.append({tile.label, tile.count, tile.selected});
  return tiles;
}

QString textOf(const QWidget* root, const QString& key) {
  auto* label = tessora::test::byKey<QLabel>(root, key);
  return label ? label->text() : QStringLiteral("<none>");
}

}  // namespace

namespace QTest {
// QCOMPARE prints failing TileView values through this: label, count and " *" when selected, for
// example "Adventure 2 *"; QTest frees the qstrdup copy.
template <>
char* toString(const TileView& tile) {
  return qstrdup(qPrintable(QStringLiteral("%1 %2%3").arg(tile.label).arg(tile.count).arg(tile.selected ? " *" : "")));
}
}  // namespace QTest

class CatalogPagesTest : public QObject {
  Q_OBJECT

 private:
  // Rebuilt in init for every test, so fake server replies, sign-in and catalogue state never
  // carry over between tests.
  std::unique_ptr<CatalogSession> s_;
  // Game ids passed to the page's open action, in call order.
  QStringList opened_;

  // Builds a catalogue page on the session: the open action appends to opened_ and the session's
  // loader fetches pictures. Wide layout and a fixed size keep the card layout the same on every
  // run.
  std::unique_ptr<CatalogPage> catalogPage() {
    auto page = std::make_unique<CatalogPage>(
        s_->catalog(), s_->settings(), CatalogPageActions{[this](const QString& id) { opened_ << id; }, &s_->loader});
    page->setWideLayout(true);
    page->resize(1100, 800);
    return page;
  }

  // Shows the page as the active window, for the keyboard, with its grid laid out.
  static bool showActive(CatalogPage* page) {
    page->show();
    page->activateWindow();
    // Card rectangles and key steps depend on layout, so the grid must have a width before the
    // caller clicks or types.
    return QTest::qWaitForWindowActive(page) && QTest::qWaitFor([page] { return page->gamesGrid()->width() > 0; });
  }

 private slots:
  void init() {
    s_ = std::make_unique<CatalogSession>();
    opened_.clear();
  }
  // Destroys the session after each test, before the next init builds a new one.
  void cleanup() { s_.reset(); }

  void categoryTilesCountTheDiscoverableGames() {
    s_->signIn();
    auto page = catalogPage();
    // The private game's category has no discoverable game; Puzzle has none at all.
    QCOMPARE(tilesOf(*page), (QList<TileView>{{"All games", 3, true}, {"Adventure", 2, false}, {"Racing", 1, false}}));
    // With nothing selected the grid lists the three discoverable games in catalogue order under
    // the generic title.
    QCOMPARE(page->shownGameIds(), (QStringList{"g-sky", "g-race", "g-build"}));
    QCOMPARE(textOf(page.get(), "catalog_games_title"), QString("Games"));
    QVERIFY(!page->categoryTiles()->isHidden());
  }

  void aTileSelectsItsCategoryAndASecondTapClearsIt() {
    s_->signIn();
    auto page = catalogPage();
    // Tile 1 is Adventure: activating it filters the grid to that category's two games and
    // retitles it.
    page->activateTile(1);
    QCOMPARE(page->shownGameIds(), (QStringList{"g-sky", "g-build"}));
    QCOMPARE(textOf(page.get(), "catalog_games_title"), QString("Adventure"));
    QCOMPARE(tilesOf(*page).at(0).selected, false);
    QCOMPARE(tilesOf(*page).at(1).selected, true);

    // Activating the selected tile again clears the selection, back to all three games.
    page->activateTile(1);
    QVERIFY(!page->selectedCategoryKey());
    QCOMPARE(page->shownGameIds().size(), qsizetype(3));

    page->activateTile(2);  // Racing
    QCOMPARE(page->shownGameIds(), QStringList{"g-race"});
    // Tile 0 is the all-games tile: it clears the selection instead of becoming a category key.
    page->activateTile(0);  // All games
    QVERIFY(!page->selectedCategoryKey());
    QCOMPARE(tilesOf(*page).at(0).selected, true);
  }

  void aSelectedCategoryStaysVisibleWhenItsGamesAreGone() {
    s_->signIn();
    auto page = catalogPage();
    page->activateTile(2);  // Racing
    // The refreshed catalogue drops the Racing game while Racing is still selected.
    s_->serveCatalog("catalog_without_racing.json");
    runTask(s_->harness.catalog().refreshGames(false));

    // The selected tile stays with a count of 0, and All games falls to 1, the one discoverable
    // game left.
    QCOMPARE(tilesOf(*page), (QList<TileView>{{"All games", 1, false}, {"Adventure", 1, false}, {"Racing", 0, true}}));
    QCOMPARE(page->shownGameIds(), QStringList());
    QVERIFY(page->gamesGrid()->showsEmptyState());
    QCOMPARE(page->gamesGrid()->emptyTitle(), QString("No games found"));
    // A filter that matches nothing shows no hint, unlike the empty catalogue further down, which
    // suggests refreshing.
    QCOMPARE(page->gamesGrid()->emptyHint(), QString());
  }

  // Each row gives the interface language, the typed text, the expected games in order and the
  // expected category tiles other than All games. The row with another language's text shows that
  // only the current language's translations are searched.
  void searchLooksThroughTheLocalizedTexts_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("games");
    QTest::addColumn<QStringList>("categories");
    QTest::newRow("title, trimmed, any case") << "en" << "  KART " << QStringList{"g-race"} << QStringList{};
    QTest::newRow("id") << "en" << "g-build" << QStringList{"g-build"} << QStringList{};
    // The game's own record of the category carries the translation; the catalogue's record does not.
    QTest::newRow("category's translated description only")
        << "en" << "drift" << QStringList{"g-race"} << QStringList{};
    QTest::newRow("category name") << "en" << "adventure" << QStringList{"g-sky", "g-build"}
                                   << QStringList{"Adventure"};
    QTest::newRow("category description in Ukrainian")
        << "uk" << "мандри" << QStringList{"g-sky"} << QStringList{};
    QTest::newRow("translated category name") << "uk" << "пригоди" << QStringList{"g-sky"}
                                              << QStringList{"Пригоди"};
    QTest::newRow("translated small description") << "uk" << "хмарах" << QStringList{"g-sky"} << QStringList{};
    QTest::newRow("another language's translation") << "en" << "хмарах" << QStringList{} << QStringList{};
    QTest::newRow("translated full description") << "de" << "burg" << QStringList{"g-build"} << QStringList{};
  }
  void searchLooksThroughTheLocalizedTexts() {
    QFETCH(QString, language);
    QFETCH(QString, search);
    QFETCH(QStringList, games);
    QFETCH(QStringList, categories);
    s_->signIn();
    // The language is set before the page exists, so the page is built with it.
    runTask(s_->harness.settings().updateLanguage(language));
    auto page = catalogPage();
    // Leading and trailing blanks and letter case do not matter, as the first data row shows.
    tessora::test::typeInto(page.get(), "catalog_search_field", search);

    QCOMPARE(page->shownGameIds(), games);
    QStringList shownCategories;
    for (const auto& tile : page->categoryTiles()->tiles()) {
      // The all-games tile is left out; only category tiles are compared.
      if (!tile.allGames) shownCategories << tile.label;
    }
    QCOMPARE(shownCategories, categories);
    QCOMPARE(page->gamesGrid()->showsEmptyState(), games.isEmpty());
    // "No categories found" only when a search leaves none.
    QCOMPARE(!tessora::test::byKey<QLabel>(page.get(), "catalog_no_categories")->isHidden(), categories.isEmpty());
  }

  void theClearButtonEmptiesTheSearch() {
    s_->signIn();
    auto page = catalogPage();
    // The clear control is a QAction found by object name, hidden while the field is empty.
    auto* clear = page->findChild<QAction*>("catalog_search_clear");
    QVERIFY(clear && !clear->isVisible());
    tessora::test::typeInto(page.get(), "catalog_search_field", "kart");
    QVERIFY(clear->isVisible());
    QCOMPARE(clear->toolTip(), QString("Clear search"));
    // Triggering it empties the field and hides it again, and the full list returns.
    clear->trigger();
    QCOMPARE(page->searchField()->text(), QString());
    QVERIFY(!clear->isVisible());
    QCOMPARE(page->shownGameIds().size(), qsizetype(3));
  }

  void anEmptyCatalogueHasNoCategoriesAndShowsLoadingWhileRefreshing() {
    s_->signIn("empty_catalog.json");
    auto page = catalogPage();
    // With no games there are no tiles at all, and the section title is hidden along with the tile
    // grid.
    QVERIFY(page->categoryTiles()->isHidden());
    QVERIFY(tessora::test::byKey<QLabel>(page.get(), "catalog_categories_title")->isHidden());
    QVERIFY(page->categoryTiles()->tiles().isEmpty());
    QVERIFY(page->gamesGrid()->showsEmptyState());
    // An empty catalogue gets its own title and a hint, unlike a filter that matches nothing.
    QCOMPARE(page->gamesGrid()->emptyTitle(), QString("No games yet"));
    QCOMPARE(page->gamesGrid()->emptyHint(), QString("Try refreshing the list or check back later."));

    // A refresh on its way: a progress circle instead of the empty box, the refresh control busy.
    auto gate = std::make_shared<ReplyGate>();
    ServerReply held = ServerReply::json(tessora::test::catalogPagesFixture("catalog.json"));
    // The gate holds this reply back, so the refresh below stays in flight until gate->open().
    held.heldBy = gate;
    s_->harness.server.reply("GET", "/games/games", held);
    // The task is kept instead of run to its end, so the checks below see the page while the
    // request waits.
    auto refresh = s_->harness.catalog().refreshGames(false);
    QVERIFY(s_->harness.catalog().isRefreshingGames());
    QVERIFY(page->gamesGrid()->showsLoading());
    QVERIFY(!page->gamesGrid()->showsEmptyState());
    auto* refreshControl = page->findChild<tessora::ui::RefreshButton*>("catalog_refresh_button");
    QVERIFY(refreshControl->isRefreshing());
    gate->open();
    // Only now is the held reply delivered and the refresh awaited to its end.
    runTask(std::move(refresh));

    // One discoverable game is enough for the category section.
    QVERIFY(!page->categoryTiles()->isHidden());
    QVERIFY(!page->gamesGrid()->showsLoading());
    QVERIFY(!refreshControl->isRefreshing());
    QCOMPARE(page->shownGameIds().size(), qsizetype(3));
  }

  void tappingACardOpensItsGame() {
    s_->signIn();
    auto page = catalogPage();
    page->show();
    GameGridView* grid = page->gamesGrid();
    QTRY_VERIFY(grid->width() > 0);
    // cardRect(1) is the second card in display order, g-race.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cardRect(1).center());
    QCOMPARE(opened_, QStringList{"g-race"});
    // Between the cards nothing opens.
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(grid->cardRect(0).right() + GameGridView::kSpacing / 2, 5));
    // Half the spacing to the right of the first card's right edge lies in the gap between cards,
    // so the second click opened nothing.
    QCOMPARE(opened_.size(), qsizetype(1));
  }

  // The cards read as a list named after the section, each item named after its game, described by
  // its counters, and focused when the keyboard is on it.
  void gameCardsForTheAccessibilityLayer() {
    s_->signIn();
    auto page = catalogPage();
    QVERIFY(showActive(page.get()));
    GameGridView* grid = page->gamesGrid();

    // The grid is exposed as an accessible list named after the section title.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid);
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->text(QAccessible::Name), QString("Games"));
    QCOMPARE(list->childCount(), 3);
    QAccessibleInterface* sky = list->child(0);
    QVERIFY(sky && sky->isValid());
    QCOMPARE(sky->role(), QAccessible::ListItem);
    QCOMPARE(sky->text(QAccessible::Name), QString("Sky Islands"));
    // The description joins the game's online count and its favourites count.
    QCOMPARE(sky->text(QAccessible::Description), QString("12 online, Favorites: 4"));
    QCOMPARE(sky->parent(), list);
    QCOMPARE(list->indexOfChild(sky), 0);
    // Asking for the same child again returns the same interface object, which the pointer
    // comparisons here rely on.
    QCOMPARE(list->child(0), sky);  // the same item each time
    QCOMPARE(list->child(1)->text(QAccessible::Name), QString("Kart Race"));
    // Item rectangles are in screen coordinates, the card's rectangle mapped from the grid to
    // global, and childAt takes screen coordinates as well.
    QCOMPARE(sky->rect(), QRect(grid->mapToGlobal(grid->cardRect(0).topLeft()), grid->cardRect(0).size()));
    QCOMPARE(list->childAt(sky->rect().center().x(), sky->rect().center().y()), sky);
    QVERIFY(!sky->state().focused);

    // The keyboard on the second card: it is the focused item and its press action opens it.
    grid->setFocus(Qt::TabFocusReason);
    // Focus by Tab makes the first card current.
    QCOMPARE(grid->currentItem(), 0);
    QTest::keyClick(grid, Qt::Key_Right);
    QAccessibleInterface* race = list->child(1);
    QVERIFY(race->state().focused);
    QVERIFY(!sky->state().focused);
    QCOMPARE(list->focusChild(), race);
    // The press action opens the game just as a click does.
    race->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(opened_, QStringList{"g-race"});

    // A narrower list: the items past its end are no longer valid.
    page->activateTile(2);  // Racing
    // Filtering to Racing leaves one card: interfaces past the end become invalid, the list no
    // longer returns them, and the current item goes back to 0.
    QCOMPARE(list->childCount(), 1);
    QVERIFY(!list->child(1));
    QVERIFY(!race->isValid());
    QCOMPARE(grid->currentItem(), 0);
  }

  void categoryTilesForTheAccessibilityLayer() {
    s_->signIn();
    auto page = catalogPage();
    page->activateTile(1);  // Adventure
    QAccessibleInterface* tiles = QAccessible::queryAccessibleInterface(page->categoryTiles());
    QVERIFY(tiles);
    QCOMPARE(tiles->role(), QAccessible::List);
    QCOMPARE(tiles->childCount(), 3);
    QCOMPARE(tiles->child(1)->role(), QAccessible::ListItem);
    QCOMPARE(tiles->child(1)->text(QAccessible::Name), QString("Adventure"));
    // A tile's accessible description is its game count.
    QCOMPARE(tiles->child(1)->text(QAccessible::Description), QString("2"));
    QVERIFY(tiles->child(1)->state().selected);
    QVERIFY(!tiles->child(0)->state().selected);
  }

  // Arrows move through the lines of cards, Enter and Space open the card the keyboard is on.
  void keysOnTheGrid_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("current");
    // Each row gives the keys pressed after focus and the expected current item; the Down row
    // shows that the three cards fit on one line at this width.
    QTest::newRow("first on focus") << QList<int>{} << 0;
    QTest::newRow("right") << QList<int>{Qt::Key_Right} << 1;
    QTest::newRow("right stops at the end") << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right} << 2;
    QTest::newRow("left stops at the start") << QList<int>{Qt::Key_Left} << 0;
    QTest::newRow("end, home") << QList<int>{Qt::Key_End, Qt::Key_Home} << 0;
    QTest::newRow("down with no line below") << QList<int>{Qt::Key_Down} << 0;
    QTest::newRow("end") << QList<int>{Qt::Key_End} << 2;
  }
  void keysOnTheGrid() {
    QFETCH(QList<int>, keys);
    QFETCH(int, current);
    s_->signIn();
    auto page = catalogPage();
    QVERIFY(showActive(page.get()));
    GameGridView* grid = page->gamesGrid();
    grid->setFocus(Qt::TabFocusReason);
    // The data column stores keys as int, so each one is cast back to Qt::Key.
    for (int key : keys) QTest::keyClick(grid, Qt::Key(key));
    QCOMPARE(grid->currentItem(), current);
    QVERIFY(grid->showsFocusRing(current));
    // Space and Return each open the current card once, hence the same id twice.
    QTest::keyClick(grid, Qt::Key_Space);
    QTest::keyClick(grid, Qt::Key_Return);
    const QString id = page->shownGameIds().at(current);
    QCOMPARE(opened_, (QStringList{id, id}));
  }

  // Lines of cards and a shorter last line: where each key leads.
  void steppingThroughLines_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");
    // 7 items in lines of 3: 0 1 2 / 3 4 5 / 6
    QTest::newRow("down a line") << 1 << int(Qt::Key_Down) << 4;
    // Down from 5 would be 8, past the last item, so it stops at 6, the only item on the shorter
    // line.
    QTest::newRow("down onto the shorter last line") << 5 << int(Qt::Key_Down) << 6;
    QTest::newRow("down on the last line stays") << 6 << int(Qt::Key_Down) << 6;
    QTest::newRow("up a line") << 4 << int(Qt::Key_Up) << 1;
    QTest::newRow("up on the first line stays") << 2 << int(Qt::Key_Up) << 2;
    // Right moves by one index, so from the end of a line it goes to the start of the next.
    QTest::newRow("right wraps to the next line") << 2 << int(Qt::Key_Right) << 3;
    // A key the grid does not handle gives -1.
    QTest::newRow("another key") << 2 << int(Qt::Key_A) << -1;
  }
  void steppingThroughLines() {
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);
    // steppedItem depends only on the current index, the item count, the columns per line and the
    // key, so no widget is needed.
    QCOMPARE(tessora::ui::PaintedItemView::steppedItem(from, 7, 3, key), to);
  }

  void gridColumnsFollowTheWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<int>("columns");
    // The rows show the clamps: wide layouts use between 3 and 6 columns, narrow ones at least 2.
    QTest::newRow("wide") << 1000 << true << 5;
    QTest::newRow("wide, at least 3") << 400 << true << 3;
    QTest::newRow("wide, at most 6") << 2000 << true << 6;
    QTest::newRow("narrow") << 620 << false << 4;
    QTest::newRow("narrow, at least 2") << 200 << false << 2;
  }
  void gridColumnsFollowTheWidth() {
    QFETCH(int, width);
    QFETCH(bool, wide);
    QFETCH(int, columns);
    QCOMPARE(GameGridView::columnsFor(width, wide), columns);
  }

  void gamesPageShowsOnlySectionsWithGames() {
    s_->signIn();
    // No open action: only the section contents are checked.
    GamesPage page(s_->catalog(), s_->settings(), CatalogPageActions{{}, &s_->loader});
    using Section = GamesPage::Section;
    QCOMPARE(page.shownSections(),
             (QList<Section>{Section::myGames, Section::favorites, Section::newGames, Section::popularGames}));
    // Mine: created by the user, or with a role in it (the private one too).
    QCOMPARE(page.gameIds(Section::myGames), (QStringList{"g-race", "g-secret"}));
    QCOMPARE(page.gameIds(Section::favorites), QStringList{"g-sky"});
    // The service sent no new games: the new section lists the discoverable ones.
    QCOMPARE(page.gameIds(Section::newGames), (QStringList{"g-sky", "g-race", "g-build"}));
    QCOMPARE(page.gameIds(Section::popularGames), (QStringList{"g-sky", "g-race", "g-build"}));

    s_->serveCatalog("empty_catalog.json");
    runTask(s_->harness.catalog().refreshGames(false));
    // An empty catalogue leaves no section to show, and each section's grid is hidden.
    QCOMPARE(page.shownSections(), QList<Section>{});
    QVERIFY(page.grid(Section::popularGames)->isHidden());
  }
};

// QTEST_MAIN instead of the GUI-less form, since these tests build widgets.
QTEST_MAIN(CatalogPagesTest)
#include "test_catalog_pages.moc"
