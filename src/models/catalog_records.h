#pragma once

// The records of the game catalogue: games, their servers, categories, versions, creators and
// screenshots, the catalogue as a whole and the small answers around it. Every record is an
// immutable value: all fields are set once through its Fields and read through getters; a
// changed game is a new record made by copyWith. Optional texts are absent, never empty.
// Copies share their lists and maps (Qt's implicit sharing), so records are cheap to pass around.

#include "models/game_status.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tessora {

using TranslationMap = QMap<QString, QString>;  // upper-case language code ("EN", "PT-BR") -> text

// The entry of `translations` for the language code in upper case; else for the part before the
// first "-" or "_" (so pt_BR finds "PT-BR" first, then "PT"); else absent.
std::optional<QString> localizedValue(const TranslationMap& translations, const QString& languageCode);

class LauncherGameServer {
 public:
  struct Fields {
    QString id;  // the key the service listed it under; for a connect answer its id or "server"
    qint64 onlinePlayers = 0;
    qint64 slotCount = 0;  // player slots ("slots" is a Qt keyword)
    std::optional<QString> host;
    std::optional<qint64> port;
    qint64 instance = 0;  // instance number inside the game's server pool
    QString requestId;    // the allocation the service assigned this server under; "" when none

    bool operator==(const Fields&) const = default;
  };

  explicit LauncherGameServer(Fields fields) : f_(std::move(fields)) {}

  const QString& id() const { return f_.id; }
  qint64 onlinePlayers() const { return f_.onlinePlayers; }
  qint64 slotCount() const { return f_.slotCount; }
  const std::optional<QString>& host() const { return f_.host; }
  const std::optional<qint64>& port() const { return f_.port; }
  qint64 instance() const { return f_.instance; }
  const QString& requestId() const { return f_.requestId; }
  const Fields& fields() const { return f_; }

  // The trimmed host, followed by ":" and the port when there is a port of 1 or more. Absent when
  // the host is absent or blank. There is no default port.
  std::optional<QString> endpoint() const;

  bool operator==(const LauncherGameServer&) const = default;

 private:
  Fields f_;
};

class LauncherGameCategory {
 public:
  struct Fields {
    QString id;
    QString url;  // the category's slug
    QString name;
    QString description;
    TranslationMap translatedName;
    TranslationMap translatedDescription;
    std::optional<QString> imageUrl;

    bool operator==(const Fields&) const = default;
  };

  explicit LauncherGameCategory(Fields fields) : f_(std::move(fields)) {}

  const QString& id() const { return f_.id; }
  const QString& url() const { return f_.url; }
  const QString& name() const { return f_.name; }
  const QString& description() const { return f_.description; }
  const TranslationMap& translatedName() const { return f_.translatedName; }
  const TranslationMap& translatedDescription() const { return f_.translatedDescription; }
  const std::optional<QString>& imageUrl() const { return f_.imageUrl; }
  const Fields& fields() const { return f_; }

  QString localizedName(const QString& languageCode) const;
  QString localizedDescription(const QString& languageCode) const;

  bool operator==(const LauncherGameCategory&) const = default;

 private:
  Fields f_;
};

class LauncherGameVersion {
 public:
  // Moderation status codes of a version.
  static constexpr qint64 kDraft = 0;
  static constexpr qint64 kInReview = 1;
  static constexpr qint64 kAccepted = 2;
  static constexpr qint64 kRejected = 3;
  static constexpr qint64 kMain = 10;

  struct Fields {
    std::optional<QString> id;  // sent as gameVersionId to connect to this version
    QString version;            // the name or number the creator gave it; never empty
    QString description;
    std::optional<qint64> status;
    std::optional<QString> statusName;
    std::optional<QDateTime> date;
    std::optional<QDateTime> productionAt;
    std::optional<QString> coreVersion;  // dotted game-core version it was built with
    bool isProduction = false;

    bool operator==(const Fields&) const = default;
  };

  explicit LauncherGameVersion(Fields fields) : f_(std::move(fields)) {}

  const std::optional<QString>& id() const { return f_.id; }
  const QString& version() const { return f_.version; }
  const QString& description() const { return f_.description; }
  const std::optional<qint64>& status() const { return f_.status; }
  const std::optional<QString>& statusName() const { return f_.statusName; }
  const std::optional<QDateTime>& date() const { return f_.date; }
  const std::optional<QDateTime>& productionAt() const { return f_.productionAt; }
  const std::optional<QString>& coreVersion() const { return f_.coreVersion; }
  bool isProduction() const { return f_.isProduction; }
  const Fields& fields() const { return f_; }

  // Neither marked as production nor of the status Main.
  bool isDevelopment() const { return !(f_.isProduction || f_.status == kMain); }

  bool operator==(const LauncherGameVersion&) const = default;

 private:
  Fields f_;
};

class LauncherGameCreator {
 public:
  struct Fields {
    QString id = QStringLiteral("unknown");
    QString login = QStringLiteral("Unknown");
    std::optional<QString> realName;
    std::optional<QString> avatarUrl;

    bool operator==(const Fields&) const = default;
  };

  explicit LauncherGameCreator(Fields fields) : f_(std::move(fields)) {}

  const QString& id() const { return f_.id; }
  const QString& login() const { return f_.login; }
  const std::optional<QString>& realName() const { return f_.realName; }
  const std::optional<QString>& avatarUrl() const { return f_.avatarUrl; }
  const Fields& fields() const { return f_; }

  bool operator==(const LauncherGameCreator&) const = default;

 private:
  Fields f_;
};

class LauncherGameImage {
 public:
  struct Fields {
    QString originalUrl;
    QString thumbnailUrl;  // the original when the service gave no thumbnail
    std::optional<QDateTime> uploadedDate;

    bool operator==(const Fields&) const = default;
  };

  explicit LauncherGameImage(Fields fields) : f_(std::move(fields)) {}

  const QString& originalUrl() const { return f_.originalUrl; }
  const QString& thumbnailUrl() const { return f_.thumbnailUrl; }
  const std::optional<QDateTime>& uploadedDate() const { return f_.uploadedDate; }
  const Fields& fields() const { return f_; }

  bool operator==(const LauncherGameImage&) const = default;

 private:
  Fields f_;
};

// How a game's publication is shown: green, amber or grey.
enum class GamePublicationStatus { published, isPrivate, unpublished };

class LauncherGame {
 public:
  struct Fields {
    QString id;  // never empty; games are compared by id alone
    QString title;
    QString description;
    QString version = QStringLiteral("Live");
    GameStatus status = GameStatus::ready;
    qint64 sizeMb = 0;
    qint64 onlinePlayers = 0;
    qint64 favorites = 0;
    QString lastPlayedLabel = QStringLiteral("Not played");
    std::optional<QString> iconUrl;
    std::optional<QString> iconThumbnailUrl;
    std::optional<QString> url;  // the game's slug
    std::optional<QString> smallDescription;
    std::optional<QString> fullDescription;
    TranslationMap translatedSmallDescription;
    TranslationMap translatedFullDescription;
    QList<LauncherGameCategory> categories;
    QList<LauncherGameImage> screenshots;
    std::optional<LauncherGameVersion> mainVersion;
    std::optional<QDateTime> firstPublishDate;
    std::optional<QString> creatorId;
    std::optional<LauncherGameCreator> creator;
    QList<LauncherGameServer> servers;  // in service order; ids are unique
    qint64 visits = 0;
    std::optional<QString> controlMapUrl;
    bool isPrivate = false;
    bool published = true;
    QString accessRole;  // the signed-in user's role in this game; "" when none

    bool operator==(const Fields&) const = default;
  };

  explicit LauncherGame(Fields fields);

  const QString& id() const { return f_.id; }
  const QString& title() const { return f_.title; }
  const QString& description() const { return f_.description; }
  const QString& version() const { return f_.version; }
  GameStatus status() const { return f_.status; }
  qint64 sizeMb() const { return f_.sizeMb; }
  qint64 onlinePlayers() const { return f_.onlinePlayers; }
  qint64 favorites() const { return f_.favorites; }
  const QString& lastPlayedLabel() const { return f_.lastPlayedLabel; }
  const std::optional<QString>& iconUrl() const { return f_.iconUrl; }
  const std::optional<QString>& iconThumbnailUrl() const { return f_.iconThumbnailUrl; }
  const std::optional<QString>& url() const { return f_.url; }
  const std::optional<QString>& smallDescription() const { return f_.smallDescription; }
  const std::optional<QString>& fullDescription() const { return f_.fullDescription; }
  const TranslationMap& translatedSmallDescription() const { return f_.translatedSmallDescription; }
  const TranslationMap& translatedFullDescription() const { return f_.translatedFullDescription; }
  const QList<LauncherGameCategory>& categories() const { return f_.categories; }
  const QList<LauncherGameImage>& screenshots() const { return f_.screenshots; }
  const std::optional<LauncherGameVersion>& mainVersion() const { return f_.mainVersion; }
  const std::optional<QDateTime>& firstPublishDate() const { return f_.firstPublishDate; }
  const std::optional<QString>& creatorId() const { return f_.creatorId; }
  const std::optional<LauncherGameCreator>& creator() const { return f_.creator; }
  const QList<LauncherGameServer>& servers() const { return f_.servers; }
  qint64 visits() const { return f_.visits; }
  const std::optional<QString>& controlMapUrl() const { return f_.controlMapUrl; }
  bool isPrivate() const { return f_.isPrivate; }
  bool published() const { return f_.published; }
  const QString& accessRole() const { return f_.accessRole; }
  const Fields& fields() const { return f_; }

  // The server listed under this id, if any.
  std::optional<LauncherGameServer> server(const QString& serverId) const;

  // The translation for the language, else the creator's text, else `description`.
  QString localizedSmallDescription(const QString& languageCode) const;
  QString localizedFullDescription(const QString& languageCode) const;

  GamePublicationStatus publicationStatus() const;
  // Published and not private: shown in the catalogue to everyone.
  bool isDiscoverable() const { return f_.published && !f_.isPrivate; }

  // The only way a game changes: every field kept except the favourites count (never below 0).
  LauncherGame copyWith(qint64 favorites) const;

  bool operator==(const LauncherGame&) const = default;

 private:
  Fields f_;
};

class LauncherGameCatalog {
 public:
  struct Fields {
    QList<LauncherGame> games;
    QList<LauncherGame> newGames;  // the service's new list, or `games` when that was empty
    QList<LauncherGame> favorites;
    QList<LauncherGameCategory> categories;

    bool operator==(const Fields&) const = default;
  };

  LauncherGameCatalog() = default;
  explicit LauncherGameCatalog(Fields fields) : f_(std::move(fields)) {}

  const QList<LauncherGame>& games() const { return f_.games; }
  const QList<LauncherGame>& newGames() const { return f_.newGames; }
  const QList<LauncherGame>& favorites() const { return f_.favorites; }
  const QList<LauncherGameCategory>& categories() const { return f_.categories; }
  const Fields& fields() const { return f_; }

  bool operator==(const LauncherGameCatalog&) const = default;

 private:
  Fields f_;
};

// The answer of one game-detail request: the game with its control map address.
class LauncherGameDetail {
 public:
  explicit LauncherGameDetail(LauncherGame game) : game_(std::move(game)) {}
  const LauncherGame& game() const { return game_; }
  bool operator==(const LauncherGameDetail&) const = default;

 private:
  LauncherGame game_;
};

// The answer to accepting a game invitation.
class LauncherAcceptedGameInvite {
 public:
  struct Fields {
    QString gameId;
    QString serverId;
    qint64 instance = 0;
    QString requestId;

    bool operator==(const Fields&) const = default;
  };

  explicit LauncherAcceptedGameInvite(Fields fields) : f_(std::move(fields)) {}

  const QString& gameId() const { return f_.gameId; }
  const QString& serverId() const { return f_.serverId; }
  qint64 instance() const { return f_.instance; }
  const QString& requestId() const { return f_.requestId; }
  const Fields& fields() const { return f_; }

  bool operator==(const LauncherAcceptedGameInvite&) const = default;

 private:
  Fields f_;
};

// What the version picker shows: the versions in service order and the newest game core.
class GameVersionPickerData {
 public:
  struct Fields {
    QList<LauncherGameVersion> versions;
    std::optional<QString> latestCoreVersion;

    bool operator==(const Fields&) const = default;
  };

  explicit GameVersionPickerData(Fields fields) : f_(std::move(fields)) {}

  const QList<LauncherGameVersion>& versions() const { return f_.versions; }
  const std::optional<QString>& latestCoreVersion() const { return f_.latestCoreVersion; }
  const Fields& fields() const { return f_; }

  bool operator==(const GameVersionPickerData&) const = default;

 private:
  Fields f_;
};

}  // namespace tessora
