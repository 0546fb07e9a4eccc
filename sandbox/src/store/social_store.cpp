#include "store/social_store.h"

#include "store/crypto.h"

#include <QDateTime>

namespace tessora::sandbox {

namespace {

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS profiles ("
    " user_id TEXT PRIMARY KEY, status TEXT NOT NULL DEFAULT '', gender INTEGER NOT NULL DEFAULT 0,"
    " birth_day INTEGER NOT NULL DEFAULT 0, birth_month INTEGER NOT NULL DEFAULT 0,"
    " birth_year INTEGER NOT NULL DEFAULT 0, avatar_file TEXT, header_file TEXT)",
    "CREATE TABLE IF NOT EXISTS privacy ("
    " user_id TEXT PRIMARY KEY, private_profile INTEGER NOT NULL DEFAULT 0, messages TEXT NOT NULL,"
    " game_invites TEXT NOT NULL, group_invites TEXT NOT NULL, friend_requests TEXT NOT NULL, presence TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS friendships ("
    " user_id TEXT NOT NULL, friend_id TEXT NOT NULL, added_at INTEGER NOT NULL, PRIMARY KEY (user_id, friend_id))",
    "CREATE TABLE IF NOT EXISTS friend_requests ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, from_id TEXT NOT NULL, to_id TEXT NOT NULL, created_at INTEGER NOT NULL,"
    " UNIQUE (from_id, to_id))",
    "CREATE TABLE IF NOT EXISTS friend_invites ("
    " token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, expires_at INTEGER NOT NULL, max_uses INTEGER NOT NULL,"
    " uses INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS presence ("
    " user_id TEXT PRIMARY KEY, state TEXT NOT NULL, game_id TEXT NOT NULL DEFAULT '', map_name TEXT,"
    " joined_at INTEGER, last_seen_at INTEGER)",
};

struct SeedPlayer {
  const char* id;
  const char* login;
  const char* realName;
  const char* status;
};

// Players besides the seeded accounts: they cannot sign in, they only populate friends lists.
const SeedPlayer kPlayers[] = {
    {"1010", "lumen_fox", "Lena Fox", "Building a lighthouse on every island."},
    {"1011", "ridge_runner", "", "Speedrunning Deep Mine."},
    {"1012", "nova_kit", "Nova Kit", ""},
    {"1013", "pixel_sage", "Pia Sage", "Weekly winner at Pixel Plaza."},
    {"1014", "ember_jay", "Jay Ember", "Looking for a crew."},
    {"1015", "quartz_ivy", "Ivy Quartz", ""},
    {"1016", "mossy_owl", "", "Night owl, day builder."},
    {"1017", "tidal_rin", "Rin Tidal", "Boats > everything."},
    {"1018", "granite_max", "Max Granite", ""},
    {"1019", "sky_weaver", "Skye Weaver", "Cloud Harbor trader."},
};

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

void SocialStore::ensureSchema() {
  for (const char* statement : kSchema) db_.exec(QString::fromLatin1(statement));
}

bool SocialStore::seedIfEmpty(AccountStore& accounts) {
  if (db_.meta(QStringLiteral("social-seeded")) == QStringLiteral("1")) return false;
  const qint64 now = nowMs();
  const qint64 day = 24LL * 3600 * 1000;
  db_.transaction([&] {
    for (const auto& p : kPlayers) {
      if (accounts.byId(QString::fromLatin1(p.id))) continue;
      NewAccount fresh;
      fresh.id = QString::fromLatin1(p.id);
      fresh.login = QString::fromLatin1(p.login);
      fresh.realName = QString::fromUtf8(p.realName);
      accounts.create(fresh);
      SocialProfile profile;
      profile.userId = fresh.id;
      profile.status = QString::fromUtf8(p.status);
      saveProfile(profile);
    }
    SocialProfile player = profile(QStringLiteral("1001"));
    player.status = QStringLiteral("Survival first, questions later.");
    saveProfile(player);

    const QStringList playerFriends = {QStringLiteral("1002"), QStringLiteral("1010"), QStringLiteral("1011"),
                                       QStringLiteral("1012"), QStringLiteral("1013"), QStringLiteral("1018")};
    int n = 0;
    for (const QString& id : playerFriends) addFriendship(QStringLiteral("1001"), id, now - (30 - n++) * day);
    addFriendship(QStringLiteral("1002"), QStringLiteral("1003"), now - 20 * day);
    addFriendship(QStringLiteral("1002"), QStringLiteral("1019"), now - 10 * day);
    addFriendship(QStringLiteral("1003"), QStringLiteral("1010"), now - 8 * day);
    addRequest(QStringLiteral("1014"), QStringLiteral("1001"), now - 2 * day);
    addRequest(QStringLiteral("1015"), QStringLiteral("1001"), now - day / 2);
    addRequest(QStringLiteral("1001"), QStringLiteral("1016"), now - 3 * day);
    addRequest(QStringLiteral("1017"), QStringLiteral("1002"), now - day);
    addRequest(QStringLiteral("1019"), QStringLiteral("1003"), now - day);

    const auto playing = [&](const char* id, const char* gameId, const char* map, qint64 since) {
      setPresence(QString::fromLatin1(id), Presence{QStringLiteral("PLAYING"), QString::fromLatin1(gameId),
                                                    QString::fromLatin1(map), now - since, now});
    };
    playing("1010", "survival", "Lighthouse Bay", 40 * 60 * 1000);
    playing("1013", "pixel-plaza", "Plaza", 15 * 60 * 1000);
    playing("1019", "cloud-harbor", "", 5 * 60 * 1000);
    setPresence(QStringLiteral("1011"), Presence{QStringLiteral("ONLINE"), QString(), QString(), 0, now});
    setPresence(QStringLiteral("1014"), Presence{QStringLiteral("ONLINE"), QString(), QString(), 0, now});
    setPresence(QStringLiteral("1012"), Presence{QStringLiteral("OFFLINE"), QString(), QString(), 0, now - 3 * day});
    setPresence(QStringLiteral("1018"), Presence{QStringLiteral("OFFLINE"), QString(), QString(), 0, now - day});
    db_.setMeta(QStringLiteral("social-seeded"), QStringLiteral("1"));
  });
  return true;
}

SocialProfile SocialStore::profile(const QString& userId) {
  SocialProfile p;
  p.userId = userId;
  QSqlQuery q = db_.exec(QStringLiteral("SELECT status, gender, birth_day, birth_month, birth_year, avatar_file, header_file"
                                        " FROM profiles WHERE user_id = ?"),
                         {userId});
  if (q.next()) {
    p.status = q.value(0).toString();
    p.gender = q.value(1).toInt();
    p.birthDay = q.value(2).toInt();
    p.birthMonth = q.value(3).toInt();
    p.birthYear = q.value(4).toInt();
    p.avatarFile = q.value(5).toString();
    p.headerFile = q.value(6).toString();
  }
  return p;
}

void SocialStore::saveProfile(const SocialProfile& p) {
  db_.exec(QStringLiteral("INSERT OR REPLACE INTO profiles (user_id, status, gender, birth_day, birth_month, birth_year,"
                          " avatar_file, header_file) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
           {p.userId, p.status, p.gender, p.birthDay, p.birthMonth, p.birthYear,
            p.avatarFile.isEmpty() ? QVariant() : QVariant(p.avatarFile),
            p.headerFile.isEmpty() ? QVariant() : QVariant(p.headerFile)});
}

PrivacySettings SocialStore::privacy(const QString& userId) {
  PrivacySettings s;
  QSqlQuery q = db_.exec(QStringLiteral("SELECT private_profile, messages, game_invites, group_invites, friend_requests,"
                                        " presence FROM privacy WHERE user_id = ?"),
                         {userId});
  if (q.next()) {
    s.privateProfile = q.value(0).toBool();
    s.messages = q.value(1).toString();
    s.gameInvites = q.value(2).toString();
    s.groupInvites = q.value(3).toString();
    s.friendRequests = q.value(4).toString();
    s.presence = q.value(5).toString();
  }
  return s;
}

void SocialStore::savePrivacy(const QString& userId, const PrivacySettings& s) {
  db_.exec(QStringLiteral("INSERT OR REPLACE INTO privacy (user_id, private_profile, messages, game_invites, group_invites,"
                          " friend_requests, presence) VALUES (?, ?, ?, ?, ?, ?, ?)"),
           {userId, s.privateProfile, s.messages, s.gameInvites, s.groupInvites, s.friendRequests, s.presence});
}

QList<std::pair<QString, qint64>> SocialStore::friendsOf(const QString& userId) {
  QList<std::pair<QString, qint64>> out;
  QSqlQuery q = db_.exec(QStringLiteral("SELECT friend_id, added_at FROM friendships WHERE user_id = ? ORDER BY added_at, friend_id"),
                         {userId});
  while (q.next()) out.append({q.value(0).toString(), q.value(1).toLongLong()});
  return out;
}

bool SocialStore::areFriends(const QString& a, const QString& b) {
  return db_.scalar(QStringLiteral("SELECT 1 FROM friendships WHERE user_id = ? AND friend_id = ?"), {a, b}).has_value();
}

void SocialStore::addFriendship(const QString& a, const QString& b, qint64 at) {
  db_.exec(QStringLiteral("INSERT OR IGNORE INTO friendships (user_id, friend_id, added_at) VALUES (?, ?, ?), (?, ?, ?)"),
           {a, b, at, b, a, at});
}

void SocialStore::removeFriendship(const QString& a, const QString& b) {
  db_.exec(QStringLiteral("DELETE FROM friendships WHERE (user_id = ? AND friend_id = ?) OR (user_id = ? AND friend_id = ?)"),
           {a, b, b, a});
}

namespace {
QList<FriendRequest> readRequests(QSqlQuery q) {
  QList<FriendRequest> out;
  while (q.next()) {
    out.append(FriendRequest{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toLongLong()});
  }
  return out;
}
const QString kRequestColumns = QStringLiteral("SELECT id, from_id, to_id, created_at FROM friend_requests ");
}  // namespace

QList<FriendRequest> SocialStore::requestsTo(const QString& userId) {
  return readRequests(db_.exec(kRequestColumns + QStringLiteral("WHERE to_id = ? ORDER BY id"), {userId}));
}

QList<FriendRequest> SocialStore::requestsFrom(const QString& userId) {
  return readRequests(db_.exec(kRequestColumns + QStringLiteral("WHERE from_id = ? ORDER BY id"), {userId}));
}

std::optional<FriendRequest> SocialStore::request(qint64 id) {
  const auto list = readRequests(db_.exec(kRequestColumns + QStringLiteral("WHERE id = ?"), {id}));
  return list.isEmpty() ? std::nullopt : std::optional<FriendRequest>(list.first());
}

std::optional<FriendRequest> SocialStore::requestBetween(const QString& fromId, const QString& toId) {
  const auto list = readRequests(db_.exec(kRequestColumns + QStringLiteral("WHERE from_id = ? AND to_id = ?"), {fromId, toId}));
  return list.isEmpty() ? std::nullopt : std::optional<FriendRequest>(list.first());
}

qint64 SocialStore::addRequest(const QString& fromId, const QString& toId, qint64 at) {
  db_.exec(QStringLiteral("INSERT OR IGNORE INTO friend_requests (from_id, to_id, created_at) VALUES (?, ?, ?)"),
           {fromId, toId, at});
  return requestBetween(fromId, toId)->id;
}

void SocialStore::removeRequest(qint64 id) { db_.exec(QStringLiteral("DELETE FROM friend_requests WHERE id = ?"), {id}); }

Relation SocialStore::relation(const QString& userId, const QString& otherId, std::optional<FriendRequest>* request) {
  if (request) request->reset();
  if (userId == otherId) return Relation::self;
  if (areFriends(userId, otherId)) return Relation::friends;
  if (auto in = requestBetween(otherId, userId)) {
    if (request) *request = in;
    return Relation::incoming;
  }
  if (auto out = requestBetween(userId, otherId)) {
    if (request) *request = out;
    return Relation::outgoing;
  }
  return Relation::none;
}

QString SocialStore::createInvite(const QString& userId, qint64 expiresAt, int maxUses) {
  const QString token = randomToken(18);
  db_.exec(QStringLiteral("INSERT INTO friend_invites (token_hash, user_id, expires_at, max_uses) VALUES (?, ?, ?, ?)"),
           {QString::fromLatin1(sha256Hex(token.toUtf8())), userId, expiresAt, maxUses});
  return token;
}

std::optional<QString> SocialStore::inviteOwner(const QString& token) {
  if (token.trimmed().isEmpty()) return std::nullopt;
  QSqlQuery q = db_.exec(QStringLiteral("SELECT user_id, expires_at, max_uses, uses FROM friend_invites WHERE token_hash = ?"),
                         {QString::fromLatin1(sha256Hex(token.trimmed().toUtf8()))});
  if (!q.next()) return std::nullopt;
  if (q.value(1).toLongLong() < nowMs() || q.value(3).toInt() >= q.value(2).toInt()) return std::nullopt;
  return q.value(0).toString();
}

void SocialStore::countInviteUse(const QString& token) {
  db_.exec(QStringLiteral("UPDATE friend_invites SET uses = uses + 1 WHERE token_hash = ?"),
           {QString::fromLatin1(sha256Hex(token.trimmed().toUtf8()))});
}

Presence SocialStore::presence(const QString& userId) {
  Presence p;
  QSqlQuery q = db_.exec(QStringLiteral("SELECT state, game_id, map_name, joined_at, last_seen_at FROM presence WHERE user_id = ?"),
                         {userId});
  if (q.next()) {
    p.state = q.value(0).toString();
    p.gameId = q.value(1).toString();
    p.mapName = q.value(2).toString();
    p.joinedAt = q.value(3).toLongLong();
    p.lastSeenAt = q.value(4).toLongLong();
  }
  return p;
}

void SocialStore::setPresence(const QString& userId, const Presence& p) {
  db_.exec(QStringLiteral("INSERT OR REPLACE INTO presence (user_id, state, game_id, map_name, joined_at, last_seen_at)"
                          " VALUES (?, ?, ?, ?, ?, ?)"),
           {userId, p.state, p.gameId, p.mapName.isEmpty() ? QVariant() : QVariant(p.mapName),
            p.joinedAt > 0 ? QVariant(p.joinedAt) : QVariant(), p.lastSeenAt > 0 ? QVariant(p.lastSeenAt) : QVariant()});
}

QList<Account> SocialStore::search(const QString& text, int limit) {
  // LIKE with an escape character: the user's "%" and "_" are matched as themselves.
  QString pattern = text;
  pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
      .replace(QLatin1Char('%'), QStringLiteral("\\%"))
      .replace(QLatin1Char('_'), QStringLiteral("\\_"));
  pattern = QLatin1Char('%') + pattern + QLatin1Char('%');
  QSqlQuery q = db_.exec(QStringLiteral("SELECT id FROM users WHERE login LIKE ? ESCAPE '\\' OR real_name LIKE ? ESCAPE '\\'"
                                        " ORDER BY login LIMIT ?"),
                         {pattern, pattern, limit});
  QStringList ids;
  while (q.next()) ids.append(q.value(0).toString());
  QList<Account> out;
  AccountStore accounts(db_);
  for (const QString& id : ids) {
    if (auto a = accounts.byId(id)) out.append(*a);
  }
  return out;
}

}  // namespace tessora::sandbox
