// Every answer is checked after its await: one that arrives after the session ended finds the
// controller gone and is dropped, and a refresh that a newer one overtook (gamesRefreshGeneration_
// moved on) leaves the refresh flag alone.

#include "state/catalog_controller.h"

#include "state/account.h"
#include "state/launch_controller.h"
#include "state/notice_centre.h"
#include "state/settings_controller.h"
#include "state/state_services.h"
#include "state/user_session.h"

#include "utils/detached_task.h"
#include "services/launcher_demo_catalog.h"
#include "services/tessora_web_config.h"

#include <QPointer>

#include <exception>
#include <utility>

namespace tessora {

namespace {

// The text a failure is shown with.
QString failureText(std::exception_ptr error) {
  // Rethrows to pick the text: service exceptions give their own message, standard exceptions give
  // what() decoded as UTF-8, and anything else gives a fixed fallback.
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
  // The demo catalogue takes its category-asset, website and demo-image addresses from the build's
  // launcher configuration.
  const LauncherApi::Config build = LauncherApi::Config::forBuild();
  return LauncherDemoCatalog({.categoryAssetsBaseUri = build.categoryAssetsBaseUri,
                              .websiteBaseUri = build.websiteBaseUri,
                              .imagesBaseUri = build.demoImagesBaseUri})
      .catalog();
}

// The newest game core, or none when the service cannot tell. (The client is a cheap handle whose
// operations keep nothing of it.)
QCoro::Task<std::optional<QString>> latestCoreVersionOrNone(LauncherApi games, LauncherUser user) {
  // Any failure counts as no known core version, so the version picker can still be built without
  // it.
  try {
    co_return co_await games.fetchLatestGameCoreVersion(std::move(user));
  } catch (...) {
    co_return std::nullopt;
  }
}

}  // namespace

CatalogController::CatalogController(UserSession& session, QObject* parent) : QObject(parent), session_(session) {}

Account& CatalogController::account() const { return session_.account(); }

// --- Derived state -------------------------------------------------------------------------------

QList<LauncherGame> CatalogController::discoverableGames() const { return discoverableGamesOf(games_); }

QList<LauncherGame> CatalogController::newGames() const { return discoverableGamesOf(allNewGames_); }

QList<LauncherGame> CatalogController::myGames() const { return myGamesOf(games_, session_.user().userId()); }

std::optional<LauncherGame> CatalogController::gameWithId(const QString& gameId) const {
  // Searches the main list, then the new games, then the favourites, and returns the first match;
  // a game that appears in several lists is taken from the earliest.
  for (const QList<LauncherGame>* list : {&games_, &allNewGames_, &favoriteGames_}) {
    for (const LauncherGame& game : *list) {
      if (game.id() == gameId) return game;
    }
  }
  return std::nullopt;
}

bool CatalogController::isGameOwner(const LauncherGame& game) const {
  return isGameOwnerFor(game, session_.user().userId());
}

bool CatalogController::canEditGameInfo(const LauncherGame& game) const {
  return canEditGameInfoFor(game, session_.user().userId());
}

bool CatalogController::canSelectGameVersion(const LauncherGame& game) const {
  return canSelectGameVersionFor(game, session_.user().userId());
}

QUrl CatalogController::creatorGameEditUri(const LauncherGame& game) const {
  return TessoraWebConfig::standard().creatorGameEditUri(game.id(), account().settings().language(),
                                                        &session_.user());
}

QUrl CatalogController::creatorGameVersionsUri(const LauncherGame& game) const {
  return TessoraWebConfig::standard().creatorGameVersionsUri(game.id(), account().settings().language(),
                                                            &session_.user());
}

// --- Loading and refreshing ----------------------------------------------------------------------

QCoro::Task<void> CatalogController::refreshGames(bool silent) {
  // A refresh that is already running, or a disposed account, turns the call into a no-op; the
  // caller does not wait for the running refresh.
  if (isRefreshingGames_ || account().isDisposed()) co_return;
  QPointer<CatalogController> self(this);
  // Each refresh takes a new generation number, and the check after the load compares against it.
  const quint64 generation = ++gamesRefreshGeneration_;
  isRefreshingGames_ = true;
  emit refreshingChanged();

  bool failed = false;
  try {
    co_await _loadGameCatalog();
  } catch (...) {
    failed = true;
  }
  // When the controller is gone, the account is disposed or the generation has moved on, the flag
  // and the notice are left to whoever owns them now.
  if (!self || account().isDisposed() || generation != gamesRefreshGeneration_) co_return;
  // A silent refresh posts no error notice, but it still clears the refreshing flag below.
  if (failed && !silent) {
    account().notices().postError(NoticeDomain::catalog, NoticeCode::catalogUnavailable,
                                  account().strings().launcherBackendUnavailable());
  }
  isRefreshingGames_ = false;
  emit refreshingChanged();
}

QCoro::Task<void> CatalogController::_loadGameCatalog() {
  QPointer<CatalogController> self(this);
  auto services = account().services();
  const LauncherUser user = session_.user();
  // Once the service has answered within this sign-in, its catalogue is what the player sees: a
  // failure must not turn it into the demo catalogue, so it reaches the caller instead.
  const bool keepServiceCatalog = serviceCatalogLoaded_;

  LauncherGameCatalog catalog;
  bool fromService = true;
  try {
    catalog = co_await services->games.fetchServiceGameCatalog(user);
  } catch (...) {
    // When a service catalogue is already shown, the failure propagates to refreshGames. Otherwise
    // the demo catalogue stands in and fromService becomes false, so a later success still counts
    // as the first.
    if (keepServiceCatalog) throw;
    catalog = demoCatalog();
    fromService = false;
  }
  if (!self) co_return;
  // A failure here is not caught, so it reaches refreshGames even on the first load, when the demo
  // catalogue was used.
  const QList<LauncherGame> creatorGames = co_await services->games.fetchCreatorGames(user);

  if (!self || account().isDisposed()) co_return;
  // The catalogue is merged with the user's creator games, and the favourite id set is rebuilt
  // from the catalogue's favourites.
  games_ = mergeGames(catalog.games(), creatorGames);
  allNewGames_ = catalog.newGames();
  favoriteGames_ = catalog.favorites();
  QSet<QString> ids;
  for (const LauncherGame& game : catalog.favorites()) ids.insert(game.id());
  favoriteGameIds_ = std::move(ids);
  categories_ = catalog.categories();
  if (fromService) serviceCatalogLoaded_ = true;
  emit gamesChanged();
}

QCoro::Task<LauncherGame> CatalogController::fetchGameDetail(LauncherGame game) {
  QPointer<CatalogController> self(this);
  auto services = account().services();
  const std::optional<LauncherUser> user = session_.user();
  try {
    const LauncherGameDetail detail = co_await services->games.fetchGameDetail(game.id(), user);
    // The favourite flag is refreshed in the background, only while the controller exists; the
    // detail is returned without waiting for that refresh.
    if (self) startDetached(refreshFavoriteState(detail.game()), QStringLiteral("Favourite state refresh"));
    co_return detail.game();
  } catch (...) {
    // On any failure the game that was passed in is handed back unchanged, so callers always get a
    // game.
    co_return game;
  }
}

// --- Favourites ----------------------------------------------------------------------------------

void CatalogController::_setFavoriteState(const LauncherGame& game, bool isFavorite, bool updateCounter) {
  // All four lists go through withFavoriteState together and are moved back, so they agree on the
  // game's state before favoriteChanged fires.
  FavoriteLists lists{favoriteGameIds_, games_, allNewGames_, favoriteGames_};
  lists = withFavoriteState(std::move(lists), game, isFavorite, updateCounter);
  favoriteGameIds_ = std::move(lists.favoriteGameIds);
  games_ = std::move(lists.games);
  allNewGames_ = std::move(lists.allNewGames);
  favoriteGames_ = std::move(lists.favoriteGames);
  emit favoriteChanged(game.id(), isFavorite);
}

QCoro::Task<void> CatalogController::refreshFavoriteState(LauncherGame game) {
  QPointer<CatalogController> self(this);
  auto services = account().services();
  bool isFavorite = false;
  try {
    isFavorite = co_await services->games.fetchFavorite(game.id(), session_.user());
  } catch (...) {
    co_return;
  }
  if (!self) co_return;
  // updateCounter is false because a fetched state only corrects the flag.
  _setFavoriteState(game, isFavorite, false);
}

QCoro::Task<void> CatalogController::toggleFavorite(LauncherGame game) {
  QPointer<CatalogController> self(this);
  auto services = account().services();
  const bool was = isFavoriteGame(game.id());
  // The flip is shown at once, before the service answers.
  _setFavoriteState(game, !was);

  std::exception_ptr failure;
  try {
    const bool now = co_await services->games.toggleFavorite(game.id(), session_.user());
    if (!self) co_return;
    // The service reports the resulting state. For example, if was is false and the service
    // answers false, the optimistic true is replaced by false.
    if (now != !was) _setFavoriteState(game, now);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  // On failure the state from before the toggle is restored and the error text is posted.
  _setFavoriteState(game, was);
  account().notices().postError(NoticeDomain::catalog, NoticeCode::message, failureText(failure));
}

// --- Versions ------------------------------------------------------------------------------------

QCoro::Task<QList<LauncherGameVersion>> CatalogController::fetchGameVersions(LauncherGame game) {
  auto services = account().services();
  co_return co_await services->games.fetchGameVersions(std::move(game), session_.user());
}

QCoro::Task<std::optional<QString>> CatalogController::fetchLatestGameCoreVersion() {
  auto services = account().services();
  co_return co_await services->games.fetchLatestGameCoreVersion(session_.user());
}

QCoro::Task<std::optional<GameVersionPickerData>> CatalogController::loadGameVersionPicker(LauncherGame game) {
  LaunchController& launch = session_.launch();
  // The launching game id also acts as a lock: while any game is launching or another picker is
  // loading, no picker opens and the result is none.
  if (launch.launchingGameId()) co_return std::nullopt;
  QPointer<CatalogController> self(this);
  auto services = account().services();
  const QString gameId = game.id();
  // Marks this game as launching, which keeps launches and other pickers out until the versions
  // arrive.
  launch._setLaunchingGameId(gameId);

  std::optional<QCoro::Task<std::optional<QString>>> latest;
  // The latest core version is asked for only when the user can edit the game, and its failures
  // already become none.
  if (canEditGameInfo(game)) latest.emplace(latestCoreVersionOrNone(services->games, session_.user()));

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
    // Asked for someone who is no longer signed in: the answer is not theirs to see.
    co_return std::nullopt;
  }
  // Only this load's mark is taken away: a launch may have replaced it meanwhile.
  if (launch.launchingGameId() == gameId) launch._setLaunchingGameId(std::nullopt);
  // The failure is rethrown only after the mark has been cleared, so a failed load does not leave
  // the game marked as launching.
  if (failure) std::rethrow_exception(failure);
  co_return GameVersionPickerData({.versions = std::move(versions), .latestCoreVersion = std::move(latestCoreVersion)});
}

}  // namespace tessora
