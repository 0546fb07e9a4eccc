#pragma once

// The games service: catalogue, game details, creator games, favourites, versions, the latest game
// core, and the connect procedure that allocates a game server (allocating, then game_ready with
// the sandbox's game server; world_type_required for a version without a prepared world;
// NO_FREE_SERVER when every server is full).

#include "http/sandbox_http.h"
#include "sandbox_context.h"

#include <QHash>

#include <functional>

namespace tessora::sandbox {

struct GameRecord {
  QString id;
  QString name;
  QString smallDescription;
  QString fullDescription;
  Json translatedSmall = Json::object();
  QString creatorId;
  bool published = true;
  bool isPrivate = false;
  Json categories = Json::array();
  int onlinePlayers = 0;
  int favoritesBase = 0;
  int visits = 0;
  int sizeMb = 0;
  qint64 firstPublishMs = 0;
  int screenshotCount = 0;
  int hue = 0;
  QString clientMode;

  bool discoverable() const { return published && !isPrivate; }
};

// An administrator or an account with the moderator role: sees every game and reviews versions.
bool isModerator(const Account* account);

// Reading games and the rights of a user on them; shared by the games service, the game server and
// the pictures.
class GameDirectory {
 public:
  explicit GameDirectory(Database& db) : db_(db) {}
  std::optional<GameRecord> game(const QString& id);
  QList<GameRecord> all();
  // "owner", a member role ("tester", ...) or "".
  QString accessRole(const GameRecord& game, const Account* account);
  bool canView(const GameRecord& game, const Account* account);
  bool canSeeDevelopmentVersions(const GameRecord& game, const Account* account);

 private:
  Database& db_;
};

class GamesService : public Service {
 public:
  using LivePlayers = std::function<int(const QString& gameId)>;
  GamesService(SandboxContext& context, LivePlayers livePlayers);
  QString prefix() const override { return QStringLiteral("/games"); }
  std::optional<Response> handle(const Request& request) override;

 private:
  struct Allocation {
    QString requestId;
    QString gameId;
    QString versionId;
    QString serverId;
    int instance = 0;
    qint64 readyAt = 0;
  };

  Response catalogue(const Request& request);
  Response detail(const Request& request, const QString& gameId);
  Response creatorGames(const Request& request);
  Response favorite(const Request& request);
  Response toggleFavorite(const Request& request);
  Response versions(const Request& request);
  Response coreVersions(const Request& request);
  Response connect(const Request& request);
  Response acceptGameInvite(const Request& request);

  Json gameJson(const GameRecord& game, const Account* account);
  Json versionJson(const QSqlQuery& row);
  Json categoryJson(const QSqlQuery& row);
  Json serverJson(const QString& gameId, int slotCount, int onlineCount, int instance);

  SandboxContext& ctx_;
  GameDirectory games_;
  LivePlayers livePlayers_;
  QHash<QString, Allocation> allocations_;  // by user id + "|" + request id
};

// Dotted version comparison: negative when a < b, 0 when equal, positive when a > b; parts that
// are not numbers compare as 0.
int compareDottedVersions(const QString& a, const QString& b);

}  // namespace tessora::sandbox
