#pragma once

// Client of the launcher service's update channel: what the newest launcher for this platform is,
// and the download of its package. Download addresses must use https (http only on this machine's
// loopback names); they are checked when the answer is read and again when a download starts.

#include "services/desktop/runtime_platform.h"
#include "services/http_transport.h"
#include "utils/service_exception.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <optional>

namespace tessora {

enum class LauncherUpdateError {
  failed,              // anything not listed below (the hand-over to the new version included)
  unavailable,         // no answer: time-out, socket, TLS or protocol failure
  httpStatus,          // a status outside 200 to 299
  invalidAnswer,       // not UTF-8, not JSON, not an object, too large or too deeply nested
  addressNotAllowed,   // a download address that is neither https nor loopback http
  fileSystem,          // the package could not be written, moved or replaced
  packageNotVerified,  // the package is missing or its size or digest differ
  signatureInvalid,    // the build pins a publisher key and the offer's signature does not verify
  olderThanAccepted,   // a version below one this installation already accepted
};

class LauncherUpdateException : public CodedServiceException<LauncherUpdateError> {
 public:
  explicit LauncherUpdateException(QString message, LauncherUpdateError code = LauncherUpdateError::failed)
      : CodedServiceException(std::move(message), code) {}
};

// The package of an offered update.
struct LauncherUpdatePackage {
  QString fileName = QStringLiteral("launcher-update.bin");  // as sent; see safeUpdateFileName
  qint64 size = 0;                                            // 0 or less: unknown
  QString sha256;                                             // lower case
  QUrl downloadUrl;                                           // resolved and allowed
  QString signature;                                          // base64 Ed25519; empty when not sent

  // "file_name" (else "path"), "size", "sha256", "download_url", "signature". Throws LauncherUpdateException when
  // the download address is not allowed.
  static LauncherUpdatePackage fromJson(const nlohmann::ordered_json& object, const QUrl& baseUrl);

  friend bool operator==(const LauncherUpdatePackage&, const LauncherUpdatePackage&) = default;
};

// The answer of the current-version request.
struct LauncherUpdateInfo {
  QString channel = QStringLiteral("stable");
  QString currentVersion;  // the newest launcher version; empty when not given
  bool updateAvailable = false;
  bool mandatory = false;
  std::optional<LauncherUpdatePackage> package;  // "artifact", else "package", when that is an object

  // Throws LauncherUpdateException when the package's download address is not allowed.
  static LauncherUpdateInfo fromJson(const nlohmann::ordered_json& object, const QUrl& baseUrl);

  friend bool operator==(const LauncherUpdateInfo&, const LauncherUpdateInfo&) = default;
};

// Throws LauncherUpdateException "Launcher update URL must use HTTPS or localhost: <address>" unless
// the scheme is https, or http with the host localhost, 127.0.0.1 or ::1 (letter case ignored).
void ensureAllowedLauncherUpdateUrl(const QUrl& url);

// One safe path segment from a name sent by the service: backslashes count as "/", the part after
// the last "/" is taken and trimmed; empty, "." and ".." give the fallback.
QString safeUpdatePathSegment(const QString& name, const QString& fallback);
inline QString safeUpdateFileName(const QString& name) {
  return safeUpdatePathSegment(name, QStringLiteral("launcher-update.bin"));
}

class LauncherUpdateApi {
 public:
  static constexpr std::chrono::milliseconds kTimeLimit{20000};

  // The launcher service address of this build.
  static QUrl defaultBaseUrl();

  explicit LauncherUpdateApi(QUrl baseUrl = defaultBaseUrl(), http::Transport transport = http::Transport());

  const QUrl& baseUrl() const { return baseUrl_; }

  // GET /v1/launcher/current/<os>/<arch>?version=<current version>.
  QCoro::Task<LauncherUpdateInfo> fetchCurrent(RuntimePlatform platform, QString currentVersion) const;

  // Checks the address, then writes the body of a GET of it to `destination` from empty; onBytes gets
  // each chunk's length. No retry, no length check (the caller verifies size and digest). A file left
  // by a failed download is the caller's to remove.
  QCoro::Task<void> downloadFile(QUrl url, QString destination, std::function<void(qint64)> onBytes) const;

  // "Launcher update backend returned HTTP <status>."
  static QString httpFailureMessage(int status);

 private:
  QUrl baseUrl_;
  http::Transport transport_;
};

}  // namespace tessora
