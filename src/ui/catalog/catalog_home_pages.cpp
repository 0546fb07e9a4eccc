#include "ui/catalog/catalog_home_pages.h"

#include "state/session_controller.h"
#include "ui/catalog/catalog_page.h"
#include "ui/catalog/game_detail_page.h"
#include "ui/catalog/games_page.h"

namespace tessora::ui {

std::optional<LauncherGame> sessionGameWithId(const SessionController& session, const QString& gameId) {
  for (const QList<LauncherGame>* list : {&session.games(), &session.allNewGames(), &session.favoriteGames()}) {
    for (const LauncherGame& game : *list) {
      if (game.id() == gameId) return game;
    }
  }
  return std::nullopt;
}

HomePages catalogHomePages() {
  HomePages pages;
  pages.games = [](const HomePageContext& context, QWidget* parent) -> QWidget* {
    return new GamesPage(context.session, CatalogPageActions{context.openGame, nullptr}, parent);
  };
  pages.catalog = [](const HomePageContext& context, QWidget* parent) -> QWidget* {
    return new CatalogPage(context.session, CatalogPageActions{context.openGame, nullptr}, parent);
  };
  pages.gamePage = [](const HomePageContext& context, const QString& gameId, QWidget* parent) -> QWidget* {
    // A game the session does not list (yet) starts as a bare record; its details fill it in.
    LauncherGame::Fields bare;
    bare.id = gameId;
    bare.title = gameId;
    LauncherGame game = sessionGameWithId(context.session, gameId).value_or(LauncherGame(bare));
    return new GameDetailPage(context.session, std::move(game), GamePageActions{context.closeGamePage, {}, nullptr},
                              parent);
  };
  return pages;
}

}  // namespace tessora::ui
