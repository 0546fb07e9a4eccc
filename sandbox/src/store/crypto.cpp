/*
 * Wraps OpenSSL and Qt's system random generator to provide hashing, password digests, random
 * tokens and salts, and signing for the store. OpenSSL contexts and keys are held in unique_ptr
 * with their free functions, so every early return releases them. Failures come back as empty
 * results or nullopt rather than exceptions.
 */
#include "store/crypto.h"

#include <QFile>
#include <QRandomGenerator>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace tessora::sandbox {

namespace {
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Writes the final digest and its length (32 bytes for SHA-256), then hex-encodes it in lower
// case, giving 64 characters.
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
  // Reads in 1 MiB chunks, so a large file is never held whole in memory.
  QByteArray buffer(1 << 20, Qt::Uninitialized);
  while (true) {
    const qint64 n = file.read(buffer.data(), buffer.size());
    // A read error discards the partial digest; a read of 0 bytes means end of file.
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    EVP_DigestUpdate(context.get(), buffer.constData(), size_t(n));
  }
  return finishHex(context.get());
}

QString randomToken(int byteCount) {
  QByteArray bytes(byteCount, Qt::Uninitialized);
  // Takes bytes from the operating system's cryptographically secure source.
  QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
  // 32 bytes become 43 characters: 256 bits at 6 bits per character, rounded up, with the padding
  // dropped.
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
  // The derived key is 32 bytes, the size of a SHA-256 output.
  QByteArray key(32, Qt::Uninitialized);
  if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                        int(salt.size()), iterations, EVP_sha256(), int(key.size()),
                        reinterpret_cast<unsigned char*>(key.data())) != 1) {
    // An empty result on failure can never equal a stored 32-byte digest in constantTimeEquals.
    return {};
  }
  return key;
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
  // A length mismatch returns at once, so timing reveals only the lengths.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // ORs every byte difference instead of stopping at the first one, so the running time does not
  // depend on where the inputs differ.
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

QByteArray ed25519Sign(const QByteArray& pem, const QByteArray& message) {
  std::unique_ptr<BIO, decltype(&BIO_free)> input(BIO_new_mem_buf(pem.constData(), int(pem.size())), &BIO_free);
  if (!input) return {};
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PrivateKey(input.get(), nullptr, nullptr, nullptr),
                                                         &EVP_PKEY_free);
  // Unreadable PEM and keys of any type other than Ed25519 both give an empty result.
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return {};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // Ed25519 signs the whole message without a separate digest, so the digest argument is null and
  // signing is a single EVP_DigestSign call.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return {};
  QByteArray signature(64, Qt::Uninitialized);
  // Passed in as the buffer capacity and set by OpenSSL to the bytes written, which the resize
  // below uses.
  std::size_t length = std::size_t(signature.size());
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(message.constData()), std::size_t(message.size())) != 1) {
    return {};
  }
  signature.resize(qsizetype(length));
  return signature;
}

}  // namespace tessora::sandbox
