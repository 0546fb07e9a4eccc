#pragma once

// Trust in a launcher update beyond its digest. A build may pin an Ed25519 public key; the update
// service then signs, per offered package, a short statement that names the channel, the version,
// whether it is mandatory, the platform and the package's name, size and SHA-256. The package itself
// is covered through its digest, which the download is checked against. An update whose statement does
// not verify is not downloaded.

#include "services/desktop/runtime_platform.h"
#include "services/launcher_update_api.h"

#include <QByteArray>
#include <QString>

namespace tessora {

// The signed text, one "name=value" line each after a first line naming the format:
//   tessora-launcher-update-v1
//   channel=stable
//   version=1.2.3
//   mandatory=false
//   os=linux
//   arch=x64
//   file_name=Tessora-Launcher.zip
//   size=1234
//   sha256=<64 lower-case hex digits>
QByteArray launcherUpdateStatement(const LauncherUpdateInfo& info, const RuntimePlatform& platform);

// Whether `signature` (64 bytes) is a valid Ed25519 signature of `message` under `publicKey` (the raw
// 32-byte key).
bool verifyEd25519(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature);

// The build's pinned key, raw (32 bytes), from its base64 text; empty when the build pins none. Throws
// std::invalid_argument for a text that is not a 32-byte key in base64.
QByteArray pinnedUpdateKey(const QString& base64);

// Throws LauncherUpdateException (signatureInvalid) unless the offered package carries a base64
// signature that verifies under `publicKey`.
void verifyLauncherUpdateSignature(const LauncherUpdateInfo& info, const RuntimePlatform& platform,
                                   const QByteArray& publicKey);

// The highest launcher version this installation accepted for installing, kept in a file of the data
// folder so that an older one is never installed again; empty when none was recorded (or the file does
// not read).
QString launcherUpdateHighestVersionFile(const QString& dataRoot);
QString acceptedLauncherUpdateVersion(const QString& file);
// Records `version` when it is higher than the one recorded (written whole or not at all).
void recordAcceptedLauncherUpdateVersion(const QString& file, const QString& version);

}  // namespace tessora
