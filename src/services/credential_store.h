#pragma once

// The saved sign-in: "auth_session.json" in the data root (login, session and profile data, never
// the password) plus the password in the credential vault under the login. The file is owner-only
// and replaced whole in one step.

#include "services/credential_vault.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tessora {

struct SavedCredentials {
  QString login;     // trimmed
  QString password;  // "" when unknown
  std::optional<QString> userId;
  std::optional<QString> accessToken;
  std::optional<QString> displayName;
  std::optional<QString> email;

  bool isValid() const;     // login not blank and password not empty
  bool hasSession() const;  // user id and token both present and not blank
  SavedCredentials withoutSession() const;

  friend bool operator==(const SavedCredentials&, const SavedCredentials&) = default;
};

class CredentialStore {
 public:
  // `dataRoot` is the launcher's data root; `legacyFile` the credentials file of an earlier version
  // (deleted unread by every read).
  CredentialStore(QString dataRoot, std::shared_ptr<CredentialVault> vault,
                  QString legacyFile = defaultLegacyFile());

  static QString defaultLegacyFile();

  QString filePath() const;

  // The saved record, or none. Never throws for unreadable or malformed files.
  QCoro::Task<std::optional<SavedCredentials>> read();

  // Stores a record; nothing when the login is blank. An empty password means "unknown" and leaves
  // the vault item alone; a vault failure does not stop the file from being written. Throws when
  // the file cannot be written.
  QCoro::Task<void> save(QString login, QString password, std::optional<QString> userId,
                         std::optional<QString> accessToken, std::optional<QString> displayName,
                         std::optional<QString> email);

  // Keeps login, password and profile data, forgets the session. Throws when the file cannot be written.
  QCoro::Task<void> clearSession();

  // Forgets everything: the file, temporary files of interrupted writes and the vault item of the
  // saved login. Never throws.
  QCoro::Task<void> clear();

 private:
  void writeFile(const SavedCredentials& record) const;
  void removeFiles() const;

  QString dataRoot_;
  std::shared_ptr<CredentialVault> vault_;
  QString legacyFile_;
};

}  // namespace tessora
