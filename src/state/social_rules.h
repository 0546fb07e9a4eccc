#pragma once

// The pure rules behind the friends and profile state: the game titles given to friends' presence,
// the relationship an entry takes after an action, the badge count text, and the checks of the
// user's own profile settings. Nothing here awaits or keeps state.

#include "models/catalog_records.h"
#include "services/user_records.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tessora {

// Game id to title, from the catalogue's games.
QHash<QString, QString> gameTitlesOf(const QList<LauncherGame>& games);

// Every entry with a presence gets the title of its game; a game the map does not know leaves the
// title as it was.
QList<LauncherFriend> withGameTitles(QList<LauncherFriend> friends, const QHash<QString, QString>& titles);
LauncherFriendsSnapshot withGameTitles(LauncherFriendsSnapshot snapshot, const QHash<QString, QString>& titles);

// The relationship an entry has in the snapshot (friends, incoming, outgoing); none when it is in
// none of the lists.
std::optional<LauncherFriendRelationship> relationshipIn(const LauncherFriendsSnapshot& snapshot, const QString& userId);

// What the relationship becomes by the action run for it, when the snapshot does not say:
// none -> outgoing, incoming -> friends, outgoing and friends -> none.
LauncherFriendRelationship relationshipAfterAction(LauncherFriendRelationship before);

// What is wrong with a profile field, in the order the checks run.
enum class ProfileProblem {
  loginLength,     // not 3 to 15 characters
  loginCharacters, // not only A-Z, a-z, 0-9 and "_"
  realNameLength,  // more than 30 characters
  statusLength,    // more than 150 characters
  birthIncomplete, // some but not all of day, month and year
  birthInvalid,    // no such date, or a year after the current one
};

inline constexpr int kLoginMinLength = 3;
inline constexpr int kLoginMaxLength = 15;
inline constexpr int kRealNameMaxLength = 30;
inline constexpr int kStatusMaxLength = 150;

// The login, name and description checks (each text trimmed first); the first problem or none.
std::optional<ProfileProblem> loginProblem(const QString& login);
std::optional<ProfileProblem> textFieldsProblem(const LauncherProfileSettings& settings);
// The date of birth: all unset is fine; `today` bounds the year.
std::optional<ProfileProblem> birthDateProblem(int day, int month, int year, const QDate& today);

// The days of a month (of the year, or of today's year when unset; 31 without a month).
int daysInMonthFor(int month, int year, const QDate& today);

}  // namespace tessora
