#pragma once

// Turns the games service's loosely shaped JSON into catalogue records. Each field is read with a
// fixed list of key spellings (the first key whose value is not null wins), texts trimmed with
// blank counting as absent, numbers as numbers or decimal text (reals rounded), booleans as
// booleans or the untrimmed words true/1/yes and false/0/no in any case. Malformed entries of a
// list are skipped; the readers never throw.

#include "models/catalog_records.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <string_view>

namespace tessora {

class CatalogJsonReader {
 public:
  using Json = nlohmann::ordered_json;

  // `gamesBaseUri` resolves relative addresses of games, screenshots and creators;
  // `categoryAssetsBaseUri` (the website root) those of category icons and their default icon.
  CatalogJsonReader(QUrl gamesBaseUri, QUrl categoryAssetsBaseUri);

  // A game object; absent when it is not an object or has neither "id" nor "url".
  std::optional<LauncherGame> game(const Json& value, std::optional<QString> controlMapUrl = std::nullopt) const;
  // The games among the values of an object or the elements of a list.
  QList<LauncherGame> games(const Json& value) const;

  // A version object with a non-blank "version". With `assumeProduction` a version that does not
  // say whether it is the production version is taken as one (the game's main version).
  std::optional<LauncherGameVersion> version(const Json& value, bool assumeProduction = false) const;
  QList<LauncherGameVersion> versions(const Json& value) const;

  // A category object (needs a name) or a plain text naming one.
  std::optional<LauncherGameCategory> category(const Json& value) const;
  QList<LauncherGameCategory> categories(const Json& value) const;

  // A screenshot: an address, or an object whose first original-address key holds one.
  std::optional<LauncherGameImage> screenshot(const Json& value) const;
  QList<LauncherGameImage> screenshots(const Json& value) const;

  // The creator object of a game; absent when it has no login and the game names no creator.
  std::optional<LauncherGameCreator> creator(const Json& value, const std::optional<QString>& creatorId) const;

  // The servers of a game, an object keyed by server id, in its order.
  QList<LauncherGameServer> servers(const Json& value) const;
  // One server: a text "host[:port]" or an object with host, port and figures.
  std::optional<LauncherGameServer> server(const QString& key, const Json& value) const;

  // The server a connect answer names, from the answer itself or its "server" object; absent
  // when no host is named.
  std::optional<LauncherGameServer> serverFromConnectAnswer(const Json& answer) const;

  // The catalogue answer: "games", "newGames" (the games when empty), "favorites", "categories".
  LauncherGameCatalog catalog(const Json& answer) const;

  // The detail answer: the game under "game" with the "controlmap" address; absent without a game.
  std::optional<LauncherGameDetail> detail(const Json& answer) const;

  // The answer to accepting a game invitation; absent unless it names both game and server.
  static std::optional<LauncherAcceptedGameInvite> acceptedGameInvite(const Json& answer);

  // A host and port from a text such as "play.example:25565", "10.0.0.5" or "[::1]:25565".
  struct Endpoint {
    std::optional<QString> host;
    std::optional<qint64> port;
    bool operator==(const Endpoint&) const = default;
  };
  static Endpoint endpointFrom(const std::optional<QString>& text, std::optional<qint64> fallbackPort);

 private:
  std::optional<QString> absoluteUrl(const Json& value, const QUrl& base) const;
  std::optional<QString> imageUrl(const Json& value, std::initializer_list<std::string_view> keys) const;

  QUrl gamesBaseUri_;
  QUrl categoryAssetsBaseUri_;
};

}  // namespace tessora
