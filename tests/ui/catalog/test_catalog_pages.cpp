// The catalogue page (category tiles with counts and the selection rules, search over the localized
// texts, empty and loading states) and the games page (its sections), on a signed-in session.

#include "ui/catalog/catalog_test_support.h"
#include "ui/catalog/catalog_page.h"
#include "ui/catalog/catalog_widgets.h"
#include "ui/catalog/game_grid_view.h"
#include "ui/catalog/games_page.h"
#include "ui/ui_test_helpers.h"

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

struct TileView {
  QString label;
  int count;
  bool selected;
  bool operator==(const TileView&) const = default;
};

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
template <>
char* toString(const TileView& tile) {
  return qstrdup(qPrintable(QStringLiteral("%1 %2%3").arg(tile.label).arg(tile.count).arg(tile.selected ? " *" : "")));
}
}  // namespace QTest

class CatalogPagesTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<CatalogSession> s_;
  QStringList opened_;

  std::unique_ptr<CatalogPage> catalogPage() {
    auto page = std::make_unique<CatalogPage>(
        s_->catalog(), s_->settings(), CatalogPageActions{[this](const QString& id) { opened_ << id; }, &s_->loader});
    page->setWideLayout(true);
    page->resize(1100, 800);
    return page;
  }

 private slots:
  void init() {
    s_ = std::make_unique<CatalogSession>();
    opened_.clear();
  }
  void cleanup() { s_.reset(); }

  void categoryTilesCountTheDiscoverableGames() {
    s_->signIn();
    auto page = catalogPage();
    // The private game's category has no discoverable game; Puzzle has none at all.
    QCOMPARE(tilesOf(*page), (QList<TileView>{{"All games", 3, true}, {"Adventure", 2, false}, {"Racing", 1, false}}));
    QCOMPARE(page->shownGameIds(), (QStringList{"g-sky", "g-race", "g-build"}));
    QCOMPARE(textOf(page.get(), "catalog_games_title"), QString("Games"));
    QVERIFY(!page->categoryTiles()->isHidden());
  }

  void aTileSelectsItsCategoryAndASecondTapClearsIt() {
    s_->signIn();
    auto page = catalogPage();
    page->activateTile(1);
    QCOMPARE(page->shownGameIds(), (QStringList{"g-sky", "g-build"}));
    QCOMPARE(textOf(page.get(), "catalog_games_title"), QString("Adventure"));
    QCOMPARE(tilesOf(*page).at(0).selected, false);
    QCOMPARE(tilesOf(*page).at(1).selected, true);

    page->activateTile(1);
    QVERIFY(!page->selectedCategoryKey());
    QCOMPARE(page->shownGameIds().size(), qsizetype(3));

    page->activateTile(2);  // Racing
    QCOMPARE(page->shownGameIds(), QStringList{"g-race"});
    page->activateTile(0);  // All games
    QVERIFY(!page->selectedCategoryKey());
    QCOMPARE(tilesOf(*page).at(0).selected, true);
  }

  void aSelectedCategoryStaysVisibleWhenItsGamesAreGone() {
    s_->signIn();
    auto page = catalogPage();
    page->activateTile(2);  // Racing
    s_->serveCatalog("catalog_without_racing.json");
    runTask(s_->harness.catalog().refreshGames(false));

    QCOMPARE(tilesOf(*page), (QList<TileView>{{"All games", 1, false}, {"Adventure", 1, false}, {"Racing", 0, true}}));
    QCOMPARE(page->shownGameIds(), QStringList());
    QVERIFY(page->gamesGrid()->showsEmptyState());
    QCOMPARE(page->gamesGrid()->emptyTitle(), QString("No games found"));
    QCOMPARE(page->gamesGrid()->emptyHint(), QString());
  }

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
    runTask(s_->harness.settings().updateLanguage(language));
    auto page = catalogPage();
    tessora::test::typeInto(page.get(), "catalog_search_field", search);

    QCOMPARE(page->shownGameIds(), games);
    QStringList shownCategories;
    for (const auto& tile : page->categoryTiles()->tiles()) {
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
    auto* clear = page->findChild<QAction*>("catalog_search_clear");
    QVERIFY(clear && !clear->isVisible());
    tessora::test::typeInto(page.get(), "catalog_search_field", "kart");
    QVERIFY(clear->isVisible());
    QCOMPARE(clear->toolTip(), QString("Clear search"));
    clear->trigger();
    QCOMPARE(page->searchField()->text(), QString());
    QVERIFY(!clear->isVisible());
    QCOMPARE(page->shownGameIds().size(), qsizetype(3));
  }

  void anEmptyCatalogueHasNoCategoriesAndShowsLoadingWhileRefreshing() {
    s_->signIn("empty_catalog.json");
    auto page = catalogPage();
    QVERIFY(page->categoryTiles()->isHidden());
    QVERIFY(tessora::test::byKey<QLabel>(page.get(), "catalog_categories_title")->isHidden());
    QVERIFY(page->categoryTiles()->tiles().isEmpty());
    QVERIFY(page->gamesGrid()->showsEmptyState());
    QCOMPARE(page->gamesGrid()->emptyTitle(), QString("No games yet"));
    QCOMPARE(page->gamesGrid()->emptyHint(), QString("Try refreshing the list or check back later."));

    // A refresh on its way: a progress circle instead of the empty box, the refresh control busy.
    auto gate = std::make_shared<ReplyGate>();
    ServerReply held = ServerReply::json(tessora::test::catalogPagesFixture("catalog.json"));
    held.heldBy = gate;
    s_->harness.server.reply("GET", "/games/games", held);
    auto refresh = s_->harness.catalog().refreshGames(false);
    QVERIFY(s_->harness.catalog().isRefreshingGames());
    QVERIFY(page->gamesGrid()->showsLoading());
    QVERIFY(!page->gamesGrid()->showsEmptyState());
    auto* refreshControl = page->findChild<tessora::ui::RefreshButton*>("catalog_refresh_button");
    QVERIFY(refreshControl->isRefreshing());
    gate->open();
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
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cardRect(1).center());
    QCOMPARE(opened_, QStringList{"g-race"});
    // Between the cards nothing opens.
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(grid->cardRect(0).right() + GameGridView::kSpacing / 2, 5));
    QCOMPARE(opened_.size(), qsizetype(1));
  }

  void gridColumnsFollowTheWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<int>("columns");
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
    QCOMPARE(page.shownSections(), QList<Section>{});
    QVERIFY(page.grid(Section::popularGames)->isHidden());
  }
};

QTEST_MAIN(CatalogPagesTest)
#include "test_catalog_pages.moc"
