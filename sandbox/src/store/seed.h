#pragma once

// First-start content of the sandbox: the accounts (a player, a creator and a moderator, plus the
// studio account that owns the official games and cannot sign in) and the game catalogue.

#include "store/account_store.h"
#include "store/database.h"

#include <QString>
#include <QStringList>

namespace tessora::sandbox {

inline constexpr char kDefaultSeedPassword[] = "tessora-demo";

// The development key that signs launcher update offers unless --update-signing-key names another
// (PKCS#8 PEM). Its public half is pinned by the sandbox build preset of the launcher; it signs
// nothing outside this machine's stand-in services.
inline constexpr char kDevelopmentUpdateSigningKey[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MC4CAQAwBQYDK2VwBCIEIOIJFIkijlDPyzp/DbzngICSVqeGHr+WYg9vlil+r7Gm\n"
    "-----END PRIVATE KEY-----\n";
inline constexpr char kLatestCoreVersion[] = "1.4.0";
inline constexpr char kOldestSupportedCoreVersion[] = "1.0.0";

// Seeds an empty database; returns the logins it created (empty when the database was seeded
// before).
QStringList seedIfEmpty(Database& db, AccountStore& accounts, const QString& seedPassword);

}  // namespace tessora::sandbox
