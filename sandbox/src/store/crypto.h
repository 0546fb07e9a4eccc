#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tessora::sandbox {

// Lower-case hexadecimal SHA-256.
QByteArray sha256Hex(const QByteArray& data);
// Of a file's content, streamed; nullopt when it cannot be read.
std::optional<QByteArray> sha256FileHex(const QString& path);

// Random bytes from the system's generator, as URL-safe base64 without padding.
QString randomToken(int byteCount);

// Salted PBKDF2-HMAC-SHA-256.
QByteArray passwordDigest(const QString& password, const QByteArray& salt, int iterations);
QByteArray randomSalt();

bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

// The Ed25519 signature (64 bytes) of `message` under the private key in `pem` (PKCS#8); empty when
// the key does not read.
QByteArray ed25519Sign(const QByteArray& pem, const QByteArray& message);

}  // namespace tessora::sandbox
