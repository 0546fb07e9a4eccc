#include "services/credential_store.h"

#include "utils/json_document.h"
#include "utils/json_values.h"
#include "utils/atomic_file.h"
#include "utils/utc_timestamp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <string>
#include <utility>

#include <unistd.h>

namespace tessora {
namespace {

using Json = nlohmann::ordered_json;

constexpr char kFileName[] = "auth_session.json";

bool isBlank(const std::optional<QString>& value) { return !value || value->trimmed().isEmpty(); }

std::optional<QString> trimmedOrNone(const std::optional<QString>& value) {
  if (isBlank(value)) return std::nullopt;
  return value->trimmed();
}

std::optional<QString> textKey(const Json& object, const char* key) { return tolerant::textOf(object, {key}); }

// The file's object, or none when it is missing, unreadable, not JSON or not an object (too large or too
// deeply nested included).
std::optional<Json> readObject(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.read(json::kMaxFileBytes + 1);  // more than the cap is refused below
  return json::objectOrNothing(bytes);
}

// Deletes the earlier version's file without reading it. The folder must be a real folder of the
// current user (it may lie in the shared temporary directory), so a planted link cannot redirect it.
void removeLegacyFile(const QString& path) {
  const QFileInfo folder(QFileInfo(path).path());
  if (folder.isSymLink() || !folder.isDir() || folder.ownerId() != ::geteuid()) return;
  QFile::remove(path);
}

QString environmentValue(const char* name, bool* isSet) {
  *isSet = qEnvironmentVariableIsSet(name);
  return qEnvironmentVariable(name);
}

}  // namespace

bool SavedCredentials::isValid() const { return !login.trimmed().isEmpty() && !password.isEmpty(); }

bool SavedCredentials::hasSession() const { return !isBlank(userId) && !isBlank(accessToken); }

SavedCredentials SavedCredentials::withoutSession() const {
  SavedCredentials copy = *this;
  copy.userId.reset();
  copy.accessToken.reset();
  return copy;
}

CredentialStore::CredentialStore(QString dataRoot, std::shared_ptr<CredentialVault> vault, QString legacyFile)
    : dataRoot_(std::move(dataRoot)), vault_(std::move(vault)), legacyFile_(std::move(legacyFile)) {}

QString CredentialStore::defaultLegacyFile() {
  bool homeSet = false;
  QString home = environmentValue("HOME", &homeSet);
  if (!homeSet) home = environmentValue("USERPROFILE", &homeSet);
  if (!homeSet || home.trimmed().isEmpty()) {
    return QDir::tempPath() + QStringLiteral("/tessora-launcher/credentials.json");
  }
  return home + QStringLiteral("/Library/Application Support/Tessora Launcher/credentials.json");
}

QString CredentialStore::filePath() const { return dataRoot_ + QLatin1Char('/') + QLatin1String(kFileName); }

QCoro::Task<std::optional<SavedCredentials>> CredentialStore::read() {
  if (!legacyFile_.isEmpty()) removeLegacyFile(legacyFile_);

  const auto object = readObject(filePath());
  if (!object) co_return std::nullopt;

  SavedCredentials record;
  record.login = textKey(*object, "login").value_or(QString());
  record.userId = textKey(*object, "userId");
  record.accessToken = textKey(*object, "accessToken");
  record.displayName = textKey(*object, "displayName");
  record.email = textKey(*object, "email");
  const QString filePassword = textKey(*object, "password").value_or(QString());

  std::optional<QString> vaultPassword;
  if (!record.login.isEmpty()) {
    auto stored = co_await vault_->readPassword(record.login);
    if (stored && !stored->isEmpty()) vaultPassword = std::move(stored);
  }
  record.password = vaultPassword ? *vaultPassword : filePassword;

  if (!record.isValid() && !record.hasSession()) co_return std::nullopt;

  // An older file keeps the password in the clear: move it into the vault, and drop it from the file
  // once the vault holds a password (never before, or the password would be lost). Vault items are
  // found by the login, so without one the password stays where it is.
  if (!filePassword.isEmpty() && !record.login.isEmpty()) {
    bool vaultHolds = vaultPassword.has_value();
    if (!vaultHolds) {
      try {
        co_await vault_->writePassword(record.login, filePassword);
        vaultHolds = true;
      } catch (...) {
      }
    }
    if (vaultHolds) {
      try {
        writeFile(record);
      } catch (...) {
      }
    }
  }
  co_return record;
}

QCoro::Task<void> CredentialStore::save(QString login, QString password, std::optional<QString> userId,
                                        std::optional<QString> accessToken, std::optional<QString> displayName,
                                        std::optional<QString> email) {
  login = login.trimmed();
  if (login.isEmpty()) co_return;
  if (!password.isEmpty()) {
    try {
      co_await vault_->writePassword(login, password);
    } catch (...) {
      // The file still carries the session, so the token sign-in survives a vault failure.
    }
  }
  SavedCredentials record{login, password, std::move(userId), std::move(accessToken), std::move(displayName),
                          std::move(email)};
  writeFile(record);
}

QCoro::Task<void> CredentialStore::clearSession() {
  const auto record = co_await read();
  if (!record) {
    removeFiles();
    co_return;
  }
  writeFile(record->withoutSession());
}

QCoro::Task<void> CredentialStore::clear() {
  QString login;
  if (const auto object = readObject(filePath())) login = textKey(*object, "login").value_or(QString());
  removeFiles();
  if (login.isEmpty()) co_return;
  try {
    co_await vault_->deletePassword(login);
  } catch (...) {
  }
}

void CredentialStore::writeFile(const SavedCredentials& record) const {
  Json object;
  object["schemaVersion"] = 1;
  object["login"] = record.login.trimmed().toStdString();
  const auto put = [&object](const char* key, const std::optional<QString>& value) {
    if (const auto text = trimmedOrNone(value)) object[key] = text->toStdString();
  };
  put("userId", record.userId);
  put("accessToken", record.accessToken);
  put("displayName", record.displayName);
  put("email", record.email);
  object["updatedAt"] = isoUtcTimestamp().toStdString();
  const std::string text = object.dump(2) + "\n";
  if (!QDir().mkpath(dataRoot_)) throw std::runtime_error("cannot create the data folder for the saved sign-in");
  writeFileAtomically(filePath(), QByteArray::fromStdString(text));
}

void CredentialStore::removeFiles() const {
  QFile::remove(filePath());
  // Temporary files of interrupted writes may still hold a token.
  const QDir folder(dataRoot_);
  const QStringList leftovers = folder.entryList({QLatin1String(kFileName) + QStringLiteral("*.tmp")},
                                                 QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : leftovers) QFile::remove(folder.filePath(name));
}

}  // namespace tessora
