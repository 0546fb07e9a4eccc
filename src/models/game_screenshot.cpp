/*
 * Orders, groups and looks up the player's screenshots. Ids and titles are compared after
 * normalizedValue trims them and drops blanks, and again after lower-casing. buildGameGroups makes
 * two passes: the first finds which ids each title was seen with, and the second assigns every
 * screenshot a group key, letting a title-only screenshot borrow an id when that id is
 * unambiguous. screenshotsForGame and groupForGame then match a wanted game by id first and by
 * title only where no id exists.
 */
#include "models/game_screenshot.h"

#include <QHash>
#include <QMap>

#include <algorithm>

namespace tessora {

namespace {

size_t hashOptional(const std::optional<QString>& value, size_t seed) {
  // An absent value still advances the seed by hashing the integer 0.
  return value ? ::qHash(*value, seed) : ::qHash(0, seed);
}

std::optional<QString> lowered(const std::optional<QString>& value) {
  const std::optional<QString> normalized = normalizedValue(value);
  if (!normalized) return std::nullopt;
  return normalized->toLower();
}

// What a group is sorted by: its title, else its id, in lower case.
QString sortName(const ScreenshotGameGroup& group) {
  // The unknown group has neither title nor id and would sort as the empty string, but the
  // comparator places it last before names are compared.
  return group.gameTitle().value_or(group.gameId().value_or(QString())).toLower();
}

}  // namespace

// Every field feeds the hash, so records that are equal under operator== give equal hashes.
size_t qHash(const GameScreenshot& s, size_t seed) noexcept {
  QtPrivate::QHashCombine combine;
  seed = combine(seed, s.path());
  seed = combine(seed, s.fileName());
  seed = combine(seed, s.modifiedAt());
  seed = combine(seed, s.sizeBytes());
  seed = combine(seed, s.width());
  seed = combine(seed, s.height());
  seed = hashOptional(s.gameId(), seed);
  seed = hashOptional(s.gameTitle(), seed);
  seed = hashOptional(s.gameVersionId(), seed);
  seed = hashOptional(s.gameVersionLabel(), seed);
  return seed;
}

std::optional<QString> normalizedValue(const std::optional<QString>& value) {
  if (!value) return std::nullopt;
  QString trimmed = value->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

bool compareNewestFirst(const GameScreenshot& a, const GameScreenshot& b) {
  if (a.modifiedAt() != b.modifiedAt()) return a.modifiedAt() > b.modifiedAt();
  return a.fileName() < b.fileName();
}

bool compareListingOrder(const GameScreenshot& a, const GameScreenshot& b) {
  if (a.modifiedAt() != b.modifiedAt()) return a.modifiedAt() > b.modifiedAt();
  // The case-insensitive comparison puts "a.png" before "B.png", although an exact comparison
  // would put the upper-case "B" first.
  const int folded = a.fileName().compare(b.fileName(), Qt::CaseInsensitive);
  if (folded != 0) return folded < 0;
  // Names that differ only in case, such as "A.png" and "a.png", are ordered exactly here;
  // identical names then fall back to the path.
  if (a.fileName() != b.fileName()) return a.fileName() < b.fileName();
  return a.path() < b.path();
}

QList<ScreenshotGameGroup> buildGameGroups(const QList<GameScreenshot>& screenshots) {
  struct Draft {
    QString key;
    std::optional<QString> gameId;
    std::optional<QString> gameTitle;
    QList<GameScreenshot> screenshots;
  };

  // The ids seen with each title (lower case), each with the spelling it was first seen in.
  QHash<QString, QMap<QString, QString>> idsByTitle;
  // The first pass keeps, for each lower-cased title, its distinct lower-cased ids, each stored
  // with the spelling it was first seen in.
  for (const GameScreenshot& screenshot : screenshots) {
    const auto id = normalizedValue(screenshot.gameId());
    const auto title = normalizedValue(screenshot.gameTitle());
    if (id && title) {
      QMap<QString, QString>& ids = idsByTitle[title->toLower()];
      if (!ids.contains(id->toLower())) ids.insert(id->toLower(), *id);
    }
  }

  QList<Draft> drafts;
  QHash<QString, qsizetype> draftByKey;
  for (const GameScreenshot& screenshot : screenshots) {
    auto id = normalizedValue(screenshot.gameId());
    const auto title = normalizedValue(screenshot.gameTitle());
    // A title-only screenshot borrows an id only when that title maps to exactly one id. Ids "g1"
    // and "G1" for "Sky" collapse into one entry, so the screenshot joins "id:g1". Ids "g1" and
    // "g2" leave it in "title:sky".
    if (!id && title) {
      const QMap<QString, QString> known = idsByTitle.value(title->toLower());
      if (known.size() == 1) id = known.first();
    }
    const QString key = id      ? QStringLiteral("id:") + id->toLower()
                        : title ? QStringLiteral("title:") + title->toLower()
                                : QString::fromLatin1(ScreenshotGameGroup::kUnknownKey);
    auto found = draftByKey.constFind(key);
    if (found == draftByKey.cend()) {
      // drafts keeps groups in first-seen order, and draftByKey maps each key to its index in
      // drafts.
      found = draftByKey.insert(key, drafts.size());
      drafts.append(Draft{key, id, title, {}});
    }
    Draft& draft = drafts[*found];
    // The first screenshot of a group fixes the spelling of its id and title. Later screenshots
    // only fill in a field that is still missing, so an id group can get its title from a later
    // screenshot.
    if (!draft.gameId) draft.gameId = id;
    if (!draft.gameTitle) draft.gameTitle = title;
    draft.screenshots.append(screenshot);
  }

  QList<ScreenshotGameGroup> groups;
  groups.reserve(drafts.size());
  for (Draft& draft : drafts) {
    std::stable_sort(draft.screenshots.begin(), draft.screenshots.end(), compareNewestFirst);
    groups.append(ScreenshotGameGroup(draft.key, draft.gameId, draft.gameTitle, std::move(draft.screenshots)));
  }
  std::stable_sort(groups.begin(), groups.end(), [](const ScreenshotGameGroup& a, const ScreenshotGameGroup& b) {
    if (a.isUnknown() != b.isUnknown()) return b.isUnknown();
    const QString nameA = sortName(a);
    const QString nameB = sortName(b);
    if (nameA != nameB) return nameA < nameB;
    // Groups with equal names, such as an id group and a title group with the same title, are
    // ordered by key so the result stays deterministic.
    return a.key() < b.key();
  });
  return groups;
}

QList<GameScreenshot> screenshotsForGame(const QList<GameScreenshot>& screenshots,
                                         const std::optional<QString>& gameId,
                                         const std::optional<QString>& gameTitle) {
  const auto wantedId = lowered(gameId);
  const auto wantedTitle = lowered(gameTitle);
  if (!wantedId && !wantedTitle) return {};
  QList<GameScreenshot> matches;
  for (const GameScreenshot& screenshot : screenshots) {
    const auto id = lowered(screenshot.gameId());
    // A screenshot with an id matches only by that id, even when its title matches. Unlike
    // buildGameGroups, no id is borrowed from the title here.
    const bool match = id ? (wantedId && *id == *wantedId)
                          : (wantedTitle && lowered(screenshot.gameTitle()) == wantedTitle);
    if (match) matches.append(screenshot);
  }
  std::stable_sort(matches.begin(), matches.end(), compareNewestFirst);
  return matches;
}

std::optional<ScreenshotGameGroup> groupForGame(const QList<ScreenshotGameGroup>& groups,
                                                const std::optional<QString>& gameId,
                                                const std::optional<QString>& gameTitle) {
  const auto wantedId = lowered(gameId);
  const auto wantedTitle = lowered(gameTitle);
  for (const ScreenshotGameGroup& group : groups) {
    if (group.gameId()) {
      // A group that has an id is never matched by title.
      if (wantedId && group.gameId()->toLower() == *wantedId) return group;
    } else if (wantedTitle && group.gameTitle() && group.gameTitle()->toLower() == *wantedTitle) {
      return group;
    }
  }
  return std::nullopt;
}

}  // namespace tessora
