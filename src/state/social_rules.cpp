/*
 * Helpers for friends and profiles that map game ids to titles and copy them into friends'
 * presence. They also find and advance a relationship and check profile text and birth dates. Each
 * function works only on its arguments and returns a value.
 */
#include "state/social_rules.h"

#include <QRegularExpression>

namespace tessora {

QHash<QString, QString> gameTitlesOf(const QList<LauncherGame>& games) {
  QHash<QString, QString> titles;
  // QHash::insert replaces, so a duplicate id keeps the last game's title.
  for (const LauncherGame& game : games) titles.insert(game.id(), game.title());
  return titles;
}

QList<LauncherFriend> withGameTitles(QList<LauncherFriend> friends, const QHash<QString, QString>& titles) {
  for (LauncherFriend& entry : friends) {
    // Entries without presence keep their data unchanged.
    if (!entry.presence) continue;
    const auto title = titles.constFind(entry.presence->gameId);
    if (title != titles.constEnd()) entry.presence->gameTitle = *title;
  }
  return friends;
}

LauncherFriendsSnapshot withGameTitles(LauncherFriendsSnapshot snapshot, const QHash<QString, QString>& titles) {
  snapshot.friends = withGameTitles(std::move(snapshot.friends), titles);
  snapshot.incoming = withGameTitles(std::move(snapshot.incoming), titles);
  snapshot.outgoing = withGameTitles(std::move(snapshot.outgoing), titles);
  return snapshot;
}

std::optional<LauncherFriendRelationship> relationshipIn(const LauncherFriendsSnapshot& snapshot, const QString& userId) {
  const auto contains = [&](const QList<LauncherFriend>& list) {
    return std::any_of(list.begin(), list.end(), [&](const LauncherFriend& f) { return f.userId == userId; });
  };
  // Friends are checked before incoming and outgoing, so a user in several lists gets the first
  // that holds them.
  if (contains(snapshot.friends)) return LauncherFriendRelationship::friends;
  if (contains(snapshot.incoming)) return LauncherFriendRelationship::incoming;
  if (contains(snapshot.outgoing)) return LauncherFriendRelationship::outgoing;
  return std::nullopt;
}

LauncherFriendRelationship relationshipAfterAction(LauncherFriendRelationship before) {
  switch (before) {
    case LauncherFriendRelationship::none: return LauncherFriendRelationship::outgoing;
    case LauncherFriendRelationship::incoming: return LauncherFriendRelationship::friends;
    case LauncherFriendRelationship::outgoing:
    case LauncherFriendRelationship::friends: return LauncherFriendRelationship::none;
    // self falls through and is returned unchanged.
    case LauncherFriendRelationship::self: break;
  }
  return before;
}

std::optional<ProfileProblem> loginProblem(const QString& login) {
  // The pattern is anchored at both ends, so every character must match.
  static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_]+$"));
  const QString trimmed = login.trimmed();
  // Length counts after trimming. For example, "  ab  " becomes 2 characters and gives
  // loginLength.
  if (trimmed.size() < kLoginMinLength || trimmed.size() > kLoginMaxLength) return ProfileProblem::loginLength;
  if (!allowed.match(trimmed).hasMatch()) return ProfileProblem::loginCharacters;
  return std::nullopt;
}

std::optional<ProfileProblem> textFieldsProblem(const LauncherProfileSettings& settings) {
  // The login is checked first, so a bad login hides name and status problems.
  if (auto problem = loginProblem(settings.login)) return problem;
  if (settings.realName.trimmed().size() > kRealNameMaxLength) return ProfileProblem::realNameLength;
  if (settings.status.trimmed().size() > kStatusMaxLength) return ProfileProblem::statusLength;
  return std::nullopt;
}

std::optional<ProfileProblem> birthDateProblem(int day, int month, int year, const QDate& today) {
  // Only positive parts count as set. For example, day 5, month 0 and year 2000 count 2, which
  // gives birthIncomplete.
  const int set = int(day > 0) + int(month > 0) + int(year > 0);
  if (set == 0) return std::nullopt;
  if (set < 3) return ProfileProblem::birthIncomplete;
  // For example, 29 February 2023 is no real date and gives birthInvalid.
  if (!QDate::isValid(year, month, day) || year > today.year()) return ProfileProblem::birthInvalid;
  return std::nullopt;
}

int daysInMonthFor(int month, int year, const QDate& today) {
  if (month < 1 || month > 12) return 31;
  // An unset year uses today's year. For example, month 2 and year 2024 give 29.
  return QDate(year > 0 ? year : today.year(), month, 1).daysInMonth();
}

}  // namespace tessora
