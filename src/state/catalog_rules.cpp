/*
 * Pure functions over game records that the catalogue controller calls. They merge the creator's
 * games into the catalogue by id, filter the discoverable games and the user's own games, and
 * grant rights from the creator id and the normalized access role. One favourite change is applied
 * to the id set and to all three game lists together. Inputs are taken by const reference or by
 * value and returned as changed copies; counts change through `copyWith`. Versions are ordered by
 * a fallback key with a stable sort, and the outdated-core check defers to the semantic version
 * comparison.
 */
#include "state/catalog_rules.h"

#include "utils/version_compare.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace tessora {

namespace {

// Only the game's creator id is trimmed, not the user id. With no user or no creator id the game
// never counts as created by the user.
bool createdBy(const LauncherGame& game, const std::optional<QString>& userId) {
  return userId && game.creatorId() && game.creatorId()->trimmed() == *userId;
}

// A game record after the favourite change of `id`: its count moved by `delta` when it is that game.
LauncherGame withCounterMoved(const LauncherGame& game, const QString& id, qint64 delta) {
  // Only the record with that id changes, and the count clamps at 0. For example, favourites 0
  // with delta -1 gives copyWith(0).
  if (delta == 0 || game.id() != id) return game;
  return game.copyWith(std::max<qint64>(0, game.favorites() + delta));
}

QList<LauncherGame> withCounterMoved(const QList<LauncherGame>& games, const QString& id, qint64 delta) {
  // A zero delta returns the list unchanged, without visiting its records.
  if (delta == 0) return games;
  QList<LauncherGame> result;
  result.reserve(games.size());
  for (const LauncherGame& game : games) result.append(withCounterMoved(game, id, delta));
  return result;
}

bool holds(const QList<LauncherGame>& games, const QString& id) {
  return std::any_of(games.cbegin(), games.cend(), [&](const LauncherGame& game) { return game.id() == id; });
}

}  // namespace

QList<LauncherGame> mergeGames(const QList<LauncherGame>& catalogGames, const QList<LauncherGame>& creatorGames) {
  if (creatorGames.isEmpty()) return catalogGames;
  QList<LauncherGame> merged;
  // Maps each id to its index in `merged`, so a later record with the same id overwrites the
  // earlier one in place. For example, catalogue [A, B] and creator [B', C] give [A, B', C].
  // Duplicate ids within the catalogue also collapse to the first position, holding the last
  // record.
  QHash<QString, qsizetype> positionOf;
  merged.reserve(catalogGames.size() + creatorGames.size());
  const auto insert = [&](const LauncherGame& game) {
    if (const auto found = positionOf.constFind(game.id()); found != positionOf.cend()) {
      merged[*found] = game;
    } else {
      positionOf.insert(game.id(), merged.size());
      merged.append(game);
    }
  };
  for (const LauncherGame& game : catalogGames) insert(game);
  for (const LauncherGame& game : creatorGames) insert(game);
  return merged;
}

QList<LauncherGame> discoverableGamesOf(const QList<LauncherGame>& games) {
  QList<LauncherGame> result;
  std::copy_if(games.cbegin(), games.cend(), std::back_inserter(result),
               [](const LauncherGame& game) { return game.isDiscoverable(); });
  return result;
}

QString normalizedAccessRole(const LauncherGame& game) { return game.accessRole().trimmed().toLower(); }

QList<LauncherGame> myGamesOf(const QList<LauncherGame>& games, const std::optional<QString>& userId) {
  QList<LauncherGame> result;
  if (!userId) return result;
  QSet<QString> seen;
  for (const LauncherGame& game : games) {
    // Only the first record of an id is kept. Any non-empty role counts, including a tester role.
    if (seen.contains(game.id())) continue;
    if (createdBy(game, userId) || !normalizedAccessRole(game).isEmpty()) {
      seen.insert(game.id());
      result.append(game);
    }
  }
  return result;
}

bool isGameOwnerFor(const LauncherGame& game, const std::optional<QString>& userId) {
  if (!userId) return false;
  // The owner role grants ownership even when the creator id differs.
  return createdBy(game, userId) || normalizedAccessRole(game) == u"owner";
}

bool canEditGameInfoFor(const LauncherGame& game, const std::optional<QString>& userId) {
  // Rights widen step by step: owner, then admin or developer for editing, then tester for version
  // selection. Without a user id the owner check fails, but an admin or developer role still
  // allows editing.
  if (isGameOwnerFor(game, userId)) return true;
  const QString role = normalizedAccessRole(game);
  return role == u"admin" || role == u"developer";
}

bool canSelectGameVersionFor(const LauncherGame& game, const std::optional<QString>& userId) {
  return canEditGameInfoFor(game, userId) || normalizedAccessRole(game) == u"tester";
}

FavoriteLists withFavoriteState(FavoriteLists lists, const LauncherGame& game, bool isFavorite, bool updateCounter) {
  const QString& id = game.id();
  const bool wasFavorite = lists.favoriteGameIds.contains(id);
  // With `updateCounter` false the lists are rebuilt even when the state does not change. This can
  // place the game's record in `favoriteGames` without moving any count.
  if (wasFavorite == isFavorite && updateCounter) return lists;

  if (isFavorite) {
    lists.favoriteGameIds.insert(id);
  } else {
    lists.favoriteGameIds.remove(id);
  }
  // Example: not yet a favourite, asked true, `updateCounter` set gives +1. The same case without
  // `updateCounter` gives 0.
  const qint64 delta = updateCounter && wasFavorite != isFavorite ? (isFavorite ? 1 : -1) : 0;
  lists.games = withCounterMoved(lists.games, id, delta);
  lists.allNewGames = withCounterMoved(lists.allNewGames, id, delta);

  if (isFavorite) {
    // A game that is already listed keeps its position; only its count moves.
    if (holds(lists.favoriteGames, id)) {
      lists.favoriteGames = withCounterMoved(lists.favoriteGames, id, delta);
    } else {
      const auto inGames = std::find_if(lists.games.cbegin(), lists.games.cend(),
                                        [&](const LauncherGame& candidate) { return candidate.id() == id; });
      QList<LauncherGame> favorites;
      favorites.reserve(lists.favoriteGames.size() + 1);
      // The record from `games` already carries the moved count, so it is preferred over the
      // passed-in `game`.
      favorites.append(inGames != lists.games.cend() ? *inGames : game);
      favorites.append(lists.favoriteGames);
      lists.favoriteGames = std::move(favorites);
    }
  } else {
    QList<LauncherGame> favorites;
    std::copy_if(lists.favoriteGames.cbegin(), lists.favoriteGames.cend(), std::back_inserter(favorites),
                 [&](const LauncherGame& candidate) { return candidate.id() != id; });
    lists.favoriteGames = std::move(favorites);
  }
  return lists;
}

qint64 gameVersionSortKey(const LauncherGameVersion& version) {
  // Example: no production moment and no date, id "42" gives 42. An id of "v2" fails to parse and
  // gives 0.
  if (version.productionAt()) return version.productionAt()->toMSecsSinceEpoch();
  if (version.date()) return version.date()->toMSecsSinceEpoch();
  if (version.id()) {
    bool ok = false;
    const qint64 number = version.id()->toLongLong(&ok, 10);
    if (ok) return number;
  }
  return 0;
}

bool compareGameVersionsNewestFirst(const LauncherGameVersion& a, const LauncherGameVersion& b) {
  return gameVersionSortKey(a) > gameVersionSortKey(b);
}

QList<LauncherGameVersion> gameVersionsNewestFirst(QList<LauncherGameVersion> versions) {
  // The stable sort keeps service order for equal keys, such as several versions that all fall
  // back to 0.
  std::stable_sort(versions.begin(), versions.end(), compareGameVersionsNewestFirst);
  return versions;
}

bool isGameCoreOutdated(const LauncherGameVersion& version, const std::optional<QString>& latestCoreVersion) {
  if (!latestCoreVersion) return false;
  // A missing core version is passed to the comparison as an empty string.
  return isSemanticVersionOlder(version.coreVersion().value_or(QString()), *latestCoreVersion);
}

bool isGameCoreOutdated(const LauncherGameVersion& version, const GameVersionPickerData& picker) {
  return isGameCoreOutdated(version, picker.latestCoreVersion());
}

}  // namespace tessora
