/*
 * Backs the vault with the public items map: unreachable reads as empty and throws
 * CredentialVaultError on writes and removals, refuseWrites fails writes only, and the counters
 * count only calls that passed those checks.
 */
#include "support/memory_credential_vault.h"

namespace tessora::test {

QCoro::Task<std::optional<QString>> MemoryCredentialVault::readPassword(QString account) {
  if (!reachable || !items.contains(account)) co_return std::nullopt;
  co_return items.value(account);
}

QCoro::Task<void> MemoryCredentialVault::writePassword(QString account, QString password) {
  if (!reachable || refuseWrites) throw CredentialVaultError("vault unavailable");
  ++writes;
  items.insert(account, password);
  co_return;
}

QCoro::Task<void> MemoryCredentialVault::deletePassword(QString account) {
  if (!reachable) throw CredentialVaultError("vault unavailable");
  ++removals;
  items.remove(account);
  co_return;
}

}  // namespace tessora::test
