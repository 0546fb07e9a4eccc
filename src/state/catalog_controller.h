#pragma once

// The signed-in user's view of the catalogue: the games (the catalogue's games with the user's own
// merged in), the new games, the categories, the favourites with their optimistic update, the user's
// rights on a game, the creator pages and the data of the version picker. Lists are replaced whole,
// never edited in place.

#include "models/catalog_records.h"
#include "state/catalog_rules.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>

namespace tessora {

class Account;
class UserSession;

class CatalogController : public QObject {
  Q_OBJECT

 public:
  CatalogController(UserSession& session, QObject* parent = nullptr);

  // The catalogue's games with the user's own games merged in.
  const QList<LauncherGame>& games() const { return games_; }
  // The catalogue's new games as received.
  const QList<LauncherGame>& allNewGames() const { return allNewGames_; }
  // The user's favourite games, most recently added first.
  const QList<LauncherGame>& favoriteGames() const { return favoriteGames_; }
  const QList<LauncherGameCategory>& categories() const { return categories_; }
  const QSet<QString>& favoriteGameIds() const { return favoriteGameIds_; }
  bool isRefreshingGames() const { return isRefreshingGames_; }
  quint64 gamesRefreshGeneration() const { return gamesRefreshGeneration_; }

  QList<LauncherGame> discoverableGames() const;  // published and not private
  QList<LauncherGame> newGames() const;           // the new games that are discoverable
  QList<LauncherGame> myGames() const;            // created by the user or with a role in them
  // The game with this id from the lists; none when it is not there.
  std::optional<LauncherGame> gameWithId(const QString& gameId) const;
  bool isFavoriteGame(const QString& gameId) const { return favoriteGameIds_.contains(gameId); }
  bool isGameOwner(const LauncherGame& game) const;
  bool canEditGameInfo(const LauncherGame& game) const;
  bool canSelectGameVersion(const LauncherGame& game) const;
  QUrl creatorGameEditUri(const LauncherGame& game) const;
  QUrl creatorGameVersionsUri(const LauncherGame& game) const;

  // Re-reads the catalogue; `silent` keeps a failure from becoming an error notice. Once the service
  // has answered for this sign-in, a failed refresh keeps what was loaded.
  QCoro::Task<void> refreshGames(bool silent);
  // The game with its details; the given game when anything fails.
  QCoro::Task<LauncherGame> fetchGameDetail(LauncherGame game);
  QCoro::Task<void> refreshFavoriteState(LauncherGame game);
  // Optimistic: the lists change at once and are set back when the service refuses.
  QCoro::Task<void> toggleFavorite(LauncherGame game);
  QCoro::Task<QList<LauncherGameVersion>> fetchGameVersions(LauncherGame game);
  QCoro::Task<std::optional<QString>> fetchLatestGameCoreVersion();
  // Nothing while another launch or picker load runs, or when the session ended meanwhile.
  QCoro::Task<std::optional<GameVersionPickerData>> loadGameVersionPicker(LauncherGame game);

  // --- For the account ---------------------------------------------------------------------------
  QCoro::Task<void> _loadGameCatalog();

 signals:
  // The games, new games, favourites or categories were replaced.
  void gamesChanged();
  // One game became a favourite or stopped being one (the favourite list changed with it).
  void favoriteChanged(const QString& gameId, bool isFavorite);
  void refreshingChanged();

 private:
  Account& account() const;
  void _setFavoriteState(const LauncherGame& game, bool isFavorite, bool updateCounter = true);

  UserSession& session_;
  QList<LauncherGame> games_;
  QList<LauncherGame> allNewGames_;
  QList<LauncherGame> favoriteGames_;
  QList<LauncherGameCategory> categories_;
  QSet<QString> favoriteGameIds_;
  bool isRefreshingGames_ = false;
  quint64 gamesRefreshGeneration_ = 0;
  // The catalogue came from the games service (not the demo one); a failed refresh keeps it.
  bool serviceCatalogLoaded_ = false;
};

}  // namespace tessora
