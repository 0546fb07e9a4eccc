#pragma once

// The client of the platform's games service: the catalogue, game details, favourites, a game's
// versions, the latest game-core version, game invitations, and asking for a game server to join
// ("connect", for play and for a moderator's review). Every request carries the signed-in user's
// userId and accessToken (query of a GET, body of a POST).
//
// Failures reach the caller as LauncherApiException (connect's world-type answer as
// LauncherWorldTypeRequiredException), except where an operation says it falls back:
// the catalogue answers with the built-in demo catalogue, the creator games with an empty list,
// and the detail of one of the demo games with that demo game.
//
// The operations keep no reference to the LauncherApi: it may be destroyed while they run. The
// clock must outlive every operation started.

#include "models/catalog_records.h"
#include "models/launcher_api_exception.h"
#include "services/clock.h"
#include "services/desktop/download_task.h"
#include "services/launcher_settings.h"
#include "services/launcher_user.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace tessora {

class LauncherApi {
 public:
  struct Config {
    QUrl baseUri;                // the games service
    QUrl categoryAssetsBaseUri;  // the website root; category icons are resolved against it
    QUrl websiteBaseUri;         // the website: the demo games' control map
    QUrl demoImagesBaseUri;      // the games image host: the demo games' screenshots

    // The build's addresses (ServiceEndpoints::current() and the games image host).
    static Config forBuild();
  };

  // Applied separately to opening the request, waiting for the response head and reading the body.
  static constexpr std::chrono::milliseconds kRequestTimeout{12000};
  // The whole polling loop of a connect.
  static constexpr std::chrono::milliseconds kConnectWaitLimit{120000};
  // Between connect polls: the service's "retryAfterMs", this when absent, kept within the bounds.
  static constexpr std::chrono::milliseconds kDefaultRetryAfter{1500};
  static constexpr std::chrono::milliseconds kMinRetryAfter{250};
  static constexpr std::chrono::milliseconds kMaxRetryAfter{5000};

  // `network` nullptr: the calling thread's shared network manager.
  explicit LauncherApi(Config config, Clock& clock = Clock::system(), QNetworkAccessManager* network = nullptr);
  ~LauncherApi();

  const QUrl& baseUri() const;
  const QUrl& categoryAssetsBaseUri() const;

  // GET "/games". Never fails: any failure gives the demo catalogue.
  QCoro::Task<LauncherGameCatalog> fetchGameCatalog(std::optional<LauncherUser> user) const;
  // The same request without the fallback: failures are thrown. For a caller that already holds
  // the real catalogue and must not swap it for the demo one.
  QCoro::Task<LauncherGameCatalog> fetchServiceGameCatalog(std::optional<LauncherUser> user) const;

  // GET "/games" with the trimmed game id. When the request fails, the demo games answer with
  // their own detail; any other id fails (a blank id without sending anything).
  QCoro::Task<LauncherGameDetail> fetchGameDetail(QString gameId, std::optional<LauncherUser> user) const;

  // GET "/creator/games": the games the user created. Never fails: an empty list instead.
  QCoro::Task<QList<LauncherGame>> fetchCreatorGames(LauncherUser user) const;

  // GET "/games/favorite": whether the game is one of the user's favourites.
  QCoro::Task<bool> fetchFavorite(QString gameId, LauncherUser user) const;
  // POST "/games/favorite/interaction", then fetchFavorite: the state the service now holds.
  QCoro::Task<bool> toggleFavorite(QString gameId, LauncherUser user) const;

  // GET "/launcher/games/versions": the game's versions in service order.
  QCoro::Task<QList<LauncherGameVersion>> fetchGameVersions(LauncherGame game, LauncherUser user) const;
  // GET "/creator/games/core-versions": the newest game-core version, when the service names one.
  QCoro::Task<std::optional<QString>> fetchLatestGameCoreVersion(LauncherUser user) const;

  struct ConnectOptions {
    std::optional<qint64> instance;          // sent when 0 or more
    std::optional<QString> requestId;        // a new one is made when absent or blank
    std::optional<QString> serverId;         // sent trimmed when not blank
    std::optional<LauncherGameVersion> version;  // a chosen version; it must have an id
    std::optional<QString> worldType;        // sent trimmed when not blank
  };
  struct ModerationConnectOptions {
    std::optional<QString> requestId;
    std::optional<LauncherGameVersion> version;
    std::optional<QString> worldType;
  };

  // POST "/launcher/games/connect" until a server is ready (at most kConnectWaitLimit of polling).
  QCoro::Task<LauncherGameServer> connectGame(LauncherGame game, LauncherUser user, ConnectOptions options = {}) const;
  // POST "/launcher/moderation/connect" the same way, for a moderator's review of a version.
  QCoro::Task<LauncherGameServer> connectModerationGame(LauncherGame game, LauncherUser user,
                                                        ModerationConnectOptions options = {}) const;

  // POST "/launcher/game-invites/accept".
  QCoro::Task<LauncherAcceptedGameInvite> acceptGameInvite(QString inviteId, LauncherUser user) const;

  // The downloads list is kept locally: after 160 ms an empty list, nothing is sent.
  QCoro::Task<QList<DownloadTask>> fetchDownloads() const;
  // Settings are stored locally: after 180 ms the same settings come back, nothing is sent.
  QCoro::Task<LauncherSettings> saveSettings(LauncherSettings settings) const;

  // "launcher-" + the time in microseconds in base 36 + "-" + a stable hash of user and game in base 36.
  static QString newConnectRequestId(Clock::TimePoint now, const QString& userId, const QString& gameId);

  struct Shared;

 private:
  std::shared_ptr<const Shared> d_;
};

}  // namespace tessora
