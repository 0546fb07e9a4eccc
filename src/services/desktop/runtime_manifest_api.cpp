/*
 * Fetches the two manifests over the shared HTTP transport and downloads single manifest files.
 * getJson is the one path for JSON requests: it bounds time and body size and maps each answer
 * problem to a RuntimeManifestException code. Among those, only transient HTTP statuses are
 * retryable. fetchGame needs two requests in order: the current version, then its manifest.
 * downloadWithRetries wraps downloadOnce, which streams into a ".part" file and renames it over
 * the destination only after the status, the flush and the declared length all check out.
 */
#include "services/desktop/runtime_manifest_api.h"

#include "services/json_answer.h"
#include "services/service_endpoints.h"
#include "utils/fresh_file.h"
#include "utils/json_document.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>
#include <utility>

namespace tessora {

using Json = nlohmann::ordered_json;

namespace {

constexpr int kDownloadAttempts = 3;
// Pauses grow with the attempt number: 250 ms after the first failure, 500 ms after the second;
// the third failure is thrown.
constexpr std::chrono::milliseconds kRetryPauseStep{250};

// Timeouts, rate limits and server errors; every other status is final.
bool isRetryableStatus(int status) { return status == 408 || status == 429 || status >= 500; }

http::TimeLimits requestLimits() { return http::TimeLimits::uniform(RuntimeManifestApi::kRequestTimeLimit); }

// The error body as text for the failure message; a body that is not UTF-8 gives no detail.
QString errorBodyText(const http::Response& response) {
  try {
    return response.text();
  } catch (const http::TransportError&) {
    return {};
  }
}

QCoro::Task<Json> getJson(http::Transport transport, QUrl baseUrl, QString path) {
  http::Request request;
  request.url = http::joinPath(baseUrl, path);
  request.acceptJson = true;
  request.limits = requestLimits();
  request.maxBodyBytes = http::kMaxJsonAnswerBytes;
  // Transport failures are not retryable here, unlike in downloadOnce; only an HTTP status can be.
  const auto toError = [path](const http::AnswerFailure& failure) {
    switch (failure.problem) {
      case http::AnswerProblem::transport:
        return std::make_exception_ptr(
            RuntimeManifestException(failure.detail, false, RuntimeManifestError::unavailable));
      case http::AnswerProblem::status:
        return std::make_exception_ptr(RuntimeManifestException(
            RuntimeManifestApi::httpFailureMessage(path, failure.status, errorBodyText(*failure.response)),
            isRetryableStatus(failure.status), RuntimeManifestError::httpStatus));
      case http::AnswerProblem::invalidUtf8:
        return std::make_exception_ptr(
            RuntimeManifestException(failure.detail, false, RuntimeManifestError::invalidAnswer));
      case http::AnswerProblem::malformed:
      case http::AnswerProblem::tooLarge:
      case http::AnswerProblem::tooDeep:
        return std::make_exception_ptr(RuntimeManifestException(
            QStringLiteral("Runtime backend returned invalid JSON for ") + path + QStringLiteral(": ") + failure.detail,
            false, RuntimeManifestError::invalidAnswer));
      case http::AnswerProblem::notObject:
        // Breaks out to the generic invalid-response message below, which also covers any problem
        // value the switch does not list.
        break;
    }
    return std::make_exception_ptr(
        RuntimeManifestException(QStringLiteral("Runtime backend returned an invalid response for ") + path +
                                     QLatin1Char('.'),
                                 false, RuntimeManifestError::invalidAnswer));
  };
  co_return co_await http::jsonObjectAnswer(transport.send(std::move(request)), toError);
}

// os and arch go into the path exactly as the platform holds them.
QCoro::Task<JavaRuntimeManifest> fetchJava17(http::Transport transport, QUrl baseUrl, RuntimePlatform platform) {
  const QString path = QStringLiteral("/v1/manifest/runtime/java17/") + platform.os + QLatin1Char('/') + platform.arch;
  const Json document = co_await getJson(transport, baseUrl, path);
  co_return JavaRuntimeManifest::fromJson(document, platform, baseUrl);
}

QCoro::Task<GameClientManifest> fetchGame(http::Transport transport, QUrl baseUrl) {
  const Json current = co_await getJson(transport, baseUrl, QStringLiteral("/v1/game/current"));
  QString version;
  // An absent or null current_version leaves the version empty and so is refused below; a number
  // is taken through its text form.
  if (auto it = current.find("current_version"); it != current.end() && !it->is_null()) {
    version = jsonTextForm(*it).trimmed();
  }
  if (version.isEmpty()) {
    throw RuntimeManifestException(QStringLiteral("The runtime backend has no current game version configured."),
                                   false, RuntimeManifestError::noGameVersion);
  }
  // The version goes into the next request path, so only one plain segment is accepted: "1.20.1"
  // passes, while "1/2" or "a b" is refused.
  static const QRegularExpression versionPattern(QStringLiteral("^[A-Za-z0-9._-]+$"));
  if (!versionPattern.match(version).hasMatch()) {
    throw RuntimeManifestException(QStringLiteral("The runtime backend returned an invalid game version: ") + version,
                                   false, RuntimeManifestError::noGameVersion);
  }
  const Json document = co_await getJson(transport, baseUrl, QStringLiteral("/v1/manifest/game/") + version);
  GameClientManifest manifest = GameClientManifest::fromJson(document, baseUrl);
  // Compares against manifest.version(), which prefers metadata "version" and falls back to a
  // "game/<version>" target; the comparison is exact and case-sensitive.
  if (manifest.version() != version) {
    throw RuntimeManifestException(QStringLiteral("Game manifest version mismatch: expected ") + version +
                                       QStringLiteral(", received ") + manifest.version() + QLatin1Char('.'),
                                   false, RuntimeManifestError::versionMismatch);
  }
  co_return manifest;
}

// File system failures are marked retryable, so downloadWithRetries tries the file again.
RuntimeManifestException fileSystemError(const QString& what, const QFile& file) {
  return RuntimeManifestException(what + QStringLiteral(" ") + QDir::toNativeSeparators(file.fileName()) +
                                      QStringLiteral(": ") + file.errorString(),
                                  true);
}

// One attempt: the body goes to the working file, which replaces the destination when whole.
QCoro::Task<void> downloadOnce(http::Transport transport, QUrl url, QString destination, QString workingPath,
                               std::function<void(qint64)> onBytes, std::shared_ptr<const DownloadCancelToken> token) {
  // Checked before any request, so a cancelled token costs no network traffic.
  if (token->cancelled()) throw DownloadCancelledException();
  http::Request request;
  request.url = url;
  request.acceptJson = false;
  request.limits = requestLimits();
  request.maxBodyBytes = http::kMaxJsonAnswerBytes;  // an error answer's body; the file itself streams

  QFile working(workingPath);
  qint64 received = 0;
  http::StreamHandlers handlers;
  // The working file is created only for a 2xx answer, so an error body never reaches it.
  handlers.onHead = [&](int status, qint64) {
    if (status < 200 || status > 299) return;
    if (!openFreshFile(working)) {
      throw fileSystemError(QStringLiteral("Could not create"), working);
    }
  };
  handlers.onChunk = [&](const QByteArray& chunk) {
    if (token->cancelled()) throw DownloadCancelledException();
    // A short write raises a retryable file system error for this attempt.
    if (working.write(chunk) != chunk.size()) throw fileSystemError(QStringLiteral("Could not write"), working);
    if (onBytes) onBytes(chunk.size());
    received += chunk.size();
  };

  http::Response response;
  try {
    response = co_await transport.sendStreamed(std::move(request), std::move(handlers));
  } catch (const http::TransportError& error) {
    // Invalid UTF-8, an abort and an oversized body are final; other transport failures, such as
    // time-outs, are retried.
    const bool retryable = error.kind() != http::FailureKind::invalidUtf8 &&
                           error.kind() != http::FailureKind::aborted && error.kind() != http::FailureKind::tooLarge;
    throw RuntimeManifestException(error.message(), retryable, RuntimeManifestError::unavailable);
  }

  if (!response.ok()) {
    throw RuntimeManifestException(
        RuntimeManifestApi::httpFailureMessage(url.path(), response.status, errorBodyText(response)),
        isRetryableStatus(response.status), RuntimeManifestError::httpStatus);
  }
  if (token->cancelled()) throw DownloadCancelledException();
  // If onHead did not open the working file, it is created here, so even an empty body yields a
  // file to rename.
  if (!working.isOpen() && !openFreshFile(working)) {
    throw fileSystemError(QStringLiteral("Could not create"), working);
  }
  if (!working.flush()) throw fileSystemError(QStringLiteral("Could not write"), working);
  working.close();

  // A negative contentLength means no length was declared and skips the check. Example: 1000
  // declared and 600 received gives a retryable incompleteDownload.
  if (response.contentLength >= 0 && received != response.contentLength) {
    throw RuntimeManifestException(QStringLiteral("Incomplete download: received ") + QString::number(received) +
                                       QStringLiteral(" of ") + QString::number(response.contentLength) +
                                       QStringLiteral(" bytes."),
                                   true, RuntimeManifestError::incompleteDownload);
  }
  // QFile::rename does not overwrite an existing file, so the old destination is removed first.
  if (QFile::exists(destination) && !QFile::remove(destination)) {
    QFile old(destination);
    throw fileSystemError(QStringLiteral("Could not replace"), old);
  }
  if (!working.rename(destination)) throw fileSystemError(QStringLiteral("Could not rename"), working);
}

QCoro::Task<void> downloadWithRetries(http::Transport transport, QUrl url, QString destination,
                                      std::function<void(qint64)> onBytes,
                                      std::shared_ptr<const DownloadCancelToken> token) {
  const QString workingPath = destination + QStringLiteral(".part");
  // Created up front; a failure here is final, not retried.
  const QString parent = QFileInfo(workingPath).absolutePath();
  if (!QDir().mkpath(parent)) {
    throw RuntimeManifestException(QStringLiteral("Could not create the folder ") + QDir::toNativeSeparators(parent),
                                   false);
  }
  // Each attempt starts without a working file, because any partial one is removed on failure.
  // Exceptions other than RuntimeManifestException, cancellation among them, also remove it but
  // are never retried.
  for (int attempt = 1;; ++attempt) {
    bool retry = false;
    try {
      co_await downloadOnce(transport, url, destination, workingPath, onBytes, token);
      co_return;
    } catch (const RuntimeManifestException& error) {
      QFile::remove(workingPath);
      if (!error.retryable() || attempt >= kDownloadAttempts) throw;
      retry = true;
    } catch (...) {
      QFile::remove(workingPath);
      throw;
    }
    // The pause is awaited after the catch block because co_await is not allowed inside a handler.
    if (retry) co_await QCoro::sleepFor(kRetryPauseStep * attempt);
  }
}

}  // namespace

QUrl RuntimeManifestApi::defaultBaseUrl() { return LauncherBackendConfig::launcherBackendUri(); }

RuntimeManifestApi::RuntimeManifestApi(QUrl baseUrl, http::Transport transport)
    : baseUrl_(std::move(baseUrl)), transport_(transport) {}

QCoro::Task<JavaRuntimeManifest> RuntimeManifestApi::fetchJava17Manifest(RuntimePlatform platform) const {
  return fetchJava17(transport_, baseUrl_, std::move(platform));
}

QCoro::Task<GameClientManifest> RuntimeManifestApi::fetchGameManifest() const {
  return fetchGame(transport_, baseUrl_);
}

QCoro::Task<void> RuntimeManifestApi::downloadFile(QUrl url, QString destination, std::function<void(qint64)> onBytes,
                                                   std::shared_ptr<const DownloadCancelToken> token) const {
  // A null token is replaced by a fresh one that only this call holds.
  return downloadWithRetries(transport_, std::move(url), std::move(destination), std::move(onBytes),
                             token ? std::move(token) : std::make_shared<const DownloadCancelToken>());
}

// Prefers the "detail" member of a JSON object body, else the whole trimmed body; whitespace is
// collapsed and the result cut to 300 characters plus "...". Example: status 503 with body
// {"detail":"down"} for /v1/game/current gives "Runtime backend request /v1/game/current returned
// HTTP 503: down".
QString RuntimeManifestApi::httpFailureMessage(const QString& path, int status, const QString& body) {
  const QString trimmed = body.trimmed();
  QString detail;
  if (!trimmed.isEmpty()) {
    detail = trimmed;
    // A body that is not a JSON object keeps the raw text as the detail.
    const std::optional<Json> parsed = json::objectOrNothing(trimmed.toUtf8(), {.maxBytes = http::kMaxJsonAnswerBytes});
    if (parsed) {
      if (auto it = parsed->find("detail"); it != parsed->end() && !it->is_null()) {
        const QString text = jsonTextForm(*it).trimmed();
        if (!text.isEmpty()) detail = text;
      }
    }
    detail = detail.simplified();
    if (detail.size() > 300) detail = detail.left(300) + QStringLiteral("...");
  }
  QString message = QStringLiteral("Runtime backend request ") + path + QStringLiteral(" returned HTTP ") +
                    QString::number(status);
  if (!detail.isEmpty()) message += QStringLiteral(": ") + detail;
  return message;
}

}  // namespace tessora
