/*
 * Builds catalogue records from the games service's JSON with the tolerant helpers. game() is the
 * hub: it reads the scalar fields and hands nested parts to version, categories, screenshots,
 * creator and servers. Each list reader drops the entries for which the single reader returns
 * nothing. catalog and detail wrap game for whole answers, and serverFromConnectAnswer reads a
 * connect answer. Relative addresses are resolved against gamesBaseUri_, except category images,
 * which use categoryAssetsBaseUri_. endpointFrom splits host-and-port text for both server
 * readers. The reader holds no state beyond the two base addresses, so one instance can read any
 * number of answers.
 */
#include "models/catalog_json.h"

#include "utils/json_values.h"

#include <utility>

namespace tessora {

namespace tv = tolerant;
using Json = CatalogJsonReader::Json;

namespace {

std::optional<QString> text(const Json& object, tv::Keys keys) { return tv::textOf(object, keys); }

// Absent or unreadable numbers count as 0, so counts and sizes are never missing.
qint64 integerOrZero(const Json& object, tv::Keys keys) { return tv::intOf(object, keys).value_or(0); }

// Games service booleans compare their words untrimmed.
std::optional<bool> boolean(const Json& object, std::string_view key) {
  // Reads exactly one key, with no alternative spellings.
  return tv::untrimmedBoolOf(tv::field(object, key));
}

// The first value that is not null among keys of two objects: the answer's first, then those of
// its "server" object.
const Json& firstPresentOf(const Json& answer, tv::Keys answerKeys, const Json& server, tv::Keys serverKeys) {
  // Falls back to the server object only when every answer key is missing or null; a non-null
  // answer value wins even if it cannot be read as the wanted type.
  const Json& value = tv::firstPresent(answer, answerKeys);
  return value.is_null() ? tv::firstPresent(server, serverKeys) : value;
}

bool looksLikeEndpoint(const QString& key) {
  const QString trimmed = key.trimmed();
  return !trimmed.isEmpty() &&
         (trimmed.contains(u'.') || trimmed.contains(u':') || trimmed == u"localhost");
}

}  // namespace

CatalogJsonReader::CatalogJsonReader(QUrl gamesBaseUri, QUrl categoryAssetsBaseUri)
    : gamesBaseUri_(std::move(gamesBaseUri)), categoryAssetsBaseUri_(std::move(categoryAssetsBaseUri)) {}

std::optional<QString> CatalogJsonReader::absoluteUrl(const Json& value, const QUrl& base) const {
  // Absent whenever tv::httpUrlOf yields no address for the value and base.
  const auto url = tv::httpUrlOf(value, base);
  if (!url) return std::nullopt;
  return url->toString();
}

std::optional<QString> CatalogJsonReader::imageUrl(const Json& value,
                                                   std::initializer_list<std::string_view> keys) const {
  // A non-object is read as the address itself. An object tries its keys in order, and a key whose
  // value gives no address falls through to the next one.
  if (!value.is_object()) return absoluteUrl(value, gamesBaseUri_);
  for (std::string_view key : keys) {
    if (auto url = absoluteUrl(tv::field(value, key), gamesBaseUri_)) return url;
  }
  return std::nullopt;
}

std::optional<LauncherGame> CatalogJsonReader::game(const Json& value, std::optional<QString> controlMapUrl) const {
  if (!value.is_object()) return std::nullopt;
  // The id is the "id" text, or else the "url" text, so a game with only a url still has an id.
  const auto id = text(value, {"id", "url"});
  if (!id) return std::nullopt;

  LauncherGame::Fields f;
  f.id = *id;
  // The main version counts as production when it does not say otherwise.
  f.mainVersion = version(tv::field(value, "mainGameVersion"), true);
  f.firstPublishDate = tv::epochMillisOf(tv::field(value, "firstPublishDate"));
  f.smallDescription = text(value, {"smallDescription"});
  f.fullDescription = text(value, {"fullDescription"});
  // A game is published unless it says otherwise, and it is public unless it says otherwise.
  f.published = boolean(value, "published").value_or(true);
  f.isPrivate = boolean(value, "isPrivate").value_or(false);
  f.title = text(value, {"name", "title"}).value_or(f.id);
  // The description falls back to the small description, then to the full description, then to an
  // empty text.
  f.description = text(value, {"description"}).value_or(f.smallDescription.value_or(f.fullDescription.value_or(QString())));
  // The label is the "version" text, or else the main version's name; with neither, the default of
  // Fields is kept.
  if (auto label = text(value, {"version"})) {
    f.version = *label;
  } else if (f.mainVersion) {
    f.version = f.mainVersion->version();
  }
  // An unpublished or private game is unavailable; every other game is ready.
  f.status = (!f.published || f.isPrivate) ? GameStatus::unavailable : GameStatus::ready;
  f.sizeMb = integerOrZero(value, {"installedSizeMb", "sizeMb", "size"});
  f.onlinePlayers = integerOrZero(value, {"onlinePlayers"});
  f.favorites = integerOrZero(value, {"favorites"});
  f.visits = integerOrZero(value, {"visits"});
  if (auto label = text(value, {"lastPlayedLabel"})) {
    f.lastPlayedLabel = *label;
  } else if (f.firstPublishDate) {
    // Without a label, one is made from the first publish date in local time, formatted as
    // yyyy-MM-dd.
    f.lastPlayedLabel = QStringLiteral("Published ") + f.firstPublishDate->toLocalTime().date().toString(u"yyyy-MM-dd");
  }
  f.iconUrl = imageUrl(tv::field(value, "icon"), {"originalUrl", "original", "url"});
  f.iconThumbnailUrl = imageUrl(tv::field(value, "iconThumbnail"), {"thumbnailUrl", "thumbnail", "url"});
  // The fallback reads only the icon object's thumbnail keys and not "url", so the full-size icon
  // is never taken for a thumbnail.
  if (!f.iconThumbnailUrl) f.iconThumbnailUrl = imageUrl(tv::field(value, "icon"), {"thumbnailUrl", "thumbnail"});
  f.url = text(value, {"url"});
  f.translatedSmallDescription = tv::textMapOf(tv::field(value, "translatedSmallDescription"));
  f.translatedFullDescription = tv::textMapOf(tv::field(value, "translatedFullDescription"));
  f.categories = categories(tv::field(value, "categories"));
  f.screenshots = screenshots(tv::field(value, "screens"));
  f.creatorId = text(value, {"creator"});
  f.creator = creator(tv::field(value, "creatorInfo"), f.creatorId);
  f.servers = servers(tv::field(value, "servers"));
  f.accessRole = text(value, {"accessRole"}).value_or(QString());
  // Only detail passes a control-map address; games read from lists get none.
  f.controlMapUrl = std::move(controlMapUrl);
  return LauncherGame(std::move(f));
}

QList<LauncherGame> CatalogJsonReader::games(const Json& value) const {
  return tv::readList(value, [this](const Json& entry) { return game(entry); });
}

std::optional<LauncherGameVersion> CatalogJsonReader::version(const Json& value, bool assumeProduction) const {
  if (!value.is_object()) return std::nullopt;
  const auto name = text(value, {"version"});
  if (!name) return std::nullopt;
  LauncherGameVersion::Fields f;
  f.version = *name;
  f.status = tv::intOf(tv::field(value, "status"));
  f.id = text(value, {"id", "date", "gameVersionId", "versionId"});
  f.description = text(value, {"description"}).value_or(QString());
  f.statusName = text(value, {"statusName", "moderationStatus"});
  f.date = tv::epochMillisOf(tv::field(value, "date"));
  f.productionAt = tv::epochMillisOf(tv::field(value, "productionAt"));
  f.coreVersion = text(value, {"coreVersion"});
  // A version is production when it says so, when it says nothing and assumeProduction is set, or
  // when its status is kMain. For example, "isProduction": false with status kMain still gives
  // true.
  f.isProduction = boolean(value, "isProduction").value_or(assumeProduction) || f.status == LauncherGameVersion::kMain;
  return LauncherGameVersion(std::move(f));
}

QList<LauncherGameVersion> CatalogJsonReader::versions(const Json& value) const {
  return tv::readList(value, [this](const Json& entry) { return version(entry); });
}

std::optional<LauncherGameCategory> CatalogJsonReader::category(const Json& value) const {
  LauncherGameCategory::Fields f;
  if (!value.is_object()) {
    // Lists are rejected. Other non-objects, such as a string, are read as text naming the
    // category, and that name serves as its id, url and name.
    if (value.is_array()) return std::nullopt;
    const auto name = tv::textOf(value);
    if (!name) return std::nullopt;
    f.id = f.url = f.name = *name;
    return LauncherGameCategory(std::move(f));
  }
  const auto name = text(value, {"name"});
  if (!name) return std::nullopt;
  f.name = *name;
  // The url falls back to the name, and the id falls back to the url.
  f.url = text(value, {"url"}).value_or(f.name);
  f.id = text(value, {"id"}).value_or(f.url);
  f.description = text(value, {"description"}).value_or(QString());
  f.translatedName = tv::textMapOf(tv::field(value, "translatedName"));
  f.translatedDescription = tv::textMapOf(tv::field(value, "translatedDescription"));
  // Only the first non-null key is tried; if its value gives no address, the default icon below is
  // used.
  f.imageUrl = absoluteUrl(tv::firstPresent(value, {"imageUrl", "iconUrl", "icon", "image"}), categoryAssetsBaseUri_);
  if (!f.imageUrl) {
    // The id names one file: a "/" or "?" in it must not reach another path of the website.
    QUrl icon = categoryAssetsBaseUri_;
    // Percent-encoding the id keeps it one path segment. For example, the id "a/b" becomes the
    // file "/assets/icons/gameCategories/a%2Fb.avif".
    icon.setPath(QStringLiteral("/assets/icons/gameCategories/") + QString::fromLatin1(QUrl::toPercentEncoding(f.id)) +
                     QStringLiteral(".avif"),
                 QUrl::TolerantMode);
    // The query and fragment of the base address are cleared so they do not end up on the icon
    // address.
    icon.setQuery(QString());
    icon.setFragment(QString());
    f.imageUrl = icon.toString();
  }
  return LauncherGameCategory(std::move(f));
}

QList<LauncherGameCategory> CatalogJsonReader::categories(const Json& value) const {
  return tv::readList(value, [this](const Json& entry) { return category(entry); });
}

std::optional<LauncherGameImage> CatalogJsonReader::screenshot(const Json& value) const {
  LauncherGameImage::Fields f;
  if (!value.is_object()) {
    const auto url = absoluteUrl(value, gamesBaseUri_);
    if (!url) return std::nullopt;
    // A plain address serves as both the original and the thumbnail.
    f.originalUrl = f.thumbnailUrl = *url;
    return LauncherGameImage(std::move(f));
  }
  // Unlike imageUrl, only the first non-null key counts; if its value gives no address, the whole
  // screenshot is dropped.
  const auto original = absoluteUrl(tv::firstPresent(value, {"originalUrl", "original", "url", "src"}), gamesBaseUri_);
  if (!original) return std::nullopt;
  f.originalUrl = *original;
  f.thumbnailUrl = absoluteUrl(tv::firstPresent(value, {"thumbnailUrl", "thumbnail", "thumbUrl"}), gamesBaseUri_)
                       .value_or(f.originalUrl);
  f.uploadedDate = tv::epochMillisOf(tv::field(value, "uploadedDate"));
  return LauncherGameImage(std::move(f));
}

QList<LauncherGameImage> CatalogJsonReader::screenshots(const Json& value) const {
  return tv::readList(value, [this](const Json& entry) { return screenshot(entry); });
}

std::optional<LauncherGameCreator> CatalogJsonReader::creator(const Json& value,
                                                              const std::optional<QString>& creatorId) const {
  if (!value.is_object()) return std::nullopt;
  const auto login = text(value, {"login"});
  if (!login && !creatorId) return std::nullopt;
  LauncherGameCreator::Fields f;
  // The id is the game's creator id, then the object's "id", then the login. The check above
  // guarantees that the login exists when it is reached.
  if (creatorId) {
    f.id = *creatorId;
  } else if (auto id = text(value, {"id"})) {
    f.id = *id;
  } else {
    f.id = *login;
  }
  if (login) f.login = *login;
  f.realName = text(value, {"realName"});
  f.avatarUrl = absoluteUrl(tv::field(value, "avatar"), gamesBaseUri_);
  return LauncherGameCreator(std::move(f));
}

QList<LauncherGameServer> CatalogJsonReader::servers(const Json& value) const {
  QList<LauncherGameServer> result;
  // Only an object yields servers; a list or any other value gives an empty list. ordered_json
  // keeps the keys in document order.
  if (!value.is_object()) return result;
  for (const auto& [key, entry] : value.items()) {
    if (auto server = this->server(QString::fromStdString(key), entry)) result.append(std::move(*server));
  }
  return result;
}

std::optional<LauncherGameServer> CatalogJsonReader::server(const QString& key, const Json& value) const {
  LauncherGameServer::Fields f;
  f.id = key;
  // A plain text gives only a host and port; the counts and the request id keep the defaults of
  // Fields.
  if (value.is_string()) {
    const Endpoint endpoint = endpointFrom(tv::textOf(value), std::nullopt);
    f.host = endpoint.host;
    f.port = endpoint.port;
    return LauncherGameServer(std::move(f));
  }
  if (!value.is_object()) return std::nullopt;
  auto host = tv::firstNonBlankText(value, {"ip", "host", "address", "serverIp", "serverIP", "serverHost",
                                            "serverAddress", "connectIp", "connectIP", "connectHost", "gameServerIp",
                                            "gameServerHost"});
  // The key is used as the host only when no host field is set. A port inside it overrides the
  // port field, because endpointFrom prefers a parsed port over its fallback.
  if (!host && looksLikeEndpoint(key)) host = key.trimmed();
  const Endpoint endpoint = endpointFrom(host, tv::intOf(value, {"port", "serverPort", "gameServerPort"}));
  f.host = endpoint.host;
  f.port = endpoint.port;
  f.onlinePlayers = integerOrZero(value, {"serverOnlinePlayers", "onlinePlayers"});
  f.slotCount = integerOrZero(value, {"serverSlots", "slots"});
  f.instance = integerOrZero(value, {"instance"});
  f.requestId = text(value, {"requestId"}).value_or(QString());
  return LauncherGameServer(std::move(f));
}

std::optional<LauncherGameServer> CatalogJsonReader::serverFromConnectAnswer(const Json& answer) const {
  const Json& serverValue = tv::field(answer, "server");
  // A static empty object stands in for a missing or non-object "server", so lookups on it find
  // nothing.
  static const Json kNoObject = Json::object();
  const Json& server = serverValue.is_object() ? serverValue : kNoObject;

  auto host = tv::firstNonBlankText(answer, {"ip", "host", "address", "serverIp", "serverHost", "connectIp"});
  if (!host) host = tv::firstNonBlankText(server, {"ip", "host", "address", "serverIp", "serverHost", "connectIp"});
  const auto port = tv::intOf(firstPresentOf(answer, {"port", "serverPort"}, server, {"port", "serverPort"}));
  const Endpoint endpoint = endpointFrom(host, port);
  // Without a host from either object, there is no server to connect to.
  if (!endpoint.host) return std::nullopt;

  LauncherGameServer::Fields f;
  // The id defaults to "server" when neither object names one.
  f.id = tv::textOf(firstPresentOf(answer, {"serverId", "id"}, server, {"id", "serverId"}))
             .value_or(QStringLiteral("server"));
  f.host = endpoint.host;
  f.port = endpoint.port;
  f.onlinePlayers =
      tv::intOf(firstPresentOf(answer, {"online", "onlinePlayers"}, server, {"online", "onlinePlayers"})).value_or(0);
  f.slotCount = tv::intOf(firstPresentOf(answer, {"slots", "serverSlots"}, server, {"slots", "serverSlots"})).value_or(0);
  f.instance = tv::intOf(firstPresentOf(answer, {"instance"}, server, {"instance"})).value_or(0);
  // The answer may name the request "allocationId", but the server object is checked only for
  // "requestId".
  f.requestId =
      tv::textOf(firstPresentOf(answer, {"requestId", "allocationId"}, server, {"requestId"})).value_or(QString());
  return LauncherGameServer(std::move(f));
}

LauncherGameCatalog CatalogJsonReader::catalog(const Json& answer) const {
  LauncherGameCatalog::Fields f;
  f.games = games(tv::field(answer, "games"));
  f.newGames = games(tv::field(answer, "newGames"));
  // When "newGames" is empty or missing, the full game list serves as the new games.
  if (f.newGames.isEmpty()) f.newGames = f.games;
  f.favorites = games(tv::field(answer, "favorites"));
  f.categories = categories(tv::field(answer, "categories"));
  return LauncherGameCatalog(std::move(f));
}

std::optional<LauncherGameDetail> CatalogJsonReader::detail(const Json& answer) const {
  // The control-map address is resolved against the games base; the answer is absent when "game"
  // does not read as a game.
  auto found = game(tv::field(answer, "game"), absoluteUrl(tv::field(answer, "controlmap"), gamesBaseUri_));
  if (!found) return std::nullopt;
  return LauncherGameDetail(std::move(*found));
}

std::optional<LauncherAcceptedGameInvite> CatalogJsonReader::acceptedGameInvite(const Json& answer) {
  const auto gameId = text(answer, {"gameId"});
  const auto serverId = text(answer, {"serverId"});
  // Both the game id and the server id are required; the instance and the request id default to 0
  // and an empty text.
  if (!gameId || !serverId) return std::nullopt;
  return LauncherAcceptedGameInvite({.gameId = *gameId,
                                     .serverId = *serverId,
                                     .instance = integerOrZero(answer, {"instance"}),
                                     .requestId = text(answer, {"requestId"}).value_or(QString())});
}

CatalogJsonReader::Endpoint CatalogJsonReader::endpointFrom(const std::optional<QString>& text,
                                                            std::optional<qint64> fallbackPort) {
  const QString trimmed = text.value_or(QString()).trimmed();
  // Blank text gives no host and leaves the fallback port as it is.
  if (trimmed.isEmpty()) return {std::nullopt, fallbackPort};

  const QUrl parsed(QStringLiteral("server://") + trimmed, QUrl::StrictMode);
  if (parsed.isValid() && !parsed.host().isEmpty()) {
    const int port = parsed.port(-1);
    return {parsed.host(), port >= 0 ? std::optional<qint64>(port) : fallbackPort};
  }
  // When the strict parse fails, for example because the text contains a space, the text is split
  // at the last colon. The split is taken only when text stands on both sides of the colon and the
  // part after it is a decimal number.
  const qsizetype colon = trimmed.lastIndexOf(u':');
  if (colon > 0 && colon < trimmed.size() - 1) {
    if (const auto port = tv::parseDecimalInteger(QStringView(trimmed).mid(colon + 1))) {
      return {trimmed.left(colon), *port};
    }
  }
  // Anything else is taken whole as the host, with the fallback port.
  return {trimmed, fallbackPort};
}

}  // namespace tessora
