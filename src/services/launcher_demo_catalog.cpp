/*
 * Builds a fixed demo catalog from constant tables of three categories and three games, with icon,
 * screenshot and control-map URLs derived from the configured hosts. Categories are turned into
 * JSON and read through CatalogJsonReader, so they get the same treatment as the service's own
 * data. games() gives each game the category at the same index, so both tables must keep the same
 * order and at least as many categories as games. catalog() and detail() rebuild everything from
 * games() on each call; only the hosts are kept between calls.
 */
#include "services/launcher_demo_catalog.h"

#include "models/catalog_json.h"
#include "services/http_transport.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tessora {

namespace {

// Each field becomes the JSON key of the same name ("id", "url", "name", "description") that
// categories() hands to the reader.
struct DemoCategory {
  const char* id;
  const char* url;
  const char* name;
  const char* description;
};

// Position matters: kGames[i] is filed under kCategories[i], so "survival" gets category "2",
// "sky" gets "6" and "creative" gets "7".
constexpr std::array<DemoCategory, 3> kCategories{{
    {"2", "survival", "Survival", "Persistent worlds, progression, and long-running realms."},
    {"6", "sky", "Sky", "Island economy and seasonal challenges."},
    {"7", "creative", "Creative", "Shared plots and building tools."},
}};

struct DemoGame {
  int number;  // names the screenshot files
  const char* id;
  const char* title;
  const char* description;
  const char* smallDescription;
  const char* fullDescription;
  const char* version;
  const char* versionDescription;
  GameStatus status;
  qint64 sizeMb;
  qint64 onlinePlayers;
  qint64 favorites;
  qint64 visits;
  const char* lastPlayedLabel;
  qint64 serverSlots;
};

// The number field builds the screenshot paths; for example 2 ("sky") gives
// "/screens/originals/2.png" and "/screens/thumbnails/2.png" under the images host.
constexpr std::array<DemoGame, 3> kGames{{
    {1, "survival", "Tessora Survival", "Stable multiplayer realm with persistent progression.",
     "Stable multiplayer realm.", "Stable multiplayer realm with persistent progression and daily events.", "1.20.4",
     "Stable launcher demo version.", GameStatus::ready, 1840, 428, 1240, 8320, "Today", 500},
    {2, "sky", "Tessora Sky", "Island economy, seasonal quests, and ranked events.",
     "Island economy and seasonal quests.", "Island economy, seasonal quests, ranked events, and cooperative goals.",
     "1.20.2", "Sky patch demo version.", GameStatus::updateRequired, 1320, 196, 823, 5180, "Yesterday", 250},
    {3, "creative", "Tessora Creative", "Creative plots with shared build tools and snapshots.",
     "Creative plots and shared tools.", "Creative plots with shared build tools, snapshots, and team spaces.",
     "1.20.1", "Creative demo version.", GameStatus::ready, 960, 87, 412, 2710, "Not played", 150},
}};

// Decodes as UTF-8; the tables hold plain ASCII text, so any ASCII-compatible reading gives the
// same string.
QString text(const char* latin1) { return QString::fromUtf8(latin1); }

}  // namespace

LauncherDemoCatalog::LauncherDemoCatalog(Hosts hosts) : hosts_(std::move(hosts)) {}

// Checks only the ids in kGames, without building the catalog or touching the hosts, so it can be
// called statically; the match is exact and case-sensitive.
bool LauncherDemoCatalog::isDemoGameId(const QString& gameId) {
  return std::any_of(kGames.begin(), kGames.end(), [&](const DemoGame& game) { return gameId == text(game.id); });
}

QList<LauncherGameCategory> LauncherDemoCatalog::categories() const {
  // Read like the service's own categories, so the icon follows the same rule.
  const CatalogJsonReader reader(hosts_.categoryAssetsBaseUri, hosts_.categoryAssetsBaseUri);
  QList<LauncherGameCategory> result;
  for (const DemoCategory& category : kCategories) {
    const nlohmann::ordered_json value{{"id", category.id},
                                       {"url", category.url},
                                       {"name", category.name},
                                       {"description", category.description}};
    result.append(*reader.category(value));
  }
  return result;
}

QList<LauncherGame> LauncherDemoCatalog::games() const {
  const QList<LauncherGameCategory> allCategories = categories();
  // One URL shared by every demo game, so it is built once before the loop.
  const QString controlMapUrl =
      http::joinPath(hosts_.websiteBaseUri, QStringLiteral("/controlmap/default.joy.json")).toString();
  QList<LauncherGame> result;
  for (std::size_t index = 0; index < kGames.size(); ++index) {
    const DemoGame& demo = kGames[index];
    const QString number = QString::number(demo.number);
    const QString original =
        http::joinPath(hosts_.imagesBaseUri, QStringLiteral("/screens/originals/") + number + u".png").toString();
    const QString thumbnail =
        http::joinPath(hosts_.imagesBaseUri, QStringLiteral("/screens/thumbnails/") + number + u".png").toString();

    LauncherGame::Fields f;
    f.id = text(demo.id);
    f.title = text(demo.title);
    f.description = text(demo.description);
    f.version = text(demo.version);
    f.status = demo.status;
    f.sizeMb = demo.sizeMb;
    f.onlinePlayers = demo.onlinePlayers;
    f.favorites = demo.favorites;
    f.lastPlayedLabel = text(demo.lastPlayedLabel);
    f.smallDescription = text(demo.smallDescription);
    f.fullDescription = text(demo.fullDescription);
    // Each game gets exactly one category, taken by index; at() would fail if kCategories ever
    // became shorter than kGames.
    f.categories = {allCategories.at(static_cast<qsizetype>(index))};
    // A single screenshot per game, with no upload date.
    f.screenshots = {LauncherGameImage({.originalUrl = original, .thumbnailUrl = thumbnail, .uploadedDate = {}})};
    f.mainVersion = LauncherGameVersion({.id = {},
                                         .version = text(demo.version),
                                         .description = text(demo.versionDescription),
                                         .status = {},
                                         .statusName = {},
                                         .date = {},
                                         .productionAt = {},
                                         .coreVersion = {},
                                         .isProduction = true});
    f.creatorId = QStringLiteral("demo");
    f.creator = LauncherGameCreator({.id = QStringLiteral("demo"), .login = QStringLiteral("Tessora"), .realName = {},
                                     .avatarUrl = {}});
    // One server per game, reporting the game's own player count and the table's slot count; host
    // and port stay empty.
    f.servers = {LauncherGameServer({.id = QStringLiteral("1"),
                                     .onlinePlayers = demo.onlinePlayers,
                                     .slotCount = demo.serverSlots,
                                     .host = {},
                                     .port = {},
                                     .instance = 0,
                                     .requestId = {}})};
    f.visits = demo.visits;
    f.controlMapUrl = controlMapUrl;
    f.isPrivate = false;
    f.published = true;
    result.append(LauncherGame(std::move(f)));
  }
  return result;
}

LauncherGameCatalog LauncherDemoCatalog::catalog() const {
  const QList<LauncherGame> all = games();
  // newGames is the same list reversed, so "creative" comes first; favorites holds only the first
  // game ("survival"), and first() relies on kGames never being empty.
  QList<LauncherGame> reversed(all.crbegin(), all.crend());
  return LauncherGameCatalog({.games = all, .newGames = reversed, .favorites = {all.first()}, .categories = categories()});
}

// Linear search over a freshly built games() list; an unknown id, including an empty one, yields
// nullopt.
std::optional<LauncherGameDetail> LauncherDemoCatalog::detail(const QString& gameId) const {
  for (const LauncherGame& game : games()) {
    if (game.id() == gameId) return LauncherGameDetail(game);
  }
  return std::nullopt;
}

}  // namespace tessora
