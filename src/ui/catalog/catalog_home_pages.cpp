#include "ui/catalog/catalog_home_pages.h"

#include "state/catalog_controller.h"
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
    LauncherGame game = context.session.catalog().gameWithId(gameId).value_or(LauncherGame(bare));
    return new GameDetailPage(context.session.catalog(), context.session.launch(), context.settings, std::move(game),
                              GamePageActions{context.closeGamePage, {}, nullptr}, parent);
  };
  return pages;
}

}  // namespace tessora::ui
