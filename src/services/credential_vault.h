#pragma once

// The operating system's credential vault, reduced to what the saved sign-in needs: one secret per
// account name under the launcher's own service name. A vault that cannot be reached reads as empty.

#include <QString>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tessora {

class CredentialVaultError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CredentialVault {
 public:
  virtual ~CredentialVault() = default;

  // The stored secret of the account; none when there is no item or the vault cannot be reached.
  virtual QCoro::Task<std::optional<QString>> readPassword(QString account) = 0;
  // Stores (or replaces) the secret; throws CredentialVaultError when the vault refuses or is unreachable.
  virtual QCoro::Task<void> writePassword(QString account, QString password) = 0;
  // Removes the item; a missing item is not an error. Throws CredentialVaultError on other failures.
  virtual QCoro::Task<void> deletePassword(QString account) = 0;
};

// The vault's service name for the launcher's items.
inline constexpr char kCredentialVaultService[] = "Tessora Launcher";

// The platform vault (Secret Service on Linux, the keychain on macOS). Each call gives up after
// `limit` (a locked vault may wait for the user) and then behaves as an unreachable vault.
std::shared_ptr<CredentialVault> makeSystemCredentialVault(
    QString service = QString::fromLatin1(kCredentialVaultService),
    std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace tessora
