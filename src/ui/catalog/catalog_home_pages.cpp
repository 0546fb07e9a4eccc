/*
 * Builds the set of page factories that the home shell calls with a page context. The games and
 * catalogue pages each get the session's catalogue controller, the settings and the context's
 * open-game action. The game page also gets the launch controller, the account's screenshots, and
 * the close, open-url and open-screenshots actions. Other HomePages members stay as
 * default-constructed.
 */
#include "ui/catalog/catalog_home_pages.h"

#include "state/account.h"
#include "state/catalog_controller.h"
#include "ui/home/home_environment.h"
#include "state/user_session.h"
#include "ui/catalog/catalog_page.h"
#include "ui/catalog/game_detail_page.h"
#include "ui/catalog/games_page.h"

namespace tessora::ui {

HomePages catalogHomePages() {
  HomePages pages;
  pages.games = [](const HomePageContext& context, QWidget* parent) -> QWidget* {
    return new GamesPage(context.session.catalog(), context.settings, CatalogPageActions{context.openGame, nullptr},
                         parent);
  };
  pages.catalog = [](const HomePageContext& context, QWidget* parent) -> QWidget* {
    return new CatalogPage(context.session.catalog(), context.settings, CatalogPageActions{context.openGame, nullptr},
                           parent);
  };
  pages.gamePage = [](const HomePageContext& context, const QString& gameId, QWidget* parent) -> QWidget* {
    // A game the catalogue does not list (yet) starts as a bare record; its details fill it in.
    LauncherGame::Fields bare;
    bare.id = gameId;
    bare.title = gameId;
    // When the catalogue has no such game, the page starts from a record whose id and title are
    // both the requested id, so id "x42" is titled "x42".
    LauncherGame game = context.session.catalog().gameWithId(gameId).value_or(LauncherGame(bare));
    GamePageActions actions{context.closeGamePage, context.environment.openUrl, nullptr};
    actions.screenshots = context.account.screenshots();
    // The context's action is captured by value and checked on each call, so an empty
    // openGameScreenshots makes the tap do nothing instead of calling an empty std::function.
    actions.openScreenshots = [open = context.openGameScreenshots](const LauncherGame& shown) {
      if (open) open(shown.id(), shown.title());
    };
    return new GameDetailPage(context.session.catalog(), context.session.launch(), context.settings, std::move(game),
                              std::move(actions), parent);
  };
  return pages;
}

}  // namespace tessora::ui
