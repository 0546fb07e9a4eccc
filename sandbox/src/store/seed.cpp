/*
 * Fills an empty sandbox database with demo data in two passes: accounts, categories, games with
 * their versions and servers, then a set of pending moderation submissions. Each pass first checks
 * its own meta flag and returns early when it is "1", then writes its rows inside db.transaction
 * and sets the flag as its last step. Fixed tables drive the inserts, and the order of entries in
 * those tables sets the position columns and the numbered version and server ids.
 * seedModerationIfEmpty skips any submission whose game row is missing, yet still sets its flag.
 * If it runs before seedIfEmpty, it therefore adds no submissions and never tries again.
 */
#include "store/seed.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

namespace tessora::sandbox {

namespace {

// One category row; nameRu and nameUk are stored together as the translated_name JSON under the
// keys "RU" and "UK".
struct SeedCategory {
  const char* id;
  const char* url;
  const char* name;
  const char* description;
  const char* nameRu;
  const char* nameUk;
};

// Ids are stored exactly as written and are not consecutive; only the array order sets the
// position column, 0 for "2" up to 4 for "9".
const SeedCategory kCategories[] = {
    {"2", "survival", "Survival", "Persistent worlds, progression, and long-running realms.", "Выживание", "Виживання"},
    {"6", "sky", "Sky", "Island economy and seasonal challenges.", "Небо", "Небо"},
    {"7", "creative", "Creative", "Shared plots and building tools.", "Творчество", "Творчість"},
    {"8", "adventure", "Adventure", "Stories, quests and hand-built maps.", "Приключения", "Пригоди"},
    {"9", "minigames", "Minigames", "Short rounds with friends.", "Мини-игры", "Міні-ігри"},
};

// One version row of a game; production also fills production_ms with the creation time, and
// worldPrepared decides whether world_type is "default" or NULL.
struct SeedVersion {
  const char* version;
  const char* description;
  int status;  // 10 main, 0 draft, 1 in review, 2 accepted
  const char* core;
  bool production;
  bool worldPrepared;
  int daysAgo;
};

// One game row plus its versions and servers; daysAgo only sets first_publish_ms, and only for a
// published game, while smallRu is stored under "RU" in translated_small.
struct SeedGame {
  const char* id;
  const char* name;
  const char* smallDescription;
  const char* fullDescription;
  const char* smallRu;
  const char* creator;
  bool published;
  bool isPrivate;
  const char* categories;  // JSON list of category ids
  int online;
  int favorites;
  int visits;
  int sizeMb;
  int daysAgo;
  int hue;
  const char* clientMode;
  std::vector<SeedVersion> versions;
  std::vector<std::pair<int, int>> servers;  // slots, online
};

// The list is a function-local static, so it is built on the first call and the returned reference
// stays valid for the rest of the program.
const std::vector<SeedGame>& games() {
  static const std::vector<SeedGame> list = {
      {"survival", "Tessora Survival", "Stable multiplayer realm.",
       "Stable multiplayer realm with persistent progression and daily events.", "Стабильный мир для многих игроков.",
       "1000", true, false, R"(["2"])", 428, 1240, 8320, 1840, 400, 120, "play",
       {{"1.20.4", "Stable launcher demo version.", 10, "1.4.0", true, true, 30}},
       {{500, 428}, {250, 61}}},
      {"sky", "Tessora Sky", "Island economy and seasonal quests.",
       "Island economy, seasonal quests, ranked events, and cooperative goals.", "Экономика островов и сезонные задания.",
       "1000", true, false, R"(["6"])", 196, 823, 5180, 1320, 380, 200, "play",
       {{"1.20.2", "Sky patch demo version.", 10, "1.4.0", true, true, 45}}, {{250, 196}}},
      {"creative", "Tessora Creative", "Creative plots and shared tools.",
       "Creative plots with shared build tools, snapshots, and team spaces.", "Участки для творчества.", "1000", true,
       false, R"(["7"])", 87, 512, 3900, 960, 350, 280, "play",
       {{"1.19.8", "Creative demo version.", 10, "1.3.0", true, true, 60}}, {{200, 87}}},
      {"deep-mine", "Deep Mine Expedition", "Dig deep, light the tunnels, bring the crew home.",
       "A co-operative descent: map the caves, build lifts and keep the lanterns lit before the deep wakes up.",
       "Спуститесь в глубины вместе с командой.", "1000", true, false, R"(["2","8"])", 143, 377, 2650, 1210, 120, 30,
       "play", {{"2.1.0", "Lantern update.", 10, "1.4.0", true, true, 12}}, {{120, 98}, {120, 45}}},
      {"cloud-harbor", "Cloud Harbor", "Trade between floating islands.",
       "Run an airship harbour: trade goods between floating islands and race the seasonal winds.",
       "Торгуйте между летающими островами.", "1000", true, false, R"(["6"])", 64, 201, 1480, 880, 95, 190, "play",
       {{"1.2.0", "Harbour season two.", 10, "1.4.0", true, true, 8}}, {{80, 64}}},
      {"pixel-plaza", "Pixel Plaza", "A shared town square for builders.",
       "A huge shared plaza where every player owns a plot and the town votes on the best build each week.",
       "Общая площадь для строителей.", "1000", true, false, R"(["7"])", 39, 154, 990, 640, 60, 320, "play",
       {{"3.0.1", "Weekly vote.", 10, "1.4.0", true, true, 5}}, {{150, 39}}},
      {"frostbite", "Frostbite Outpost", "Survive the long winter on a fresh map.",
       "Every season starts on a freshly generated frozen map: choose the world type and survive the winter.",
       "Переживите долгую зиму на новой карте.", "1000", true, false, R"(["2"])", 22, 96, 610, 1020, 3, 210, "play",
       {{"1.0.0", "Winter season.", 10, "1.4.0", true, false, 3}}, {{60, 22}}},
      {"island-race", "Island Race", "Boat races around the archipelago.",
       "Fast boat races around the archipelago. So popular that every server is full right now.",
       "Гонки на лодках вокруг архипелага.", "1000", true, false, R"(["6","9"])", 300, 689, 7400, 540, 200, 170,
       "play", {{"1.5.2", "Regatta cup.", 10, "1.4.0", true, true, 20}}, {{150, 150}, {150, 150}}},
      {"crash-test", "Crash Test Dummy", "A game that fails to start, to see the diagnosis.",
       "This demo game makes the client run out of memory at start, the way a broken game does.",
       "Игра, которая падает при запуске.", "1000", true, false, R"(["9"])", 0, 12, 140, 64, 2, 0, "crash-oom",
       {{"0.0.1", "Always crashes.", 10, "1.4.0", true, true, 2}}, {{20, 0}}},
      {"ember-valley", "Ember Valley", "A new valley to settle.",
       "Settle a volcanic valley, tame the ember streams and build the first village.",
       "Новая долина для поселения.", "1000", true, false, R"(["2","8"])", 18, 41, 220, 720, 1, 15, "play",
       {{"0.9.0", "Early access.", 10, "1.4.0", true, true, 1}}, {{60, 18}}},
      {"redstone-lab", "Redstone Lab", "The creator's private test world.",
       "A private laboratory world of the creator account: development versions, testers, an outdated core.",
       "Личный тестовый мир автора.", "1002", true, true, R"(["7"])", 2, 3, 40, 310, 90, 350, "play",
       {{"0.3.0", "Stable lab.", 10, "1.3.0", true, true, 40},
        {"0.4.0-dev", "New circuits; world not generated yet.", 0, "1.4.0", false, false, 6},
        {"0.4.1-dev", "Built with an older core.", 1, "1.2.0", false, true, 2}},
       {{10, 2}}},
      {"sandcastle", "Sandcastle", "An unpublished game in the making.",
       "The creator's unpublished game: no production version yet, one version too old to run.",
       "Неопубликованная игра.", "1002", false, false, R"(["7","9"])", 0, 0, 0, 150, 0, 45, "play",
       {{"0.1.0", "First draft on an unsupported core.", 0, "0.9.0", false, true, 14},
        {"0.2.0", "Accepted draft.", 2, "1.4.0", false, true, 4}},
       {{10, 0}}},
  };
  return list;
}

// Maps a seed status to the status_name column; any code not listed here is stored as "VERSION".
const char* statusName(int status) {
  switch (status) {
    case 10: return "MAIN";
    case 0: return "DRAFT";
    case 1: return "IN_REVIEW";
    case 2: return "ACCEPTED";
    default: return "VERSION";
  }
}

}  // namespace

// Returns the logins of the player, creator and moderator accounts, or an empty list when the
// database was already seeded. The studio account is created but not returned.
QStringList seedIfEmpty(Database& db, AccountStore& accounts, const QString& seedPassword) {
  // Only the exact value "1" counts as seeded, so an absent flag lets the whole seed run.
  if (db.meta(QStringLiteral("seeded")) == QStringLiteral("1")) return {};
  QStringList created;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // One day in milliseconds, 86,400,000; a version with daysAgo 30 gets a created time of now
  // minus 2,592,000,000.
  const qint64 day = 24LL * 3600 * 1000;
  db.transaction([&] {
    // Id 1000 matches MessengerStore::kStudioUserId and is the creator id of every game except
    // redstone-lab and sandcastle. No password is set for this account.
    NewAccount studio;
    studio.id = QStringLiteral("1000");
    studio.login = QStringLiteral("Tessora");
    studio.realName = QStringLiteral("Tessora Studio");
    studio.email = QStringLiteral("studio@tessora.sandbox");
    studio.emailConfirmed = true;
    accounts.create(studio);

    NewAccount player;
    player.id = QStringLiteral("1001");
    player.login = QStringLiteral("player");
    player.realName = QStringLiteral("Pat Player");
    player.email = QStringLiteral("player@tessora.sandbox");
    player.password = seedPassword;
    player.emailConfirmed = true;
    accounts.create(player);

    // Copying player carries over the seed password and the confirmed email, so only the
    // identifying fields need overriding.
    NewAccount creator = player;
    creator.id = QStringLiteral("1002");
    creator.login = QStringLiteral("creator");
    creator.realName = QStringLiteral("Cora Creator");
    creator.email = QStringLiteral("creator@tessora.sandbox");
    accounts.create(creator);

    // Also copied from player; on top of the player fields it adds the role, the rights object and
    // the permissions list, all naming games.moderate.
    NewAccount moderator = player;
    moderator.id = QStringLiteral("1003");
    moderator.login = QStringLiteral("moderator");
    moderator.realName = QStringLiteral("Max Moderator");
    moderator.email = QStringLiteral("moderator@tessora.sandbox");
    moderator.role = QStringLiteral("Moderator");
    moderator.rights = Json{{"games.moderate", true}};
    moderator.permissions = Json::array({"games.moderate"});
    accounts.create(moderator);
    // The list holds only the three accounts that received seedPassword.
    created << player.login << creator.login << moderator.login;

    int position = 0;
    for (const auto& c : kCategories) {
      Json translated = Json{{"RU", c.nameRu}, {"UK", c.nameUk}};
      // The translated names are dumped to a JSON string before binding, so the column holds text.
      db.exec(QStringLiteral("INSERT INTO categories (id, url, name, description, translated_name, position)"
                             " VALUES (?, ?, ?, ?, ?, ?)"),
              {QString::fromLatin1(c.id), QString::fromLatin1(c.url), QString::fromUtf8(c.name),
               QString::fromUtf8(c.description), fromStd(translated.dump()), position++});
    }

    // Reset so games are numbered from 0 independently of the categories.
    position = 0;
    for (const auto& g : games()) {
      const QString id = QString::fromLatin1(g.id);
      Json translated = Json{{"RU", g.smallRu}};
      // An unpublished game, such as sandcastle, gets a NULL first_publish_ms.
      db.exec(QStringLiteral("INSERT INTO games (id, name, small_description, full_description, translated_small,"
                             " creator_id, published, is_private, categories, online_players, favorites_base, visits,"
                             " size_mb, first_publish_ms, hue, client_mode, position)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
              {id, QString::fromUtf8(g.name), QString::fromUtf8(g.smallDescription),
               QString::fromUtf8(g.fullDescription), fromStd(translated.dump()), QString::fromLatin1(g.creator),
               g.published, g.isPrivate, QString::fromLatin1(g.categories), g.online, g.favorites, g.visits,
               g.sizeMb, g.published ? QVariant(now - g.daysAgo * day) : QVariant(), g.hue,
               QString::fromLatin1(g.clientMode), position++});
      // Numbers versions from 1 per game to build ids such as "redstone-lab-v1" to
      // "redstone-lab-v3". The moderation seed relies on this numbering: its "sandcastle-v3"
      // follows the two seeded sandcastle versions.
      int n = 0;
      for (const auto& v : g.versions) {
        ++n;
        // The creation time of this version. It is also written as production_ms when the version
        // is the production one, so both timestamps match.
        const qint64 created = now - v.daysAgo * day;
        db.exec(QStringLiteral("INSERT INTO game_versions (id, game_id, version, description, status, status_name,"
                               " created_ms, production_ms, core_version, is_production, world_type)"
                               " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {QString(id + QStringLiteral("-v") + QString::number(n)), id, QString::fromLatin1(v.version),
                 QString::fromUtf8(v.description), v.status, QString::fromLatin1(statusName(v.status)), created,
                 v.production ? QVariant(created) : QVariant(), QString::fromLatin1(v.core), v.production,
                 v.worldPrepared ? QVariant(QStringLiteral("default")) : QVariant()});
      }
      // Server ids and positions both start at 1, unlike the category and game positions, which
      // start at 0; for example, survival gets servers "1" (500 slots) and "2" (250 slots).
      int s = 0;
      for (const auto& [slotCount, onlineCount] : g.servers) {
        ++s;
        db.exec(QStringLiteral("INSERT INTO game_servers (game_id, server_id, slots, online, position) VALUES (?, ?, ?, ?, ?)"),
                {id, QString::number(s), slotCount, onlineCount, s});
      }
    }
    // Makes the player a tester of the creator's private redstone-lab game.
    db.exec(QStringLiteral("INSERT INTO game_members (game_id, user_id, role) VALUES ('redstone-lab', '1001', 'tester')"));
    // The player's two favorites get different times: survival was added a day ago and sky now.
    db.exec(QStringLiteral("INSERT INTO favorites (user_id, game_id, added_at) VALUES ('1001', 'survival', ?), ('1001', 'sky', ?)"),
            {now - day, now});
    // The flag is written inside the same transaction, after every insert.
    db.setMeta(QStringLiteral("seeded"), QStringLiteral("1"));
  });
  return created;
}

namespace {


// The content of a game as a creator submits it. Picture addresses are paths on the sandbox's
// content host; the moderation service turns them into full addresses when it answers.
Json snapshotOf(const char* gameId, const char* name, const char* smallDescription, const char* fullDescription,
                bool published, Json categories, Json localized, int screenshots, int documents) {
  // The media prefix of the game; for "deep-mine" it is "/cdn/games/deep-mine", and every icon and
  // screenshot path is built from it.
  const std::string media = std::string("/cdn/games/") + gameId;
  Json screens = Json::array();
  // Screenshots are numbered from 1; a count of 3 yields 1.png to 3.png, each with a matching
  // -thumb.png, and 0 yields an empty array.
  for (int n = 1; n <= screenshots; ++n) {
    screens.push_back(Json{{"originalUrl", media + "/screens/" + std::to_string(n) + ".png"},
                           {"thumbnailUrl", media + "/screens/" + std::to_string(n) + "-thumb.png"}});
  }
  Json bundle = Json::array();
  // Bundle documents are "doc-1" to "doc-N", all of kind "scene".
  for (int n = 1; n <= documents; ++n) bundle.push_back(Json{{"id", "doc-" + std::to_string(n)}, {"kind", "scene"}});
  // defaultLanguage is always "en" and isPrivate always false, whatever the seeded game row says.
  return Json{{"gameId", gameId},
              {"name", name},
              {"defaultLanguage", "en"},
              {"smallDescription", smallDescription},
              {"fullDescription", fullDescription},
              {"isPrivate", false},
              {"published", published},
              {"localizedContent", std::move(localized)},
              {"categoryIds", std::move(categories)},
              {"icon", Json{{"originalUrl", media + "/icon.png"}, {"thumbnailUrl", media + "/icon-thumb.png"}}},
              {"screens", std::move(screens)},
              {"v2Bundle", Json{{"documents", std::move(bundle)}}}};
}

// One pending submission. snapshot is the content under review, and baseSnapshot is the content it
// is compared against.
struct SeedSubmission {
  const char* versionId;
  const char* gameId;
  const char* version;
  const char* description;
  const char* reviewType;
  int hoursAgo;
  bool snapshotAvailable;
  bool worldPrepared;
  Json worldTypes;
  Json snapshot;
  Json baseSnapshot;  // null for a game never published
};

}  // namespace

// Adds the pending submissions only for games that already exist, so it depends on seedIfEmpty
// having run first.
void seedModerationIfEmpty(Database& db) {
  if (db.meta(QStringLiteral("moderation-seeded")) == QStringLiteral("1")) return;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const qint64 hour = 3600LL * 1000;
  const char* deepSmall = "Dig deep, light the tunnels, bring the crew home.";
  const char* deepFull =
      "A co-operative descent: map the caves, build lifts and keep the lanterns lit before the deep wakes up.";
  const char* harborFull = "Run an airship harbour: trade goods between floating islands and race the seasonal winds.";
  // Each entry pairs a submitted snapshot with its base: deep-mine changes its text, screenshots
  // and localizations; sandcastle is a first publication with no base; cloud-harbor renames the
  // game and has no snapshot available.
  const std::vector<SeedSubmission> submissions = {
      {"deep-mine-v2", "deep-mine", "2.2.0", "Crystal caverns, a second lift and a night shift for the crew.", "update",
       5, true, true, Json::array({"default"}),
       snapshotOf("deep-mine", "Deep Mine Expedition", "Dig deeper: crystal caverns and a night shift for the crew.",
                  deepFull, true, Json::array({"2", "8"}), Json{{"ru", Json{{"name", "Экспедиция в шахту"}}},
                                                                {"uk", Json{{"name", "Експедиція в шахту"}}}},
                  3, 4),
       snapshotOf("deep-mine", "Deep Mine Expedition", deepSmall, deepFull, true, Json::array({"2", "8"}),
                  Json{{"ru", Json{{"name", "Экспедиция в шахту"}}}}, 2, 2)},
      {"sandcastle-v3", "sandcastle", "0.3.0", "First public build: tide pools, sand towers and a weekly contest.",
       "new", 26, true, false, Json::array({"default", "flat", "amplified"}),
       snapshotOf("sandcastle", "Sandcastle", "Build sand towers before the tide comes in.",
                  "Build sand towers with friends before the tide comes in; the best castle of the week stays on the "
                  "beach.",
                  false, Json::array({"7", "9"}), Json::object(), 2, 1),
       Json()},
      {"cloud-harbor-v2", "cloud-harbor", "1.3.0", "Storm season: new routes and a lighthouse.", "update", 50, false,
       true, Json::array({"default"}),
       snapshotOf("cloud-harbor", "Cloud Harbor: Storm Season", "Trade between floating islands, now in storms.",
                  harborFull, true, Json::array({"6"}), Json::object(), 3, 2),
       snapshotOf("cloud-harbor", "Cloud Harbor", "Trade between floating islands.", harborFull, true,
                  Json::array({"6"}), Json::object(), 3, 2)},
  };
  db.transaction([&] {
    for (const SeedSubmission& s : submissions) {
      const QString versionId = QString::fromLatin1(s.versionId);
      const QString gameId = QString::fromLatin1(s.gameId);
      // A submission whose game row is absent is skipped without error, and the flag below is
      // still set.
      if (!db.scalar(QStringLiteral("SELECT 1 FROM games WHERE id = ?"), {gameId})) continue;
      // hoursAgo in milliseconds; sandcastle's 26 hours gives now minus 93,600,000.
      const qint64 submitted = now - s.hoursAgo * hour;
      // INSERT OR IGNORE leaves an existing row with the same version id untouched. A new row is
      // always IN_REVIEW (status 1), not in production, and built on kLatestCoreVersion.
      db.exec(QStringLiteral("INSERT OR IGNORE INTO game_versions (id, game_id, version, description, status, status_name,"
                             " created_ms, production_ms, core_version, is_production, world_type)"
                             " VALUES (?, ?, ?, ?, 1, 'IN_REVIEW', ?, NULL, ?, 0, ?)"),
              {versionId, gameId, QString::fromLatin1(s.version), QString::fromUtf8(s.description), submitted,
               QString::fromLatin1(kLatestCoreVersion),
               s.worldPrepared ? QVariant(QStringLiteral("default")) : QVariant()});
      // Written as text JSON. base_snapshot stays NULL when baseSnapshot is null, as for the
      // sandcastle submission.
      db.exec(QStringLiteral("INSERT OR IGNORE INTO moderation_submissions (version_id, game_id, review_type, submitted_ms,"
                             " snapshot, base_snapshot, snapshot_available, world_types)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
              {versionId, gameId, QString::fromLatin1(s.reviewType), submitted, fromStd(s.snapshot.dump()),
               s.baseSnapshot.is_null() ? QVariant() : QVariant(fromStd(s.baseSnapshot.dump())),
               s.snapshotAvailable, fromStd(s.worldTypes.dump())});
    }
    // Written only once the loop has finished, inside the same transaction as the inserts.
    db.setMeta(QStringLiteral("moderation-seeded"), QStringLiteral("1"));
  });
}

}  // namespace tessora::sandbox
