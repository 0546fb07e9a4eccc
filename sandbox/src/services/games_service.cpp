/*
 * Serves the game catalogue, game details, favourites, version lists and server connection from
 * the games, game_versions, game_servers, favorites and categories tables. GameDirectory reads
 * game rows and decides visibility: discoverable games are open to anyone signed in, others only
 * to moderators and accounts with a role on the game. GET refusals carry a numeric "error", POST
 * refusals a "code". Player counts add the livePlayers_ callback's count to the stored online
 * numbers. connect is a handshake: the first call records an allocation under the user and
 * requestId and answers "allocating", and a repeat after allocationDelayMs answers "game_ready"
 * with the address.
 */
#include "services/games_service.h"

#include "http/sandbox_log.h"
#include "store/seed.h"

#include <QDateTime>

#include <algorithm>

namespace tessora::sandbox {

namespace {

// The world types accepted for a version with no world yet; the allowedWorldTypes answer in
// connect lists the same two names.
const QStringList kWorldTypes = {QStringLiteral("default"), QStringLiteral("flat")};
// With the minimum below this bounds retryAfterMs: the default delay 1500 stays 1500, 5000 becomes
// 2000 and 100 becomes 250.
constexpr int kMaxRetryAfterMs = 2000;
constexpr int kMinRetryAfterMs = 250;

Response getSuccess(Json body) {
  Json out = Json::object();
  out["type"] = "success";
  for (auto it = body.begin(); it != body.end(); ++it) out[it.key()] = it.value();
  return Response::json(out);
}

// GET refusals carry "error" (0: the session is not valid, 1: no such game).
Response getError(int error) { return Response::json(Json{{"type", "error"}, {"error", error}}); }

// POST refusals carry "code", and "error" for the codes the launcher does not know.
Response postError(const char* code, Json error) {
  // error is 0 or 1 for codes matching the GET errors, or a message string for the others.
  return Response::json(Json{{"type", "error"}, {"code", code}, {"error", std::move(error)}});
}

// readGame reads these columns by position, so their order must match its indexes.
const QString kGameColumns = QStringLiteral(
    "id, name, small_description, full_description, translated_small, creator_id, published, is_private,"
    " categories, online_players, favorites_base, visits, size_mb, first_publish_ms, screenshot_count, hue,"
    " client_mode");

// translatedSmall and categories are stored as JSON text and parsed with an empty object or array
// as the fallback.
GameRecord readGame(const QSqlQuery& q) {
  GameRecord g;
  g.id = q.value(0).toString();
  g.name = q.value(1).toString();
  g.smallDescription = q.value(2).toString();
  g.fullDescription = q.value(3).toString();
  g.translatedSmall = parseJsonOr(q.value(4).toString(), Json::object());
  g.creatorId = q.value(5).toString();
  g.published = q.value(6).toBool();
  g.isPrivate = q.value(7).toBool();
  g.categories = parseJsonOr(q.value(8).toString(), Json::array());
  g.onlinePlayers = q.value(9).toInt();
  g.favoritesBase = q.value(10).toInt();
  g.visits = q.value(11).toInt();
  g.sizeMb = q.value(12).toInt();
  g.firstPublishMs = q.value(13).toLongLong();
  g.screenshotCount = q.value(14).toInt();
  g.hue = q.value(15).toInt();
  g.clientMode = q.value(16).toString();
  return g;
}

// Admins and accounts whose role is "Moderator" in any letter case; a null account is never a
// moderator.
bool isModerator(const Account* account) {
  return account && (account->isAdmin || account->role.compare(QLatin1String("Moderator"), Qt::CaseInsensitive) == 0);
}

}  // namespace

// Compares number by number with missing parts as 0: "1.10" is above "1.9", "1.2" equals "1.2.0",
// and a part that is not a number counts as 0.
int compareDottedVersions(const QString& a, const QString& b) {
  const QStringList left = a.split(QLatin1Char('.'));
  const QStringList right = b.split(QLatin1Char('.'));
  for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
    const int l = i < left.size() ? left[i].toInt() : 0;
    const int r = i < right.size() ? right[i].toInt() : 0;
    if (l != r) return l < r ? -1 : 1;
  }
  return 0;
}

// ---- GameDirectory ----

std::optional<GameRecord> GameDirectory::game(const QString& id) {
  // The id is trimmed, so " g1 " finds "g1".
  QSqlQuery q = db_.exec(QStringLiteral("SELECT ") + kGameColumns + QStringLiteral(" FROM games WHERE id = ?"), {id.trimmed()});
  if (!q.next()) return std::nullopt;
  return readGame(q);
}

QList<GameRecord> GameDirectory::all() {
  // Rows come back in the games table's position order, which the catalogue keeps.
  QSqlQuery q = db_.exec(QStringLiteral("SELECT ") + kGameColumns + QStringLiteral(" FROM games ORDER BY position"));
  QList<GameRecord> out;
  while (q.next()) out.append(readGame(q));
  return out;
}

// "owner" for the creator, else the game_members role, else an empty string meaning no access; a
// null account always gets an empty string.
QString GameDirectory::accessRole(const GameRecord& game, const Account* account) {
  if (!account) return {};
  if (game.creatorId == account->id) return QStringLiteral("owner");
  auto role = db_.scalar(QStringLiteral("SELECT role FROM game_members WHERE game_id = ? AND user_id = ?"), {game.id, account->id});
  return role ? role->toString() : QString();
}

bool GameDirectory::canView(const GameRecord& game, const Account* account) {
  // Visible when discoverable, to moderators, or to anyone with a role.
  return game.discoverable() || isModerator(account) || !accessRole(game, account).isEmpty();
}

bool GameDirectory::canSeeDevelopmentVersions(const GameRecord& game, const Account* account) {
  // Ignores discoverability: only moderators and accounts with a role see versions that are not in
  // production.
  return isModerator(account) || !accessRole(game, account).isEmpty();
}

// ---- GamesService ----

GamesService::GamesService(SandboxContext& context, LivePlayers livePlayers)
    : ctx_(context), games_(context.db), livePlayers_(std::move(livePlayers)) {}

std::optional<Response> GamesService::handle(const Request& request) {
  const QString& p = request.path;
  if (request.isGet() && p == QLatin1String("/games")) {
    const QString gameId = request.queryValue(QStringLiteral("gameId")).trimmed();
    // Chosen by the presence of gameId, not its value, so "?gameId=" goes to detail and fails the
    // lookup with error 1.
    return request.query.hasQueryItem(QStringLiteral("gameId")) ? detail(request, gameId) : catalogue(request);
  }
  if (request.isGet() && p == QLatin1String("/creator/games")) return creatorGames(request);
  if (request.isGet() && p == QLatin1String("/games/favorite")) return favorite(request);
  if (request.isPost() && p == QLatin1String("/games/favorite/interaction")) return toggleFavorite(request);
  if (request.isGet() && p == QLatin1String("/launcher/games/versions")) return versions(request);
  if (request.isGet() && p == QLatin1String("/creator/games/core-versions")) return coreVersions(request);
  if (request.isPost() && p == QLatin1String("/launcher/games/connect")) return connect(request);
  return std::nullopt;
}

// Expects the columns id, url, name, description, translated_name in that order.
Json GamesService::categoryJson(const QSqlQuery& row) {
  const QString id = row.value(0).toString();
  Json c = Json::object();
  c["id"] = toStd(id);
  c["url"] = toStd(row.value(1).toString());
  c["name"] = toStd(row.value(2).toString());
  c["description"] = toStd(row.value(3).toString());
  c["translatedName"] = parseJsonOr(row.value(4).toString(), Json::object());
  // The platform's website serves category icons as AVIF.
  c["imageUrl"] = toStd(ctx_.url(QStringLiteral("/site/assets/icons/gameCategories/") + id + QStringLiteral(".avif")));
  return c;
}

Json GamesService::versionJson(const QSqlQuery& row) {
  // id, version, description, status, status_name, created_ms, production_ms, core_version, is_production
  Json v = Json::object();
  v["id"] = toStd(row.value(0).toString());
  v["version"] = toStd(row.value(1).toString());
  v["description"] = toStd(row.value(2).toString());
  v["status"] = row.value(3).toInt();
  v["statusName"] = toStd(row.value(4).toString());
  v["date"] = row.value(5).toLongLong();
  // productionAt is left out when production_ms is NULL.
  if (!row.value(6).isNull()) v["productionAt"] = row.value(6).toLongLong();
  v["coreVersion"] = toStd(row.value(7).toString());
  v["isProduction"] = row.value(8).toBool();
  return v;
}

// The shown count is capped at the slots: 10 slots, 8 stored and 5 live give 10.
Json GamesService::serverJson(const QString& gameId, int slotCount, int onlineCount, int instance) {
  Json s = Json::object();
  s["ip"] = "127.0.0.1";
  s["port"] = ctx_.gamePort;
  s["onlinePlayers"] = std::min(slotCount, onlineCount + livePlayers_(gameId));
  s["slots"] = slotCount;
  s["instance"] = instance;
  return s;
}

// Runs several queries per game: the production version, the favourite count, each category, the
// creator and the servers.
Json GamesService::gameJson(const GameRecord& game, const Account* account) {
  Json g = Json::object();
  g["id"] = toStd(game.id);
  g["url"] = toStd(game.id);
  g["name"] = toStd(game.name);
  g["smallDescription"] = toStd(game.smallDescription);
  g["fullDescription"] = toStd(game.fullDescription);
  g["translatedSmallDescription"] = game.translatedSmall;
  QSqlQuery main = ctx_.db.exec(QStringLiteral("SELECT id, version, description, status, status_name, created_ms,"
                                               " production_ms, core_version, is_production FROM game_versions"
                                               " WHERE game_id = ? AND is_production = 1 ORDER BY production_ms DESC LIMIT 1"),
                                {game.id});
  // Without a production version the answer has neither mainGameVersion nor version.
  if (main.next()) {
    g["mainGameVersion"] = versionJson(main);
    g["version"] = toStd(main.value(1).toString());
  }
  if (game.firstPublishMs > 0) g["firstPublishDate"] = game.firstPublishMs;
  g["published"] = game.published;
  g["isPrivate"] = game.isPrivate;
  g["installedSizeMb"] = game.sizeMb;
  // Unlike serverJson, this total is not capped.
  g["onlinePlayers"] = game.onlinePlayers + livePlayers_(game.id);
  // COUNT(*) always yields a row, so the optional is dereferenced directly.
  const int favorites = ctx_.db.scalar(QStringLiteral("SELECT COUNT(*) FROM favorites WHERE game_id = ?"), {game.id})->toInt();
  g["favorites"] = game.favoritesBase + favorites;
  g["visits"] = game.visits;
  const QString media = QStringLiteral("/cdn/games/") + game.id;
  g["icon"] = Json{{"originalUrl", toStd(ctx_.url(media + QStringLiteral("/icon.png")))},
                   {"thumbnailUrl", toStd(ctx_.url(media + QStringLiteral("/icon-thumb.png")))}};

  Json categories = Json::array();
  // Category ids that are not strings are looked up by their JSON text, so 3 becomes "3"; ids with
  // no category row are skipped.
  for (const auto& id : game.categories) {
    QSqlQuery c = ctx_.db.exec(QStringLiteral("SELECT id, url, name, description, translated_name FROM categories WHERE id = ?"),
                               {fromStd(id.is_string() ? id.get<std::string>() : id.dump())});
    if (c.next()) categories.push_back(categoryJson(c));
  }
  g["categories"] = categories;

  Json screens = Json::array();
  // Screenshots are numbered from 1 to screenshotCount; a game never published dates them at the
  // current time.
  for (int n = 1; n <= game.screenshotCount; ++n) {
    screens.push_back(Json{{"originalUrl", toStd(ctx_.url(media + QStringLiteral("/screens/%1.png").arg(n)))},
                           {"thumbnailUrl", toStd(ctx_.url(media + QStringLiteral("/screens/%1-thumb.png").arg(n)))},
                           {"uploadedDate", game.firstPublishMs > 0 ? game.firstPublishMs : QDateTime::currentMSecsSinceEpoch()}});
  }
  g["screens"] = screens;

  g["creator"] = toStd(game.creatorId);
  // creatorInfo is left out when no account has the creator's id.
  if (auto creator = ctx_.accounts.byId(game.creatorId)) {
    g["creatorInfo"] = Json{{"id", toStd(creator->id)},
                            {"login", toStd(creator->login)},
                            {"realName", toStd(creator->realName)},
                            {"avatar", toStd(ctx_.url(QStringLiteral("/cdn/avatars/") + creator->id + QStringLiteral(".png")))}};
  }
  Json servers = Json::object();
  QSqlQuery s = ctx_.db.exec(QStringLiteral("SELECT server_id, slots, online, position FROM game_servers WHERE game_id = ? ORDER BY position"),
                             {game.id});
  while (s.next()) servers[toStd(s.value(0).toString())] = serverJson(game.id, s.value(1).toInt(), s.value(2).toInt(), s.value(3).toInt());
  g["servers"] = servers;
  g["accessRole"] = toStd(games_.accessRole(game, account));
  return g;
}

// games holds all discoverable games in position order, newGames the six with the latest
// firstPublishMs, favourites the user's games newest first.
Response GamesService::catalogue(const Request& request) {
  const auto account = ctx_.accounts.authenticateRequest(request);
  if (!account) return getError(0);
  Json games = Json::array();
  QList<GameRecord> discoverable;
  for (const auto& game : games_.all()) {
    if (!game.discoverable()) continue;
    discoverable.append(game);
    games.push_back(gameJson(game, &*account));
  }
  // stable_sort keeps position order among games with equal publish times.
  std::stable_sort(discoverable.begin(), discoverable.end(),
                   [](const GameRecord& a, const GameRecord& b) { return a.firstPublishMs > b.firstPublishMs; });
  Json newGames = Json::array();
  // Games in newGames are built again by gameJson, with their queries run a second time.
  for (qsizetype i = 0; i < std::min<qsizetype>(6, discoverable.size()); ++i) newGames.push_back(gameJson(discoverable[i], &*account));

  Json favorites = Json::array();
  QSqlQuery fav = ctx_.db.exec(QStringLiteral("SELECT game_id FROM favorites WHERE user_id = ? ORDER BY added_at DESC"), {account->id});
  while (fav.next()) {
    auto game = games_.game(fav.value(0).toString());
    // Favourites whose game is gone or no longer visible are left out of the answer while their
    // rows stay.
    if (game && games_.canView(*game, &*account)) favorites.push_back(gameJson(*game, &*account));
  }
  Json categories = Json::array();
  QSqlQuery c = ctx_.db.exec(QStringLiteral("SELECT id, url, name, description, translated_name FROM categories ORDER BY position"));
  while (c.next()) categories.push_back(categoryJson(c));

  return getSuccess(Json{{"games", games}, {"newGames", newGames}, {"favorites", favorites}, {"categories", categories}});
}

Response GamesService::detail(const Request& request, const QString& gameId) {
  const auto account = ctx_.accounts.authenticateRequest(request);
  if (!account) return getError(0);
  const auto game = games_.game(gameId);
  // An unknown game and one the user may not view both give error 1.
  if (!game || !games_.canView(*game, &*account)) return getError(1);
  return getSuccess(Json{{"game", gameJson(*game, &*account)},
                         {"controlmap", toStd(ctx_.url(QStringLiteral("/site/controlmap/default.joy.json")))}});
}

Response GamesService::creatorGames(const Request& request) {
  const auto account = ctx_.accounts.authenticateRequest(request);
  if (!account) return getError(0);
  Json games = Json::array();
  for (const auto& game : games_.all()) {
    // Lists every game the account has any role on, published or not.
    if (!games_.accessRole(game, &*account).isEmpty()) games.push_back(gameJson(game, &*account));
  }
  return getSuccess(Json{{"games", games}});
}

Response GamesService::favorite(const Request& request) {
  const auto account = ctx_.accounts.authenticateRequest(request);
  if (!account) return getError(0);
  const auto game = games_.game(request.queryValue(QStringLiteral("gameId")));
  if (!game || !games_.canView(*game, &*account)) return getError(1);
  const bool isFavorite = ctx_.db.scalar(QStringLiteral("SELECT 1 FROM favorites WHERE user_id = ? AND game_id = ?"),
                                         {account->id, game->id})
                              .has_value();
  return getSuccess(Json{{"isFavorite", isFavorite}});
}

Response GamesService::toggleFavorite(const Request& request) {
  const auto account = ctx_.accounts.authenticateRequest(request);
  if (!account) return postError("UNAUTHORIZED", 0);
  // A missing or non-object body becomes an empty object, so gameId is empty and the answer is
  // GAME_NOT_FOUND.
  const Json body = request.jsonObject().value_or(Json::object());
  const auto game = games_.game(jsonText(body, "gameId"));
  if (!game || !games_.canView(*game, &*account)) return postError("GAME_NOT_FOUND", 1);
  const QVariantList key = {account->id, game->id};
  // Toggles: an existing favourite is deleted, otherwise one is inserted with added_at, which
  // orders the catalogue's favourites.
  if (ctx_.db.scalar(QStringLiteral("SELECT 1 FROM favorites WHERE user_id = ? AND game_id = ?"), key)) {
    ctx_.db.exec(QStringLiteral("DELETE FROM favorites WHERE user_id = ? AND game_id = ?"), key);
  } else {
    ctx_.db.exec(QStringLiteral("INSERT INTO favorites (user_id, game_id, added_at) VALUES (?, ?, ?)"),
                 {account->id, game->id, QDateTime::currentMSecsSinceEpoch()});
  }
  return Response::json(Json{{"type", "success"}});
}

Response GamesService::versions(const Request& request) {
  const auto account = ctx_.accounts.authenticateRequest(request);
  if (!account) return getError(0);
  const auto game = games_.game(request.queryValue(QStringLiteral("gameId")));
  if (!game || !games_.canView(*game, &*account)) return getError(1);
  // Members and moderators get every version, newest created first; others only production
  // versions.
  const bool all = games_.canSeeDevelopmentVersions(*game, &*account);
  QSqlQuery q = ctx_.db.exec(QStringLiteral("SELECT id, version, description, status, status_name, created_ms, production_ms,"
                                            " core_version, is_production FROM game_versions WHERE game_id = ?"
                                            " ORDER BY created_ms DESC"),
                             {game->id});
  Json list = Json::array();
  while (q.next()) {
    if (all || q.value(8).toBool()) list.push_back(versionJson(q));
  }
  return getSuccess(Json{{"versions", list}});
}

Response GamesService::coreVersions(const Request& request) {
  if (!ctx_.accounts.authenticateRequest(request)) return getError(0);
  // The versions list is fixed; only latest and oldestSupported come from the constants.
  return getSuccess(Json{{"latest", kLatestCoreVersion},
                         {"oldestSupported", kOldestSupportedCoreVersion},
                         {"versions", Json::array({"1.0.0", "1.1.0", "1.2.0", "1.3.0", "1.4.0"})}});
}

// Checks run in the order body, account, game, version, core, free server and world type before
// any allocation is made.
Response GamesService::connect(const Request& request) {
  const auto body = request.jsonObject();
  if (!body) return postError("BAD_REQUEST", "The request body is not a JSON object.");
  const auto account = ctx_.accounts.authenticate(jsonText(*body, "userId"), jsonText(*body, "accessToken"));
  if (!account) return postError("UNAUTHORIZED", 0);
  const auto game = games_.game(jsonText(*body, "gameId"));
  if (!game || !games_.canView(*game, &*account)) return postError("GAME_NOT_FOUND", 1);

  // The version: the one asked for (development versions only for members), else the production one.
  const QString versionId = jsonText(*body, "gameVersionId").trimmed();
  // An empty gameVersionId picks the latest production version; otherwise the exact id, but only
  // within this game.
  QSqlQuery version = versionId.isEmpty()
      ? ctx_.db.exec(QStringLiteral("SELECT id, core_version, world_type, is_production FROM game_versions"
                                    " WHERE game_id = ? AND is_production = 1 ORDER BY production_ms DESC LIMIT 1"),
                     {game->id})
      : ctx_.db.exec(QStringLiteral("SELECT id, core_version, world_type, is_production FROM game_versions"
                                    " WHERE game_id = ? AND id = ?"),
                     {game->id, versionId});
  if (!version.next()) {
    return postError("VERSION_NOT_FOUND", versionId.isEmpty() ? "The game has no production version yet."
                                                              : "This game version does not exist.");
  }
  // A development version is refused to non-members with the same answer as a version that does
  // not exist.
  if (!version.value(3).toBool() && !games_.canSeeDevelopmentVersions(*game, &*account)) {
    return postError("VERSION_NOT_FOUND", "This game version does not exist.");
  }
  const QString resolvedVersion = version.value(0).toString();
  // Compared dotted: a core "1.1" against an oldest supported "1.2.0" gives -1 and is refused.
  if (compareDottedVersions(version.value(1).toString(), QString::fromLatin1(kOldestSupportedCoreVersion)) < 0) {
    return postError("GAME_CORE_VERSION_UNSUPPORTED", "The game core of this version is no longer supported.");
  }

  QSqlQuery servers = ctx_.db.exec(QStringLiteral("SELECT server_id, slots, online, position FROM game_servers"
                                                  " WHERE game_id = ? ORDER BY position"),
                                   {game->id});
  struct Free {
    QString id;
    int slotCount, onlineCount, instance;
  };
  QList<Free> free;
  while (servers.next()) {
    const int slotCount = servers.value(1).toInt();
    // The whole game's live players are added to every server's stored count; a server is free
    // only while that sum is below its slots.
    const int onlineCount = servers.value(2).toInt() + livePlayers_(game->id);
    if (onlineCount < slotCount) free.append({servers.value(0).toString(), slotCount, onlineCount, servers.value(3).toInt()});
  }
  // All servers full stops here, before the world type is asked for.
  if (free.isEmpty()) return postError("NO_FREE_SERVER", "Every server of this game is full.");

  QString requestId = jsonText(*body, "requestId").trimmed();
  // Without a requestId a new id is made from the current time in base 36, so each such call
  // starts a new allocation.
  if (requestId.isEmpty()) requestId = QStringLiteral("sandbox-") + QString::number(QDateTime::currentMSecsSinceEpoch(), 36);
  const QString worldType = jsonText(*body, "worldType").trimmed().toLower();
  const bool worldPrepared = !version.value(2).isNull();
  // For a version with no world yet, a call without worldType gets success with
  // "world_type_required" and makes no allocation.
  if (!worldPrepared && worldType.isEmpty()) {
    Json out = Json::object();
    out["type"] = "success";
    out["status"] = "world_type_required";
    out["requiresWorldType"] = true;
    out["allowedWorldTypes"] = Json::array({"default", "flat"});
    out["requestId"] = toStd(requestId);
    return Response::json(out);
  }
  if (!worldPrepared && !kWorldTypes.contains(worldType)) {
    return postError("WORLD_TYPE_UNSUPPORTED", toStd(QStringLiteral("Unknown world type: ") + worldType));
  }

  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const QString key = account->id + QLatin1Char('|') + requestId;
  auto it = allocations_.find(key);
  // A new allocation is made when none exists under this user and requestId, or when the same
  // requestId now names another game or version; it replaces the earlier entry.
  if (it == allocations_.end() || it->gameId != game->id || it->versionId != resolvedVersion) {
    const QString wanted = jsonText(*body, "serverId").trimmed();
    // Picks the server with the lowest share of used slots: 3 of 10 (0.3) beats 6 of 12 (0.5).
    auto chosen = std::min_element(free.begin(), free.end(), [](const Free& a, const Free& b) {
      return double(a.onlineCount) / a.slotCount < double(b.onlineCount) / b.slotCount;
    });
    // A serverId naming a free server overrides that choice; a full or unknown one is ignored.
    for (auto f = free.begin(); f != free.end(); ++f) {
      if (f->id == wanted) chosen = f;
    }
    // The allocation becomes ready allocationDelayMs after this first call.
    Allocation fresh{requestId, game->id, resolvedVersion, chosen->id, chosen->instance, now + ctx_.allocationDelayMs};
    it = allocations_.insert(key, fresh);
    logLine(QStringLiteral("allocating server ") + fresh.serverId + QStringLiteral(" of ") + game->id +
            QStringLiteral(" for user ") + account->id);
    Json out = Json::object();
    out["type"] = "success";
    out["status"] = "allocating";
    out["connectable"] = false;
    out["requestId"] = toStd(requestId);
    out["serverId"] = toStd(fresh.serverId);
    out["instance"] = fresh.instance;
    out["retryAfterMs"] = std::clamp<qint64>(ctx_.allocationDelayMs, kMinRetryAfterMs, kMaxRetryAfterMs);
    return Response::json(out);
  }
  // Still waiting: the hint is the time left, clamped, so 400 ms left gives 400 and 100 ms gives
  // 250.
  if (now < it->readyAt) {
    Json out = Json::object();
    out["type"] = "success";
    out["status"] = "allocating";
    out["connectable"] = false;
    out["requestId"] = toStd(requestId);
    out["serverId"] = toStd(it->serverId);
    out["instance"] = it->instance;
    out["retryAfterMs"] = std::clamp<qint64>(it->readyAt - now, kMinRetryAfterMs, kMaxRetryAfterMs);
    return Response::json(out);
  }
  // The world type is stored only when the allocation is ready and the version had none; later
  // calls find it prepared and ignore worldType.
  if (!worldPrepared) {
    ctx_.db.exec(QStringLiteral("UPDATE game_versions SET world_type = ? WHERE id = ?"), {worldType, resolvedVersion});
    logLine(QStringLiteral("world prepared for ") + resolvedVersion + QStringLiteral(": ") + worldType);
  }
  // Reads the chosen server again so the answer has current slot and online numbers.
  QSqlQuery server = ctx_.db.exec(QStringLiteral("SELECT slots, online FROM game_servers WHERE game_id = ? AND server_id = ?"),
                                  {game->id, it->serverId});
  server.next();
  Json out = Json::object();
  out["type"] = "success";
  out["status"] = "game_ready";
  out["connectable"] = true;
  out["requestId"] = toStd(requestId);
  out["serverId"] = toStd(it->serverId);
  out["ip"] = "127.0.0.1";
  out["port"] = ctx_.gamePort;
  // Unlike serverJson, the online count here is not capped at the slots.
  out["online"] = server.value(1).toInt() + livePlayers_(game->id);
  out["slots"] = server.value(0).toInt();
  out["instance"] = it->instance;
  return Response::json(out);
}

}  // namespace tessora::sandbox
