/*
 * Owns one named Qt SQLite connection, creates the schema when opened, and runs every statement
 * prepared with positional bound values. exec and scalar throw std::runtime_error on failure.
 * transaction turns such a throw into a rollback and rethrows it, so callers can group several
 * writes that land together or not at all. The meta table holds key-value marks such as whether
 * seed data has been written. open must be called before any other method, and the destructor
 * tears the connection down only when open ran.
 */
#include "store/database.h"

#include <QSqlError>
#include <QUuid>

#include <stdexcept>

namespace tessora::sandbox {

namespace {
// Every statement uses IF NOT EXISTS, so open can run on an existing file without touching its
// data; existing tables are not altered, so a changed column list here does not reach a file
// created before. Logins are unique without regard to case (COLLATE NOCASE), and email is unique
// but nullable. JSON-valued columns default to '{}' or '[]'.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS users ("
    " id TEXT PRIMARY KEY, login TEXT NOT NULL UNIQUE COLLATE NOCASE, email TEXT UNIQUE COLLATE NOCASE,"
    " real_name TEXT, password_salt BLOB, password_digest BLOB, password_iterations INTEGER,"
    " role TEXT NOT NULL DEFAULT 'Player', is_admin INTEGER NOT NULL DEFAULT 0,"
    " rights TEXT NOT NULL DEFAULT '{}', permissions TEXT NOT NULL DEFAULT '[]',"
    " default_language TEXT, email_confirmed INTEGER NOT NULL DEFAULT 0,"
    " email_change_used INTEGER NOT NULL DEFAULT 0, pending_email TEXT, pending_email_sent_at INTEGER,"
    " created_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS tokens (token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, created_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS email_confirmations ("
    " token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, address TEXT NOT NULL, kind TEXT NOT NULL,"
    " confirmed INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS categories ("
    " id TEXT PRIMARY KEY, url TEXT NOT NULL, name TEXT NOT NULL, description TEXT NOT NULL,"
    " translated_name TEXT NOT NULL DEFAULT '{}', position INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS games ("
    " id TEXT PRIMARY KEY, name TEXT NOT NULL, small_description TEXT, full_description TEXT,"
    " translated_small TEXT NOT NULL DEFAULT '{}', creator_id TEXT NOT NULL,"
    " published INTEGER NOT NULL, is_private INTEGER NOT NULL, categories TEXT NOT NULL DEFAULT '[]',"
    " online_players INTEGER NOT NULL DEFAULT 0, favorites_base INTEGER NOT NULL DEFAULT 0,"
    " visits INTEGER NOT NULL DEFAULT 0, size_mb INTEGER NOT NULL DEFAULT 0, first_publish_ms INTEGER,"
    " screenshot_count INTEGER NOT NULL DEFAULT 3, hue INTEGER NOT NULL DEFAULT 200,"
    " client_mode TEXT NOT NULL DEFAULT 'play', position INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS game_versions ("
    " id TEXT PRIMARY KEY, game_id TEXT NOT NULL, version TEXT NOT NULL, description TEXT NOT NULL DEFAULT '',"
    " status INTEGER NOT NULL, status_name TEXT, created_ms INTEGER NOT NULL, production_ms INTEGER,"
    " core_version TEXT, is_production INTEGER NOT NULL DEFAULT 0, world_type TEXT)",
    "CREATE TABLE IF NOT EXISTS game_servers ("
    " game_id TEXT NOT NULL, server_id TEXT NOT NULL, slots INTEGER NOT NULL, online INTEGER NOT NULL,"
    " position INTEGER NOT NULL, PRIMARY KEY (game_id, server_id))",
    "CREATE TABLE IF NOT EXISTS game_members (game_id TEXT NOT NULL, user_id TEXT NOT NULL, role TEXT NOT NULL,"
    " PRIMARY KEY (game_id, user_id))",
    "CREATE TABLE IF NOT EXISTS favorites (user_id TEXT NOT NULL, game_id TEXT NOT NULL, added_at INTEGER NOT NULL,"
    " PRIMARY KEY (user_id, game_id))",
    "CREATE TABLE IF NOT EXISTS moderation_submissions ("
    " version_id TEXT PRIMARY KEY, game_id TEXT NOT NULL, review_type TEXT NOT NULL, submitted_ms INTEGER NOT NULL,"
    " snapshot TEXT NOT NULL, base_snapshot TEXT, snapshot_available INTEGER NOT NULL DEFAULT 1,"
    " world_types TEXT NOT NULL DEFAULT '[\"default\"]', decision TEXT NOT NULL DEFAULT 'pending',"
    " decided_by TEXT, decided_ms INTEGER, comment TEXT)",
    "CREATE TABLE IF NOT EXISTS launcher_updates ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, channel TEXT NOT NULL, os TEXT NOT NULL, arch TEXT NOT NULL,"
    " version TEXT NOT NULL, file_name TEXT NOT NULL, stored_path TEXT NOT NULL, size INTEGER NOT NULL,"
    " sha256 TEXT NOT NULL, mandatory INTEGER NOT NULL, published_at INTEGER NOT NULL,"
    " withdrawn INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS messenger_dialogs ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, title TEXT NOT NULL DEFAULT '',"
    " description TEXT NOT NULL DEFAULT '', avatar_file TEXT, created_by TEXT, direct_key TEXT UNIQUE,"
    " pinned_message_id INTEGER, created_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS messenger_members ("
    " dialog_id INTEGER NOT NULL, user_id TEXT NOT NULL, role TEXT NOT NULL DEFAULT 'member',"
    " last_read_id INTEGER NOT NULL DEFAULT 0, joined_at INTEGER NOT NULL, PRIMARY KEY (dialog_id, user_id))",
    "CREATE TABLE IF NOT EXISTS messenger_messages ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, dialog_id INTEGER NOT NULL, from_user_id TEXT NOT NULL,"
    " text TEXT NOT NULL DEFAULT '', kind TEXT NOT NULL DEFAULT 'text', payload TEXT, client_message_id TEXT,"
    " created_at INTEGER NOT NULL, edited_at INTEGER, deleted_at INTEGER)",
    "CREATE INDEX IF NOT EXISTS messenger_messages_by_dialog ON messenger_messages (dialog_id, id)",
    "CREATE TABLE IF NOT EXISTS messenger_game_invites ("
    " invite_id TEXT PRIMARY KEY, message_id INTEGER NOT NULL, game_id TEXT NOT NULL, server_id TEXT NOT NULL,"
    " instance INTEGER NOT NULL, request_id TEXT NOT NULL, inviter_id TEXT NOT NULL, expires_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS topup_packages ("
    " id TEXT PRIMARY KEY, title TEXT NOT NULL DEFAULT '', veltos_amount INTEGER NOT NULL,"
    " price_minor INTEGER NOT NULL, money_currency TEXT NOT NULL, available INTEGER NOT NULL DEFAULT 1,"
    " apple_product_id TEXT NOT NULL DEFAULT '', google_product_id TEXT NOT NULL DEFAULT '', position INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS wallets (user_id TEXT PRIMARY KEY, balance INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS wallet_purchases ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, user_id TEXT NOT NULL, package_id TEXT NOT NULL, veltos INTEGER NOT NULL,"
    " price_minor INTEGER NOT NULL, money_currency TEXT NOT NULL, created_at INTEGER NOT NULL)",
};
}  // namespace

Database::~Database() {
  // Without open no connection was registered, so there is nothing to close or remove.
  if (connectionName_.isEmpty()) return;
  db_.close();
  // Drops this object's handle first, because Qt's removeDatabase expects no QSqlDatabase to still
  // refer to the connection.
  db_ = QSqlDatabase();
  QSqlDatabase::removeDatabase(connectionName_);
}

bool Database::open(const QString& path, QString* error) {
  // A fresh UUID in the name keeps each Database's connection apart in Qt's process-wide
  // connection registry.
  connectionName_ = QStringLiteral("sandbox-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
  db_.setDatabaseName(path);
  // Waits up to 5000 ms for a lock held by another connection or process instead of failing at
  // once.
  db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
  if (!db_.open()) {
    *error = db_.lastError().text();
    return false;
  }
  try {
    // Write-ahead logging lets readers go on while another connection writes.
    exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    // Schema failures arrive as exceptions from exec and become a false return with the message;
    // error must be non-null.
    for (const char* statement : kSchema) exec(QString::fromLatin1(statement));
  } catch (const std::exception& e) {
    *error = QString::fromUtf8(e.what());
    return false;
  }
  return true;
}

QSqlQuery Database::exec(const QString& sql, const QVariantList& values) {
  QSqlQuery query(db_);
  // The statement is prepared first, then the values are bound in list order to its ?
  // placeholders.
  if (!query.prepare(sql)) {
    throw std::runtime_error("SQL prepare failed: " + query.lastError().text().toStdString());
  }
  for (const QVariant& value : values) query.addBindValue(value);
  if (!query.exec()) throw std::runtime_error("SQL failed: " + query.lastError().text().toStdString());
  // The query comes back positioned before its first row, so callers must call next.
  return query;
}

std::optional<QVariant> Database::scalar(const QString& sql, const QVariantList& values) {
  QSqlQuery query = exec(sql, values);
  // Only a missing row gives nullopt. A row whose value is NULL, such as MAX over no rows, gives a
  // null QVariant, which callers must test with isNull.
  if (!query.next()) return std::nullopt;
  return query.value(0);
}

void Database::transaction(const std::function<void()>& work) {
  // The work runs between begin and commit. Any exception, including std::runtime_error from exec,
  // rolls back and is rethrown to the caller.
  db_.transaction();
  try {
    work();
  } catch (...) {
    db_.rollback();
    throw;
  }
  // Reached only when the work returned normally.
  db_.commit();
}

QString Database::meta(const QString& key) const {
  // Built directly rather than through exec, because exec is not const. A failing query yields an
  // empty string instead of throwing, so a missing key and a failure look the same.
  QSqlQuery query(db_);
  query.prepare(QStringLiteral("SELECT value FROM meta WHERE key = ?"));
  query.addBindValue(key);
  if (query.exec() && query.next()) return query.value(0).toString();
  return {};
}

void Database::setMeta(const QString& key, const QString& value) {
  // Upsert: inserts the key, or overwrites its value when the key already exists.
  exec(QStringLiteral("INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
       {key, value});
}

}  // namespace tessora::sandbox
