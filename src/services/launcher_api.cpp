/*
 * Implements LauncherApi as free coroutines, each handed a shared pointer to one immutable Shared
 * bundle: config, clock, transport, JSON reader and demo catalogue. The public methods only
 * forward their arguments and that pointer. GETs and POSTs pass through getJson and postJson,
 * which build the URL and demand a JSON-object answer. They also turn an answer whose "type" is
 * not "success" into a LauncherApiException, mapping POST refusals by their "code". Connecting
 * builds a ConnectRequest once and then posts it repeatedly. Each unready answer's serverId,
 * instance and request id are carried into the next post, until a server with a host is ready, a
 * world type is demanded or the deadline passes.
 */
#include "services/launcher_api.h"

#include "models/catalog_json.h"
#include "services/http_transport.h"
#include "services/json_answer.h"
#include "utils/json_values.h"
#include "services/launcher_demo_catalog.h"
#include "services/service_endpoints.h"

#include "tessora/build_config.h"

#include <algorithm>
#include <utility>

namespace tessora {

// Built once in the constructor and then held only as const, so operations running at the same
// time share it read-only. The clock is a plain pointer to the caller's clock.
struct LauncherApi::Shared {
  Config config;
  Clock* clock;
  http::Transport transport;
  CatalogJsonReader reader;
  LauncherDemoCatalog demo;
};

namespace {

namespace tv = tolerant;
using Json = nlohmann::ordered_json;
using SharedPtr = std::shared_ptr<const LauncherApi::Shared>;

// Fallback messages, used when the answer gives no text of its own or when a game id yields no
// detail.
const QString kRejected = QStringLiteral("Games service rejected the request.");
const QString kNoGameDetails = QStringLiteral("Games service returned no game details.");

http::TimeLimits requestLimits() { return http::TimeLimits::uniform(LauncherApi::kRequestTimeout); }

// gameId, userId, accessToken: in this order, each only when there is one.
http::QueryItems queryOf(const std::optional<QString>& gameId, const std::optional<LauncherUser>& user) {
  http::QueryItems items;
  if (gameId) items.append({QStringLiteral("gameId"), *gameId});
  if (user) {
    items.append({QStringLiteral("userId"), user->userId()});
    items.append({QStringLiteral("accessToken"), user->accessToken()});
  }
  return items;
}

Json credentialsBody(const LauncherUser& user) {
  return Json{{"userId", user.userId().toStdString()}, {"accessToken", user.accessToken().toStdString()}};
}

// Transport, status, UTF-8 text and JSON object: what both methods require of an answer.
const http::AnswerErrorMapper& answerError() {
  // The mapper is a function-local static, built once on first use and then shared by every
  // request.
  static const http::AnswerErrorMapper mapper = http::answerErrorsOf<LauncherApiException>(QStringLiteral("Games service"));
  return mapper;
}

// An answer that names a "type" is a success only when that type is exactly "success".
bool isRejection(const Json& answer) {
  // When the "type" field yields no text, the answer passes. The comparison is exact, so "Success"
  // counts as a rejection.
  const auto type = tv::textOf(tv::field(answer, "type"));
  return type && *type != u"success";
}

// A GET refusal carries the answer's "error" text, or the generic message when there is none.
LauncherApiException getRejection(const Json& answer) {
  return LauncherApiException(tv::textOf(tv::field(answer, "error")).value_or(kRejected), LauncherApiError::rejected);
}

// A refused POST is explained by its "code"; codes the callers localize come out in upper case.
LauncherApiException postRejection(const Json& answer) {
  const QString code = tv::textOf(tv::field(answer, "code")).value_or(QString());
  const auto coded = [](const char* word, LauncherApiError error) {
    return LauncherApiException(QString::fromLatin1(word), error);
  };
  // The exception's message is the code word itself. Some pairs of service codes share one word,
  // for example FORBIDDEN and MODERATION_ACCESS_DENIED.
  if (code == u"NO_FREE_SERVER") return coded("ALL_GAME_SERVERS_BUSY", LauncherApiError::allGameServersBusy);
  if (code == u"GAME_CORE_VERSION_UNSUPPORTED" || code == u"CORE_VERSION_UNSUPPORTED") {
    return coded("GAME_CORE_VERSION_UNSUPPORTED", LauncherApiError::gameCoreVersionUnsupported);
  }
  if (code == u"SERVER_CRASHED") return coded("GAME_SERVER_CRASHED", LauncherApiError::gameServerCrashed);
  if (code == u"MODERATION_ACCESS_DENIED" || code == u"FORBIDDEN") {
    return coded("MODERATION_ACCESS_DENIED", LauncherApiError::moderationAccessDenied);
  }
  if (code == u"REVIEW_NOT_FOUND") {
    return coded("MODERATION_REVIEW_UNAVAILABLE", LauncherApiError::moderationReviewUnavailable);
  }
  if (code == u"SUBMISSION_SNAPSHOT_UNAVAILABLE") {
    return coded("MODERATION_SNAPSHOT_UNAVAILABLE", LauncherApiError::moderationSnapshotUnavailable);
  }

  // Reached only when no known code matched. An integer error of 0 or 1 gets a fixed message; any
  // other error value falls back to its text or the generic rejection.
  const Json& error = tv::field(answer, "error");
  if (const auto number = tv::strictIntOf(error)) {
    if (*number == 0) return LauncherApiException(QStringLiteral("Auth problem, relogin please."), LauncherApiError::authProblem);
    if (*number == 1) return LauncherApiException(QStringLiteral("Can not find this game."), LauncherApiError::gameNotFound);
  }
  return LauncherApiException(tv::textOf(error).value_or(kRejected), LauncherApiError::rejected);
}

QCoro::Task<Json> getJson(SharedPtr d, QString path, http::QueryItems query) {
  const QUrl url = http::withQuery(http::joinPath(d->config.baseUri, path), query);
  Json answer = co_await http::jsonObjectAnswer(d->transport.get(url, requestLimits()), answerError());
  if (isRejection(answer)) throw getRejection(answer);
  co_return answer;
}

QCoro::Task<Json> postJson(SharedPtr d, QString path, Json body) {
  const QUrl url = http::joinPath(d->config.baseUri, path);
  Json answer = co_await http::jsonObjectAnswer(d->transport.postJson(url, std::move(body), requestLimits()), answerError());
  if (isRejection(answer)) throw postRejection(answer);
  co_return answer;
}

QCoro::Task<LauncherGameCatalog> catalogRun(SharedPtr d, std::optional<LauncherUser> user, bool demoOnFailure) {
  try {
    // Any std::exception from the request or from reading the answer ends up in the handler. There
    // it is rethrown or swapped for the demo catalogue.
    const Json answer = co_await getJson(d, QStringLiteral("/games"), queryOf(std::nullopt, user));
    co_return d->reader.catalog(answer);
  } catch (const std::exception&) {
    if (!demoOnFailure) throw;
  }
  co_return d->demo.catalog();
}

QCoro::Task<LauncherGameDetail> detailRun(SharedPtr d, QString gameId, std::optional<LauncherUser> user) {
  // This check sits outside the try, so a blank id fails without reaching the demo fallback.
  if (gameId.isEmpty()) throw LauncherApiException(kNoGameDetails, LauncherApiError::noGameDetails);
  try {
    const Json answer = co_await getJson(d, QStringLiteral("/games"), queryOf(gameId, user));
    auto detail = d->reader.detail(answer);
    // An answer without a readable detail is treated as a failure too, so a demo game's id still
    // falls back.
    if (!detail) throw LauncherApiException(kNoGameDetails, LauncherApiError::noGameDetails);
    co_return std::move(*detail);
  } catch (const std::exception&) {
    // Only a demo game may stand in for itself; any other game must not turn into a demo one.
    if (!LauncherDemoCatalog::isDemoGameId(gameId)) throw;
  }
  co_return *d->demo.detail(gameId);
}

QCoro::Task<QList<LauncherGame>> creatorGamesRun(SharedPtr d, LauncherUser user) {
  try {
    const Json answer = co_await getJson(d, QStringLiteral("/creator/games"), queryOf(std::nullopt, user));
    // Every failure, including a malformed "games" field reaching the reader, ends in an empty
    // list.
    co_return d->reader.games(tv::field(answer, "games"));
  } catch (const std::exception&) {
  }
  co_return QList<LauncherGame>();
}

QCoro::Task<bool> favoriteRun(SharedPtr d, QString gameId, LauncherUser user) {
  const Json answer = co_await getJson(d, QStringLiteral("/games/favorite"), queryOf(gameId, user));
  // A missing or unreadable "isFavorite" reads as false.
  co_return tv::untrimmedBoolOf(tv::field(answer, "isFavorite")).value_or(false);
}

QCoro::Task<bool> toggleFavoriteRun(SharedPtr d, QString gameId, LauncherUser user) {
  Json body = credentialsBody(user);
  body["gameId"] = gameId.toStdString();
  // The POST answer is checked only for rejection. The returned state comes from a second request,
  // a GET.
  co_await postJson(d, QStringLiteral("/games/favorite/interaction"), std::move(body));
  co_return co_await favoriteRun(d, std::move(gameId), std::move(user));
}

QCoro::Task<QList<LauncherGameVersion>> versionsRun(SharedPtr d, QString gameId, LauncherUser user) {
  const Json answer = co_await getJson(d, QStringLiteral("/launcher/games/versions"), queryOf(gameId, user));
  co_return d->reader.versions(tv::field(answer, "versions"));
}

QCoro::Task<std::optional<QString>> latestCoreVersionRun(SharedPtr d, LauncherUser user) {
  const Json answer = co_await getJson(d, QStringLiteral("/creator/games/core-versions"), queryOf(std::nullopt, user));
  co_return tv::textOf(tv::field(answer, "latest"));
}

QCoro::Task<QList<DownloadTask>> downloadsRun(SharedPtr d) {
  // The wait uses the shared Clock rather than a timer, so its length follows whichever clock was
  // injected.
  co_await d->clock->sleep(std::chrono::milliseconds(160));
  co_return QList<DownloadTask>();
}

QCoro::Task<LauncherSettings> saveSettingsRun(SharedPtr d, LauncherSettings settings) {
  co_await d->clock->sleep(std::chrono::milliseconds(180));
  co_return settings;
}

QCoro::Task<LauncherAcceptedGameInvite> acceptInviteRun(SharedPtr d, QString inviteId, LauncherUser user) {
  Json body = credentialsBody(user);
  body["inviteId"] = inviteId.toStdString();
  const Json answer = co_await postJson(d, QStringLiteral("/launcher/game-invites/accept"), std::move(body));
  // A null result means the answer lacked a usable invite; it is reported as an invalid response,
  // not as a rejection.
  auto invite = CatalogJsonReader::acceptedGameInvite(answer);
  if (!invite) {
    throw LauncherApiException(QStringLiteral("Invalid game invite response."), LauncherApiError::invalidGameInvite);
  }
  co_return std::move(*invite);
}

// --- Connect -------------------------------------------------------------------------------------

// What one connect sends; the allocation the service hands out is carried from poll to poll.
struct ConnectRequest {
  QString path;
  QString userId;
  QString accessToken;
  QString gameId;
  QString requestId;
  std::optional<QString> serverId;
  // Once the service sends an instance, its raw JSON is echoed back unchanged on later polls.
  std::optional<Json> instance;  // as the service gave it once it answered with one
  std::optional<int> gameType;   // ordinary play only
  std::optional<QString> worldType;
  std::optional<QString> gameVersionId;

  // Optional members are added only when set. For example, a first poll with no serverId or
  // instance sends just the four strings plus any world type, version or game type.
  Json body() const {
    Json body{{"userId", userId.toStdString()},
              {"accessToken", accessToken.toStdString()},
              {"gameId", gameId.toStdString()},
              {"requestId", requestId.toStdString()}};
    if (serverId) body["serverId"] = serverId->toStdString();
    if (instance) body["instance"] = *instance;
    if (gameType) body["gameType"] = *gameType;
    if (worldType) body["worldType"] = worldType->toStdString();
    if (gameVersionId) body["gameVersionId"] = gameVersionId->toStdString();
    return body;
  }
};

std::optional<QString> nonBlankTrimmed(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QString trimmed = text->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

ConnectRequest connectRequest(const Clock& clock, QString path, const LauncherGame& game, const LauncherUser& user,
                              const std::optional<QString>& requestId,
                              const std::optional<LauncherGameVersion>& version,
                              const std::optional<QString>& worldType) {
  ConnectRequest request;
  request.path = std::move(path);
  request.userId = user.userId();
  request.accessToken = user.accessToken();
  request.gameId = game.id();
  // A missing or blank id gets a generated one. value_or evaluates its argument, so the generated
  // id is computed even when a request id is given.
  request.requestId = nonBlankTrimmed(requestId).value_or(
      LauncherApi::newConnectRequestId(clock.now(), user.userId(), game.id()));
  request.worldType = nonBlankTrimmed(worldType);
  if (version) {
    request.gameVersionId = nonBlankTrimmed(version->id());
    // A version whose id is blank fails here, before any request is sent.
    if (!request.gameVersionId) throw LauncherApiException(QStringLiteral("Game version id is missing."), LauncherApiError::versionIdMissing);
  }
  return request;
}

std::chrono::milliseconds retryDelayOf(const Json& answer) {
  // For example, an absent value gives 1500 ms, 100 gives 250 ms and 10000 gives 5000 ms.
  const qint64 requested = tv::intOf(tv::field(answer, "retryAfterMs")).value_or(LauncherApi::kDefaultRetryAfter.count());
  return std::chrono::milliseconds(
      std::clamp<qint64>(requested, LauncherApi::kMinRetryAfter.count(), LauncherApi::kMaxRetryAfter.count()));
}

QCoro::Task<LauncherGameServer> connectRun(SharedPtr d, ConnectRequest request) {
  // The deadline is fixed once and checked only after an unready answer. A post can therefore
  // start after it: a check at 119 s passes, a 5 s sleep follows, and the post at 124 s runs
  // before the timeout is thrown.
  const Clock::TimePoint deadline = d->clock->now() + LauncherApi::kConnectWaitLimit;
  for (;;) {
    const Json answer = co_await postJson(d, request.path, request.body());
    const QString status = tv::textOf(tv::field(answer, "status")).value_or(QString()).toLower();

    // The exception carries the service's request id, or this request's id, so a caller can retry
    // the same request with a chosen world type.
    if (tv::untrimmedBoolOf(tv::field(answer, "requiresWorldType")) == true || status == u"world_type_required") {
      QStringList worldTypes;
      for (const Json& value : tv::collectionOf(tv::field(answer, "allowedWorldTypes"))) {
        if (auto worldType = tv::textOf(value)) worldTypes.append(*worldType);
      }
      throw LauncherWorldTypeRequiredException(tv::textOf(tv::field(answer, "requestId")).value_or(request.requestId),
                                               worldTypes);
    }

    const auto server = d->reader.serverFromConnectAnswer(answer);
    // A server without a non-blank host is never returned, whatever the status says.
    if (server && server->host() && !server->host()->trimmed().isEmpty()) {
      const bool ready = tv::untrimmedBoolOf(tv::field(answer, "connectable")) == true || status == u"game_ready" ||
                         status == u"busy";
      // The status has been lower-cased, so "GAME_READY" counts. An answer that states neither
      // "connectable" nor a status is taken as ready once it names a host.
      const bool saysNothing = !answer.contains("connectable") && status.isEmpty();
      if (ready || saysNothing) co_return *server;
    }

    if (d->clock->now() >= deadline) {
      throw LauncherApiException(QStringLiteral("Timed out while the game server was loading the map."),
                                 LauncherApiError::connectTimedOut);
    }

    // Fields the answer leaves out keep their earlier values for the next post.
    if (auto serverId = tv::textOf(tv::field(answer, "serverId"))) request.serverId = *serverId;
    if (const Json& instance = tv::field(answer, "instance"); !instance.is_null()) request.instance = instance;
    // "requestId" is preferred over "allocationId" when both are present.
    if (auto requestId = tv::textOf(tv::firstPresent(answer, {"requestId", "allocationId"}))) {
      request.requestId = *requestId;
    }
    co_await d->clock->sleep(retryDelayOf(answer));
  }
}

QCoro::Task<LauncherGameServer> connectGameRun(SharedPtr d, LauncherGame game, LauncherUser user,
                                               LauncherApi::ConnectOptions options) {
  ConnectRequest request = connectRequest(*d->clock, QStringLiteral("/launcher/games/connect"), game, user,
                                          options.requestId, options.version, options.worldType);
  request.serverId = nonBlankTrimmed(options.serverId);
  // A negative instance is not sent at all.
  if (options.instance && *options.instance >= 0) request.instance = Json(*options.instance);
  // A chosen version sends gameType 0 and no version sends 10. Moderation connects send no
  // gameType.
  request.gameType = options.version ? 0 : 10;
  co_return co_await connectRun(std::move(d), std::move(request));
}

QCoro::Task<LauncherGameServer> moderationConnectRun(SharedPtr d, LauncherGame game, LauncherUser user,
                                                     LauncherApi::ModerationConnectOptions options) {
  ConnectRequest request = connectRequest(*d->clock, QStringLiteral("/launcher/moderation/connect"), game, user,
                                          options.requestId, options.version, options.worldType);
  co_return co_await connectRun(std::move(d), std::move(request));
}

// A stable 32-bit FNV-1a hash of the user id and the game id (separated by a zero byte).
quint32 userGameHash(const QString& userId, const QString& gameId) {
  // These are the standard 32-bit FNV-1a offset basis and prime.
  quint32 hash = 2166136261u;
  const auto mix = [&hash](const QByteArray& bytes) {
    for (const char byte : bytes) {
      hash ^= static_cast<quint8>(byte);
      hash *= 16777619u;
    }
  };
  mix(userId.toUtf8());
  // The zero byte keeps ("ab", "c") and ("a", "bc") from hashing the same bytes.
  mix(QByteArray(1, '\0'));
  mix(gameId.toUtf8());
  return hash;
}

}  // namespace

LauncherApi::Config LauncherApi::Config::forBuild() {
  const ServiceEndpoints& endpoints = ServiceEndpoints::current();
  return {.baseUri = endpoints.gamesBaseUri,
          .categoryAssetsBaseUri = endpoints.categoryAssetsBaseUri,
          .websiteBaseUri = endpoints.websiteBaseUri,
          .demoImagesBaseUri = QUrl(QString::fromUtf8(build::kGamesImagesBaseUrl))};
}

LauncherApi::LauncherApi(Config config, Clock& clock, QNetworkAccessManager* network) {
  CatalogJsonReader reader(config.baseUri, config.categoryAssetsBaseUri);
  LauncherDemoCatalog demo({.categoryAssetsBaseUri = config.categoryAssetsBaseUri,
                            .websiteBaseUri = config.websiteBaseUri,
                            .imagesBaseUri = config.demoImagesBaseUri});
  // The reader and demo catalogue are moved into one const Shared. Each operation copies the
  // shared pointer, so this object can go away while they run.
  d_ = std::make_shared<const Shared>(
      Shared{std::move(config), &clock, http::Transport(network), std::move(reader), std::move(demo)});
}

LauncherApi::~LauncherApi() = default;

const QUrl& LauncherApi::baseUri() const { return d_->config.baseUri; }

const QUrl& LauncherApi::categoryAssetsBaseUri() const { return d_->config.categoryAssetsBaseUri; }

QCoro::Task<LauncherGameCatalog> LauncherApi::fetchGameCatalog(std::optional<LauncherUser> user) const {
  return catalogRun(d_, std::move(user), true);
}

QCoro::Task<LauncherGameCatalog> LauncherApi::fetchServiceGameCatalog(std::optional<LauncherUser> user) const {
  return catalogRun(d_, std::move(user), false);
}

QCoro::Task<LauncherGameDetail> LauncherApi::fetchGameDetail(QString gameId, std::optional<LauncherUser> user) const {
  // The id is trimmed here, so " g1 " and "g1" ask for the same game.
  return detailRun(d_, gameId.trimmed(), std::move(user));
}

QCoro::Task<QList<LauncherGame>> LauncherApi::fetchCreatorGames(LauncherUser user) const {
  return creatorGamesRun(d_, std::move(user));
}

QCoro::Task<bool> LauncherApi::fetchFavorite(QString gameId, LauncherUser user) const {
  return favoriteRun(d_, std::move(gameId), std::move(user));
}

QCoro::Task<bool> LauncherApi::toggleFavorite(QString gameId, LauncherUser user) const {
  return toggleFavoriteRun(d_, std::move(gameId), std::move(user));
}

QCoro::Task<QList<LauncherGameVersion>> LauncherApi::fetchGameVersions(LauncherGame game, LauncherUser user) const {
  // Only the game's id is sent; the rest of the LauncherGame is not used.
  return versionsRun(d_, game.id(), std::move(user));
}

QCoro::Task<std::optional<QString>> LauncherApi::fetchLatestGameCoreVersion(LauncherUser user) const {
  return latestCoreVersionRun(d_, std::move(user));
}

QCoro::Task<LauncherGameServer> LauncherApi::connectGame(LauncherGame game, LauncherUser user,
                                                         ConnectOptions options) const {
  return connectGameRun(d_, std::move(game), std::move(user), std::move(options));
}

QCoro::Task<LauncherGameServer> LauncherApi::connectModerationGame(LauncherGame game, LauncherUser user,
                                                                   ModerationConnectOptions options) const {
  return moderationConnectRun(d_, std::move(game), std::move(user), std::move(options));
}

QCoro::Task<LauncherAcceptedGameInvite> LauncherApi::acceptGameInvite(QString inviteId, LauncherUser user) const {
  return acceptInviteRun(d_, std::move(inviteId), std::move(user));
}

QCoro::Task<QList<DownloadTask>> LauncherApi::fetchDownloads() const { return downloadsRun(d_); }

QCoro::Task<LauncherSettings> LauncherApi::saveSettings(LauncherSettings settings) const {
  return saveSettingsRun(d_, std::move(settings));
}

QString LauncherApi::newConnectRequestId(Clock::TimePoint now, const QString& userId, const QString& gameId) {
  // Both numbers are written in base 36. For example, 36 µs and a hash of 35 give "launcher-10-z".
  return QStringLiteral("launcher-") + QString::number(microsecondsSinceEpoch(now), 36) + u'-' +
         QString::number(userGameHash(userId, gameId), 36);
}

}  // namespace tessora
