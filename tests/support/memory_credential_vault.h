#pragma once

// An in-memory credential vault for tests. It can play a vault that is not there (every read empty,
// every write and removal refused), as on a machine without a keyring, or one that refuses writes.

#include "services/credential_vault.h"

#include <QMap>
#include <QString>

namespace tessora::test {

class MemoryCredentialVault final : public CredentialVault {
 public:
  QMap<QString, QString> items;  // account -> secret
  bool reachable = true;
  bool refuseWrites = false;
  int writes = 0;
  int removals = 0;

  QCoro::Task<std::optional<QString>> readPassword(QString account) override;
  QCoro::Task<void> writePassword(QString account, QString password) override;
  QCoro::Task<void> deletePassword(QString account) override;
};

}  // namespace tessora::test
