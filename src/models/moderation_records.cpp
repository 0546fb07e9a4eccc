/*
 * Turns the moderation service's JSON answers into queue, review and launch-permission records,
 * and turns a review into the launcher's game records. queue finds the payload and the permission,
 * then reads each listed entry through review. review splits one entry into version, game,
 * snapshot, baseline and diff objects and passes them to gameFrom, developerFrom, contentFrom and
 * changesFrom, or to changesBetween when no change list is given. launchDescriptor is read on its
 * own and compared against a review through matches. The readers return references to the shared
 * kNull and kEmptyObject constants, so a missing part reads as null or as an empty object.
 */
#include "models/moderation_records.h"

#include "utils/json_values.h"

#include <algorithm>
#include <utility>

namespace tessora {

namespace tv = tolerant;
using Json = nlohmann::ordered_json;

// The initial "service" also names any value outside the listed enumerators.
QString moderationApiFailureName(ModerationApiFailure failure) {
  const char* name = "service";
  switch (failure) {
    case ModerationApiFailure::service: name = "service"; break;
    case ModerationApiFailure::accessDenied: name = "accessDenied"; break;
    case ModerationApiFailure::notFound: name = "notFound"; break;
    case ModerationApiFailure::reviewUnavailable: name = "reviewUnavailable"; break;
    case ModerationApiFailure::snapshotUnavailable: name = "snapshotUnavailable"; break;
    case ModerationApiFailure::invalidResponse: name = "invalidResponse"; break;
  }
  // For example accessDenied gives "ModerationApiFailure.accessDenied".
  return QStringLiteral("ModerationApiFailure.") + QLatin1String(name);
}

// --- Conversions for the launch --------------------------------------------------------------------

LauncherGameVersion ModerationReview::toLauncherVersion() const {
  LauncherGameVersion::Fields f;
  f.id = versionId;
  // An empty version name falls back to the version id, so the label is never blank while the id
  // is set.
  f.version = versionName.isEmpty() ? versionId : versionName;
  f.description = description;
  f.status = status;
  f.date = submittedAt;
  // A reviewed version is never treated as the production one.
  f.isProduction = false;
  return LauncherGameVersion(std::move(f));
}

LauncherGame ModerationReview::toLauncherGame() const {
  const LauncherGameVersion version = toLauncherVersion();
  LauncherGame::Fields f;
  f.id = gameId;
  f.title = game.name.isEmpty() ? gameId : game.name;
  f.description = game.description;
  f.fullDescription = game.description;
  f.smallDescription = game.smallDescription;
  f.version = version.version();
  // The launch game is built as unavailable, private, unpublished and with the "moderation" role,
  // so it is kept apart from the player's catalog games.
  f.status = GameStatus::unavailable;
  f.lastPlayedLabel = QString();
  f.iconUrl = game.iconUrl;
  for (const QString& address : game.screenshots) {
    // The service gives one address per screenshot, so it serves as both the original and the
    // thumbnail, with no upload date.
    f.screenshots.append(LauncherGameImage({.originalUrl = address, .thumbnailUrl = address, .uploadedDate = {}}));
  }
  f.mainVersion = version;
  // Creator fields stay at their defaults when the review has no developer.
  if (game.developer) {
    f.creatorId = game.developer->id;
    f.creator = LauncherGameCreator({.id = game.developer->id,
                                     .login = game.developer->login,
                                     .realName = game.developer->realName,
                                     .avatarUrl = game.developer->avatarUrl});
  }
  f.isPrivate = true;
  f.published = false;
  f.accessRole = QStringLiteral("moderation");
  return LauncherGame(std::move(f));
}

bool ModerationLaunchDescriptor::matches(const ModerationReview& review) const {
  // Both the review id and the game version id must equal the review's version id, and the
  // endpoint must be the fixed review connect, so a descriptor naming any other endpoint never
  // matches.
  return reviewId == review.versionId && gameId == review.gameId && gameVersionId == review.versionId &&
         connectEndpoint == kConnectEndpoint;
}

// --- Readers ---------------------------------------------------------------------------------------

namespace moderation_json {

namespace {

// Held as static constants so the references the readers return stay valid after each call.
const Json kNull;
const Json kEmptyObject = Json::object();

// Texts of the moderation answers: trimmed, and blank or the word "null" count as absent.
std::optional<QString> textOf(const Json& value) { return tv::textSkippingNullWordOf(value); }
QString textOr(const Json& value) { return textOf(value).value_or(QString()); }

// The object, or an empty one for anything else.
const Json& objectOf(const Json& value) { return value.is_object() ? value : kEmptyObject; }

// The first of several (object, keys) sources whose value is not null.
const Json& firstOf(std::initializer_list<std::pair<const Json*, tv::Keys>> sources) {
  // Only null is skipped, so a present but blank text in an earlier source still wins; textOf then
  // makes it absent and later sources are not consulted.
  for (const auto& [object, keys] : sources) {
    const Json& value = tv::firstPresent(*object, keys);
    if (!value.is_null()) return value;
  }
  return kNull;
}

// The first object among the keys (the first key whose value is not null), or an empty object.
const Json& objectAt(const Json& object, tv::Keys keys) { return objectOf(tv::firstPresent(object, keys)); }

qint64 collectionCount(const Json& value) {
  // Objects count their keys and arrays their elements; texts, numbers and null count as 0.
  if (value.is_object() || value.is_array()) return static_cast<qint64>(value.size());
  return 0;
}

// Of an object the first of its address keys, otherwise the value itself, as text.
std::optional<QString> mediaAddress(const Json& value) {
  if (value.is_object()) return textOf(tv::firstPresent(value, {"originalUrl", "thumbnailUrl", "url", "src"}));
  return textOf(value);
}

// Example: only {"login":"ana"} gives id "ana" and login "ana"; only id "42" gives login "42".
// With neither an id, a creator fallback nor a login there is no developer.
std::optional<ModerationDeveloper> developerFrom(const Json& object, const Json& creatorFallback) {
  std::optional<QString> id = textOf(tv::firstPresent(object, {"id", "userId", "creatorId"}));
  if (!id) id = textOf(creatorFallback);
  std::optional<QString> login = textOf(tv::firstPresent(object, {"login", "username", "displayName"}));
  if (!id && !login) return std::nullopt;
  ModerationDeveloper developer;
  developer.id = id.value_or(login.value_or(QString()));
  developer.login = login.value_or(developer.id);
  developer.realName = textOf(tv::firstPresent(object, {"realName", "name"}));
  developer.avatarUrl = mediaAddress(tv::firstPresent(object, {"avatar", "avatarUrl"}));
  return developer;
}

ModerationGame gameFrom(const Json& g, const Json& s, std::optional<ModerationDeveloper> developer,
                        const std::optional<QString>& nameFallback) {
  ModerationGame game;
  // The game object wins for the name, then the snapshot, then the caller's fallback, else an
  // empty text.
  game.name = textOf(firstOf({{&g, {"name", "title"}}, {&s, {"name", "title"}}})).value_or(nameFallback.value_or(QString()));
  // For descriptions, media and screens the submitted snapshot comes first and the game object
  // second.
  game.smallDescription = textOr(firstOf({{&s, {"smallDescription"}}, {&g, {"smallDescription"}}}));
  // With no full description anywhere, the short one is used, and the game's plain "description"
  // comes last.
  game.description = textOr(firstOf({{&s, {"fullDescription"}},
                                     {&g, {"fullDescription"}},
                                     {&s, {"smallDescription"}},
                                     {&g, {"smallDescription"}},
                                     {&g, {"description"}}}));
  game.iconUrl = mediaAddress(firstOf({{&s, {"icon"}}, {&g, {"icon"}}}));
  // Screen entries that yield no address are dropped, not kept as empty texts.
  for (const Json& entry : tv::collectionOf(firstOf({{&s, {"screens"}}, {&g, {"screens"}}}))) {
    if (auto address = mediaAddress(entry)) game.screenshots.append(*address);
  }
  game.developer = std::move(developer);
  return game;
}

ModerationContentSummary contentFrom(const Json& s) {
  // A missing bundle is the empty object, which gives a document count of 0.
  const Json& bundle = objectAt(s, {"v2Bundle", "bundle"});
  ModerationContentSummary content;
  content.categoryCount = collectionCount(tv::firstPresent(s, {"categoryIds", "categories"}));
  content.screenshotCount = collectionCount(tv::field(s, "screens"));
  content.localizationCount = collectionCount(tv::firstPresent(s, {"localizedContent", "localizations"}));
  const Json& documents = tv::firstPresent(bundle, {"documents", "items"});
  // With neither "documents" nor "items", the bundle's own keys are counted; for example
  // {"a":1,"b":2} gives 2.
  content.documentCount = collectionCount(documents.is_null() ? bundle : documents);
  const Json& icon = tv::field(s, "icon");
  // Any text counts as an icon, even an empty one; objects and arrays count only when not empty.
  content.hasIcon = ((icon.is_object() || icon.is_array()) && !icon.empty()) || icon.is_string();
  return content;
}

std::optional<qint64> epochMillis(const std::optional<QDateTime>& time) {
  if (!time) return std::nullopt;
  return time->toMSecsSinceEpoch();
}

}  // namespace

QString displayValue(const Json& value) {
  if (value.is_null()) return QString();
  // Texts are trimmed; numbers and booleans use the tolerant text form.
  if (value.is_string()) return QString::fromStdString(value.get<std::string>()).trimmed();
  if (value.is_number() || value.is_boolean()) return tv::textForm(value).value_or(QString());
  try {
    // dump throws on text that is not valid UTF-8, which is why the catch below is there.
    return QString::fromStdString(value.dump());
  } catch (const Json::exception&) {
    // Not encodable (a text that is not UTF-8): its plain text form, invalid bytes replaced.
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
}

QList<ModerationDiffEntry> changesFrom(const Json& value) {
  QList<ModerationDiffEntry> changes;
  if (value.is_object()) {
    // ordered_json keeps the answer's key order, so changes come out in the order the service
    // listed them.
    for (auto it = value.begin(); it != value.end(); ++it) {
      ModerationDiffEntry change;
      change.field = QString::fromStdString(it.key());
      const Json& entry = it.value();
      const Json& before = tv::firstPresent(entry, {"from", "before", "oldValue", "old"});
      const Json& after = tv::firstPresent(entry, {"to", "after", "newValue", "new"});
      // An object holding any from/to key gives a before and after pair; anything else, including
      // an object with neither key, becomes the after value with an empty before.
      if (entry.is_object() && (!before.is_null() || !after.is_null())) {
        change.before = displayValue(before);
        change.after = displayValue(after);
      } else {
        change.after = displayValue(entry);
      }
      changes.append(std::move(change));
    }
  } else if (value.is_array()) {
    for (const Json& entry : value) {
      // Entries that are not objects or have no field name are skipped.
      if (!entry.is_object()) continue;
      const std::optional<QString> field = textOf(tv::firstPresent(entry, {"field", "key", "name"}));
      if (!field) continue;
      changes.append({*field, displayValue(tv::firstPresent(entry, {"from", "before", "oldValue"})),
                      displayValue(tv::firstPresent(entry, {"to", "after", "newValue"}))});
    }
  }
  return changes;
}

QList<ModerationDiffEntry> changesBetween(const Json& base, const Json& current) {
  QList<ModerationDiffEntry> changes;
  // An empty or non-object submitted snapshot yields no changes at all.
  if (!current.is_object() || current.empty()) return changes;
  static const char* const kFields[] = {"name",      "defaultLanguage",  "smallDescription", "fullDescription",
                                        "isPrivate", "published",        "localizedContent", "categoryIds",
                                        "icon",      "screens",          "v2Bundle"};
  for (const char* field : kFields) {
    const bool inBase = base.is_object() && base.contains(field);
    // A field missing from both sides is skipped; one present on a single side compares against
    // "".
    if (!inBase && !current.contains(field)) continue;
    const QString before = displayValue(tv::field(base, field));
    const QString after = displayValue(tv::field(current, field));
    // Example: base name "Old" and current name "New" give {"name","Old","New"}; equal display
    // texts give nothing.
    if (before != after) changes.append({QString::fromLatin1(field), before, after});
  }
  return changes;
}

ModerationReview review(const Json& object, const std::optional<QString>& fallbackId) {
  // Each missing part becomes the empty object, so the lookups below find nothing and never throw.
  const Json& r = objectOf(object);
  const Json& v = objectAt(r, {"gameVersion", "versionInfo", "pendingVersion"});
  const Json& g = objectAt(r, {"game", "gameInfo"});
  const Json& s = objectAt(r, {"snapshot", "currentSnapshot", "contentSnapshot", "content"});
  const Json& b = objectAt(r, {"baseSnapshot", "baseline", "previousSnapshot", "publishedSnapshot"});
  const Json& d = objectOf(tv::field(r, "diff"));
  const Json& summaryValue = tv::firstPresent(r, {"changeSummary", "changesSummary"});
  // A change summary given as an object takes precedence; otherwise the diff object is read for
  // type, isNewGame and changes.
  const Json& c = summaryValue.is_object() ? summaryValue : d;

  ModerationReview review;
  const tv::Keys versionKeys = {"versionId", "gameVersionId", "date", "id"};
  // Without any id key the trimmed fallback id is used, else an empty text, which makes
  // hasValidReference false.
  review.versionId = textOf(firstOf({{&r, versionKeys}, {&v, versionKeys}}))
                         .value_or(fallbackId ? fallbackId->trimmed() : QString());
  review.gameId = textOr(firstOf({{&r, {"gameId"}}, {&v, {"gameId"}}, {&g, {"id", "gameId"}}, {&s, {"gameId"}}}));
  review.versionName = textOr(firstOf({{&r, {"versionName", "version"}}, {&v, {"versionName", "version"}}}));

  // The first developer object that is not empty; the creator id as fallback.
  const Json* developerObject = &kEmptyObject;
  // The first non-empty developer object in this order wins: review, then game, then snapshot,
  // each as "developer" before "creatorInfo".
  for (const auto& [source, key] : {std::pair{&r, "developer"}, std::pair{&r, "creatorInfo"}, std::pair{&g, "developer"},
                                     std::pair{&g, "creatorInfo"}, std::pair{&s, "developer"},
                                     std::pair{&s, "creatorInfo"}}) {
    const Json& candidate = tv::field(*source, key);
    if (candidate.is_object() && !candidate.empty()) {
      developerObject = &candidate;
      break;
    }
  }
  const Json& creatorFallback = firstOf({{&r, {"creator"}}, {&g, {"creator"}}});
  review.game = gameFrom(g, s, developerFrom(*developerObject, creatorFallback),
                         textOf(tv::firstPresent(r, {"gameName", "name"})));

  const QString reviewType = textOr(firstOf({{&r, {"reviewType"}}, {&c, {"type"}}})).toLower();
  // An explicit isNewGame wins; otherwise a review type of "new", in any letter case, marks a new
  // game.
  review.isNewGame = tv::boolOf(firstOf({{&r, {"isNewGame"}}, {&c, {"isNewGame"}}})).value_or(reviewType == u"new");

  review.changes = changesFrom(firstOf({{&c, {"changes"}}, {&d, {"changes"}}, {&r, {"changes"}}}));
  // The snapshots are compared only when the answer states no changes.
  if (review.changes.isEmpty()) review.changes = changesBetween(b, s);

  review.description = textOr(firstOf({{&r, {"description"}}, {&v, {"description"}}}));
  review.status = tv::intOf(firstOf({{&r, {"status"}}, {&v, {"status"}}}));
  review.submittedAt =
      tv::epochOrIsoDateOf(firstOf({{&r, {"submittedAt", "submittedDate"}}, {&v, {"submittedAt"}}, {&r, {"date"}}}));
  review.snapshotAvailable = tv::boolOf(tv::field(r, "snapshotAvailable"));
  review.content = contentFrom(s);
  return review;
}

ModerationQueue queue(const Json& answer) {
  const Json& a = objectOf(answer);
  const Json& data = tv::firstPresent(a, {"data", "result"});
  // The payload is "data" or "result" only when it is an object; otherwise the answer itself is
  // read.
  const Json& p = data.is_object() ? data : a;

  ModerationQueue queue;
  const std::optional<bool> allowed =
      tv::boolOf(firstOf({{&p, {"canModerate", "allowed", "hasAccess"}}, {&a, {"canModerate", "allowed"}}}));
  // Only an explicit false denies: the queue then has canModerate false, no reviews and a total of
  // 0. An absent permission counts as allowed.
  if (allowed == false) {
    queue.total = 0;
    return queue;
  }
  queue.canModerate = true;

  const Json& listed = firstOf({{&p, {"reviews"}}, {&a, {"reviews"}}});
  if (listed.is_object()) {
    for (auto it = listed.begin(); it != listed.end(); ++it) {
      // Object keys stand in for missing version ids, and array indexes below; non-object entries
      // are skipped.
      if (it.value().is_object()) queue.reviews.append(review(it.value(), QString::fromStdString(it.key())));
    }
  } else if (listed.is_array()) {
    for (std::size_t i = 0; i < listed.size(); ++i) {
      if (listed[i].is_object()) queue.reviews.append(review(listed[i], QString::number(i)));
    }
  }
  // Newest first; a review with no date counts as 0 and sinks to the end, and the stable sort
  // keeps equal dates in the answer's order.
  std::stable_sort(queue.reviews.begin(), queue.reviews.end(), [](const ModerationReview& x, const ModerationReview& y) {
    return epochMillis(x.submittedAt).value_or(0) > epochMillis(y.submittedAt).value_or(0);
  });

  queue.role = textOr(firstOf({{&p, {"role", "accessRole"}}, {&a, {"role"}}}));
  // The total is the service's figure, not the number of reviews read.
  queue.total = tv::intOf(firstOf({{&p, {"total"}}, {&a, {"total"}}}));
  return queue;
}

ModerationLaunchDescriptor launchDescriptor(const Json& launch) {
  const Json& l = objectOf(launch);
  const Json& q = objectOf(tv::field(l, "connectRequest"));
  ModerationLaunchDescriptor descriptor;
  // A missing review and version id falls back to the game version id, else an empty text.
  descriptor.reviewId = textOf(tv::firstPresent(l, {"reviewId", "versionId"}))
                            .value_or(textOr(tv::field(l, "gameVersionId")));
  descriptor.gameId = textOr(firstOf({{&l, {"gameId"}}, {&q, {"gameId"}}}));
  descriptor.gameVersionId = textOr(firstOf({{&l, {"gameVersionId", "versionId"}}, {&q, {"gameVersionId"}}}));
  // Without a stated endpoint the review connect is assumed, so matches can still succeed.
  descriptor.connectEndpoint = textOf(tv::field(l, "connectEndpoint")).value_or(ModerationLaunchDescriptor::kConnectEndpoint);
  return descriptor;
}

}  // namespace moderation_json

}  // namespace tessora
