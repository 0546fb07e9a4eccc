#pragma once

// The pure rules behind the session's catalogue: merging the user's own games into the catalogue,
// the derived lists, the user's rights on a game, the favourite state change applied to every list
// at once, the display order of a game's versions and the outdated-core rule of the version picker.
// Nothing here awaits or keeps state; the session controller holds the lists and calls these.

#include "models/catalog_records.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tessora {

// The catalogue's games with the creator's games merged in: a creator game replaces the catalogue
// game of the same id at the catalogue's position; creator games unknown to the catalogue follow in
// creator order. With no creator games the catalogue list itself is the result.
QList<LauncherGame> mergeGames(const QList<LauncherGame>& catalogGames, const QList<LauncherGame>& creatorGames);

// The games that are published and not private, in order.
QList<LauncherGame> discoverableGamesOf(const QList<LauncherGame>& games);

// The signed-in user's role in the game: `accessRole` trimmed and in lower case.
QString normalizedAccessRole(const LauncherGame& game);

// The games the user created or holds a role in, in order, each id once. Empty without a user.
QList<LauncherGame> myGamesOf(const QList<LauncherGame>& games, const std::optional<QString>& userId);

// Rights of the user (none: signed out) on a game.
bool isGameOwnerFor(const LauncherGame& game, const std::optional<QString>& userId);
bool canEditGameInfoFor(const LauncherGame& game, const std::optional<QString>& userId);
bool canSelectGameVersionFor(const LauncherGame& game, const std::optional<QString>& userId);

// The favourite-related lists of the session, changed together by one favourite state change.
struct FavoriteLists {
  QSet<QString> favoriteGameIds;
  QList<LauncherGame> games;
  QList<LauncherGame> allNewGames;
  QList<LauncherGame> favoriteGames;  // most recently added first

  bool operator==(const FavoriteLists&) const = default;
};

// Marks `game` as favourite or not. Nothing changes when the state is already the asked one and
// `updateCounter` is set. The records of that id in every list get their favourites count moved by
// one (never below 0) only when `updateCounter` is set and the state really flips. A new favourite
// goes to the front of `favoriteGames` as its record from `games`, else as `game` itself.
FavoriteLists withFavoriteState(FavoriteLists lists, const LauncherGame& game, bool isFavorite,
                                bool updateCounter = true);

// The key versions are shown by: the production moment, else the creation date, in milliseconds
// since 1970; else the id read as a decimal integer; else 0.
qint64 gameVersionSortKey(const LauncherGameVersion& version);
// True when `a` is shown before `b` (a greater key); a strict weak order for sorting.
bool compareGameVersionsNewestFirst(const LauncherGameVersion& a, const LauncherGameVersion& b);
// The versions newest first; equal keys keep their service order.
QList<LauncherGameVersion> gameVersionsNewestFirst(QList<LauncherGameVersion> versions);

// The version was built with a game core older than the newest one (known only to those who may
// edit the game; unknown means never outdated).
bool isGameCoreOutdated(const LauncherGameVersion& version, const std::optional<QString>& latestCoreVersion);
bool isGameCoreOutdated(const LauncherGameVersion& version, const GameVersionPickerData& picker);

}  // namespace tessora
