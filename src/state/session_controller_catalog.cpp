// The catalogue state of the session: refreshing and merging the catalogue, favourites with their
// optimistic update, the derived lists, the user's rights on a game, the creator pages and the data
// of the version picker.
//
// Every answer is checked after its await: one that arrives after a sign-out or for another sign-in
// (signInGeneration_ moved on) is dropped, and a refresh that a newer one or a sign-out overtook
// (gamesRefreshGeneration_ moved on) leaves the refresh flag alone.

#include "state/session_controller.h"

#include "services/detached_task.h"
#include "services/launcher_demo_catalog.h"
#include "services/tessora_web_config.h"
#include "state/catalog_rules.h"
#include "state/session_services.h"

#include <QPointer>

#include <exception>
#include <utility>

namespace tessora {

namespace {

// The text a failure is shown with.
QString failureText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ServiceException& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

// What the catalogue shows while the games service has never answered for this sign-in.
LauncherGameCatalog demoCatalog() {
  const LauncherApi::Config build = LauncherApi::Config::forBuild();
  return LauncherDemoCatalog({.categoryAssetsBaseUri = build.categoryAssetsBaseUri,
                              .websiteBaseUri = build.websiteBaseUri,
                              .imagesBaseUri = build.demoImagesBaseUri})
      .catalog();
}

// The newest game core, or none when the service cannot tell. (The client is a cheap handle whose
// operations keep nothing of it.)
QCoro::Task<std::optional<QString>> latestCoreVersionOrNone(LauncherApi games, LauncherUser user) {
  try {
    co_return co_await games.fetchLatestGameCoreVersion(std::move(user));
  } catch (...) {
    co_return std::nullopt;
  }
}

}  // namespace

// --- Derived state -------------------------------------------------------------------------------

std::optional<QString> SessionController::_signedInUserId() const {
  if (!user_) return std::nullopt;
  return user_->userId();
}

QList<LauncherGame> SessionController::discoverableGames() const { return discoverableGamesOf(games_); }

QList<LauncherGame> SessionController::newGames() const { return discoverableGamesOf(allNewGames_); }

QList<LauncherGame> SessionController::myGames() const { return myGamesOf(games_, _signedInUserId()); }

bool SessionController::isGameOwner(const LauncherGame& game) const { return isGameOwnerFor(game, _signedInUserId()); }

bool SessionController::canEditGameInfo(const LauncherGame& game) const {
  return canEditGameInfoFor(game, _signedInUserId());
}

bool SessionController::canSelectGameVersion(const LauncherGame& game) const {
  return canSelectGameVersionFor(game, _signedInUserId());
}

QUrl SessionController::creatorGameEditUri(const LauncherGame& game) const {
  return TessoraWebConfig::standard().creatorGameEditUri(game.id(), language_, user_ ? &*user_ : nullptr);
}

QUrl SessionController::creatorGameVersionsUri(const LauncherGame& game) const {
  return TessoraWebConfig::standard().creatorGameVersionsUri(game.id(), language_, user_ ? &*user_ : nullptr);
}

// --- Loading and refreshing ----------------------------------------------------------------------

QCoro::Task<void> SessionController::refreshGames(bool silent) {
  if (!user_ || isRefreshingGames_ || disposed_) co_return;
  QPointer<SessionController> self(this);
  const quint64 generation = ++gamesRefreshGeneration_;
  const quint64 signIn = signInGeneration_;
  isRefreshingGames_ = true;
  _notify();

  bool failed = false;
  try {
    co_await _loadGameCatalog(*user_);
  } catch (...) {
    failed = true;
  }
  if (!self || disposed_ || generation != gamesRefreshGeneration_) co_return;
  if (failed && !silent && signIn == signInGeneration_ && user_) {
    errorMessage_ = strings().launcherBackendUnavailable();
  }
  isRefreshingGames_ = false;
  _notify();
}

QCoro::Task<void> SessionController::_loadGameCatalog(LauncherUser user) {
  QPointer<SessionController> self(this);
  auto services = services_;
  const quint64 signIn = signInGeneration_;
  // Once the service has answered within this sign-in, its catalogue is what the player sees: a
  // failure must not turn it into the demo catalogue, so it reaches the caller instead.
  const bool keepServiceCatalog = serviceCatalogSignIn_ == signIn;

  LauncherGameCatalog catalog;
  bool fromService = true;
  try {
    catalog = co_await services->games.fetchServiceGameCatalog(user);
  } catch (...) {
    if (keepServiceCatalog) throw;
    catalog = demoCatalog();
    fromService = false;
  }
  if (!self || signIn != signInGeneration_) co_return;
  const QList<LauncherGame> creatorGames = co_await services->games.fetchCreatorGames(user);

  if (!self || disposed_ || signIn != signInGeneration_ || !user_ || user_->userId() != user.userId()) co_return;
  games_ = mergeGames(catalog.games(), creatorGames);
  allNewGames_ = catalog.newGames();
  favoriteGames_ = catalog.favorites();
  QSet<QString> ids;
  for (const LauncherGame& game : catalog.favorites()) ids.insert(game.id());
  favoriteGameIds_ = std::move(ids);
  categories_ = catalog.categories();
  if (fromService) serviceCatalogSignIn_ = signIn;
}

void SessionController::_clearCatalogState() {
  games_.clear();
  allNewGames_.clear();
  favoriteGames_.clear();
  categories_.clear();
  favoriteGameIds_.clear();
  isRefreshingGames_ = false;
  ++gamesRefreshGeneration_;
  launchingGameId_.reset();
  serviceCatalogSignIn_.reset();
}

QCoro::Task<LauncherGame> SessionController::fetchGameDetail(LauncherGame game) {
  QPointer<SessionController> self(this);
  auto services = services_;
  try {
    const LauncherGameDetail detail = co_await services->games.fetchGameDetail(game.id(), user_);
    if (self && user_) startDetached(refreshFavoriteState(detail.game()), QStringLiteral("Favourite state refresh"));
    co_return detail.game();
  } catch (...) {
    co_return game;
  }
}

// --- Favourites ----------------------------------------------------------------------------------

void SessionController::_setFavoriteState(const LauncherGame& game, bool isFavorite, bool updateCounter) {
  FavoriteLists lists{favoriteGameIds_, games_, allNewGames_, favoriteGames_};
  lists = withFavoriteState(std::move(lists), game, isFavorite, updateCounter);
  favoriteGameIds_ = std::move(lists.favoriteGameIds);
  games_ = std::move(lists.games);
  allNewGames_ = std::move(lists.allNewGames);
  favoriteGames_ = std::move(lists.favoriteGames);
}

QCoro::Task<void> SessionController::refreshFavoriteState(LauncherGame game) {
  if (!user_) co_return;
  QPointer<SessionController> self(this);
  auto services = services_;
  const quint64 signIn = signInGeneration_;
  bool isFavorite = false;
  try {
    isFavorite = co_await services->games.fetchFavorite(game.id(), *user_);
  } catch (...) {
    co_return;
  }
  if (!self || signIn != signInGeneration_) co_return;
  _setFavoriteState(game, isFavorite, false);
  _notify();
}

QCoro::Task<void> SessionController::toggleFavorite(LauncherGame game) {
  if (!user_) {
    errorMessage_ = strings().sessionExpired();
    _notify();
    co_return;
  }
  QPointer<SessionController> self(this);
  auto services = services_;
  const quint64 signIn = signInGeneration_;
  const bool was = isFavoriteGame(game.id());
  _setFavoriteState(game, !was);
  _notify();

  std::exception_ptr failure;
  try {
    const bool now = co_await services->games.toggleFavorite(game.id(), *user_);
    if (!self || signIn != signInGeneration_) co_return;
    if (now != !was) {
      _setFavoriteState(game, now);
      _notify();
    }
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || signIn != signInGeneration_) co_return;
  _setFavoriteState(game, was);
  errorMessage_ = failureText(failure);
  _notify();
}

// --- Versions ------------------------------------------------------------------------------------

QCoro::Task<QList<LauncherGameVersion>> SessionController::fetchGameVersions(LauncherGame game) {
  if (!user_) throw SessionStateException(strings().sessionExpired());
  auto services = services_;
  co_return co_await services->games.fetchGameVersions(std::move(game), *user_);
}

QCoro::Task<std::optional<QString>> SessionController::fetchLatestGameCoreVersion() {
  if (!user_) throw SessionStateException(strings().sessionExpired());
  auto services = services_;
  co_return co_await services->games.fetchLatestGameCoreVersion(*user_);
}

QCoro::Task<std::optional<GameVersionPickerData>> SessionController::loadGameVersionPicker(LauncherGame game) {
  if (launchingGameId_) co_return std::nullopt;
  QPointer<SessionController> self(this);
  auto services = services_;
  const quint64 signIn = signInGeneration_;
  const QString gameId = game.id();
  launchingGameId_ = gameId;
  _notify();

  // Only this load's mark is taken away: a sign-out or a launch may have replaced it meanwhile.
  const auto release = [&] {
    if (launchingGameId_ == gameId) launchingGameId_.reset();
  };

  std::optional<QCoro::Task<std::optional<QString>>> latest;
  if (user_ && canEditGameInfo(game)) latest.emplace(latestCoreVersionOrNone(services->games, *user_));

  QList<LauncherGameVersion> versions;
  std::optional<QString> latestCoreVersion;
  std::exception_ptr failure;
  try {
    versions = co_await fetchGameVersions(game);
    if (latest) latestCoreVersion = co_await std::move(*latest);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) {
    if (failure) std::rethrow_exception(failure);
    co_return std::nullopt;
  }
  if (signIn != signInGeneration_) {
    // Asked for someone who is no longer signed in: the answer is not theirs to see.
    release();
    _notify();
    co_return std::nullopt;
  }
  release();
  if (failure) {
    _notify();
    std::rethrow_exception(failure);
  }
  if (!disposed_) _notify();
  co_return GameVersionPickerData({.versions = std::move(versions), .latestCoreVersion = std::move(latestCoreVersion)});
}

}  // namespace tessora
