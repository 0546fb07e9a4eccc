/*
 * Builds the exact text that a launcher update offer is signed over, checks Ed25519 signatures of
 * it with OpenSSL, and keeps a per-installation record of the highest launcher version accepted.
 * verifyLauncherUpdateSignature ties these together: it decodes the package's base64 signature,
 * rebuilds the statement from the offer and the running platform, and checks it against the raw
 * key that pinnedUpdateKey makes from the build's base64 text. The version record is a small text
 * file whose path launcherUpdateHighestVersionFile derives from the data folder.
 * acceptedLauncherUpdateVersion reads it, and recordAcceptedLauncherUpdateVersion only ever raises
 * it.
 */
#include "services/launcher_update_signature.h"

#include "utils/version_compare.h"

#include <QFile>
#include <QSaveFile>

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace tessora {

namespace {

// Raw Ed25519 sizes: a public key is 32 bytes and a signature 64. Both are checked before OpenSSL
// sees them.
constexpr qsizetype kKeyBytes = 32;
constexpr qsizetype kSignatureBytes = 64;

}  // namespace

QByteArray launcherUpdateStatement(const LauncherUpdateInfo& info, const RuntimePlatform& platform) {
  // An offer without a package still yields a statement, built from a default-constructed package,
  // so this function never fails for a missing package. verifyLauncherUpdateSignature rejects such
  // an offer separately, because it has no signature text.
  const LauncherUpdatePackage package = info.package.value_or(LauncherUpdatePackage{});
  // The signer must produce these bytes exactly. Changing the header, a field name, the order of
  // the lines or how a value is formatted makes every existing signature fail to verify.
  QByteArray text = "tessora-launcher-update-v1\n";
  const auto line = [&text](const char* name, const QString& value) {
    text += name;
    text += '=';
    // A line break in a value would let one field pose as another.
    QString flat = value;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    text += flat.toUtf8();
    text += '\n';
  };
  line("channel", info.channel);
  line("version", info.currentVersion);
  line("mandatory", info.mandatory ? QStringLiteral("true") : QStringLiteral("false"));
  line("os", platform.os);
  line("arch", platform.arch);
  line("file_name", package.fileName);
  line("size", QString::number(package.size));
  // The digest is lower-cased, so an offer that spells it in upper-case hex yields the same
  // statement as its lower-case form.
  line("sha256", package.sha256.toLower());
  return text;
}

bool verifyEd25519(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature) {
  if (publicKey.size() != kKeyBytes || signature.size() != kSignatureBytes) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                  std::size_t(publicKey.size())),
      &EVP_PKEY_free);
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // Ed25519 is used in one-shot mode: no digest is named at init, and the whole message goes to
  // EVP_DigestVerify in one call, because OpenSSL does not stream updates for this algorithm.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // Only a result of exactly 1 counts as valid. Both 0 and negative error results give false.
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                          std::size_t(signature.size()), reinterpret_cast<const unsigned char*>(message.constData()),
                          std::size_t(message.size())) == 1;
}

QByteArray pinnedUpdateKey(const QString& base64) {
  const QByteArray text = base64.trimmed().toLatin1();
  // Blank or whitespace-only text means the build pins no key, and gives an empty array rather
  // than an error.
  if (text.isEmpty()) return {};
  // Strict decoding: any character outside the base64 alphabet aborts. The decoded key must then
  // be exactly 32 bytes, which is a 44-character base64 text ending in one padding sign.
  const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() != kKeyBytes) {
    throw std::invalid_argument("The pinned launcher update key is not a 32-byte Ed25519 key in base64");
  }
  return decoded.decoded;
}

void verifyLauncherUpdateSignature(const LauncherUpdateInfo& info, const RuntimePlatform& platform,
                                   const QByteArray& publicKey) {
  const QByteArray text = info.package ? info.package->signature.trimmed().toLatin1() : QByteArray();
  const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
  // A missing package or a blank signature gives empty text, which base64 decoding accepts as
  // empty bytes, so the explicit isEmpty test is what rejects it. A key that is not 32 bytes also
  // ends in the exception, since verifyEd25519 returns false for it.
  if (text.isEmpty() || !decoded ||
      !verifyEd25519(publicKey, launcherUpdateStatement(info, platform), decoded.decoded)) {
    throw LauncherUpdateException(QStringLiteral("Launcher update ") + info.currentVersion +
                                      QStringLiteral(" is not signed by the launcher's publisher."),
                                  LauncherUpdateError::signatureInvalid);
  }
}

QString launcherUpdateHighestVersionFile(const QString& dataRoot) {
  return dataRoot + QStringLiteral("/launcher-update-highest-version.txt");
}

QString acceptedLauncherUpdateVersion(const QString& file) {
  QFile record(file);
  if (!record.open(QIODevice::ReadOnly)) return {};
  // A file that cannot be opened reads as no record. At most the first 256 bytes are read, and
  // surrounding whitespace, such as the trailing newline written below, is trimmed.
  return QString::fromUtf8(record.read(256)).trimmed();
}

void recordAcceptedLauncherUpdateVersion(const QString& file, const QString& version) {
  const QString recorded = acceptedLauncherUpdateVersion(file);
  // Nothing is written when a version is already recorded and isLauncherVersionNewer does not
  // report the new one as newer than it.
  if (!recorded.isEmpty() && !isLauncherVersionNewer(version, recorded)) return;
  // QSaveFile writes to a temporary file and replaces the record only on commit, so a failed write
  // leaves the previous record intact. A failure to open and a failure to commit both throw
  // fileSystem.
  QSaveFile record(file);
  if (!record.open(QIODevice::WriteOnly)) {
    throw LauncherUpdateException(QStringLiteral("Could not write ") + file, LauncherUpdateError::fileSystem);
  }
  record.write(version.toUtf8() + '\n');
  if (!record.commit()) {
    throw LauncherUpdateException(QStringLiteral("Could not write ") + file, LauncherUpdateError::fileSystem);
  }
}

}  // namespace tessora
