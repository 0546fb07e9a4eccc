#include "store/crypto.h"

#include <QFile>
#include <QRandomGenerator>

#include <openssl/evp.h>

#include <memory>

namespace tessora::sandbox {

namespace {
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

QByteArray finishHex(EVP_MD_CTX* context) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest, &length);
  return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex();
}
}  // namespace

QByteArray sha256Hex(const QByteArray& data) {
  DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
  EVP_DigestUpdate(context.get(), data.constData(), size_t(data.size()));
  return finishHex(context.get());
}

std::optional<QByteArray> sha256FileHex(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
  QByteArray buffer(1 << 20, Qt::Uninitialized);
  while (true) {
    const qint64 n = file.read(buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    EVP_DigestUpdate(context.get(), buffer.constData(), size_t(n));
  }
  return finishHex(context.get());
}

QString randomToken(int byteCount) {
  QByteArray bytes(byteCount, Qt::Uninitialized);
  QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray randomSalt() {
  QByteArray salt(16, Qt::Uninitialized);
  QRandomGenerator::system()->generate(salt.begin(), salt.end());
  return salt;
}

QByteArray passwordDigest(const QString& password, const QByteArray& salt, int iterations) {
  // PBKDF2-HMAC-SHA-256 (the digest QPasswordDigestor::deriveKeyPbkdf2 gives, about 20 times faster here).
  const QByteArray utf8 = password.toUtf8();
  QByteArray key(32, Qt::Uninitialized);
  if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                        int(salt.size()), iterations, EVP_sha256(), int(key.size()),
                        reinterpret_cast<unsigned char*>(key.data())) != 1) {
    return {};
  }
  return key;
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace tessora::sandbox
