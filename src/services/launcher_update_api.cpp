/*
 * Implements the client of the launcher update channel. fetch builds the current-version GET and
 * parses the JSON object into LauncherUpdateInfo; parsing the package resolves its download
 * address against the base URL and refuses any address that is not allowed. download streams a
 * package body into a fresh file. LauncherUpdateApi holds only the base URL and the transport. It
 * forwards to these coroutines by value, so each coroutine frame owns its arguments and does not
 * refer back to the object.
 */
#include "services/launcher_update_api.h"

#include "utils/fresh_file.h"

#include "services/desktop/runtime_manifest.h"
#include "services/json_answer.h"
#include "utils/json_values.h"
#include "services/service_endpoints.h"

#include <QFile>

#include <utility>

namespace tessora {

using Json = nlohmann::ordered_json;

namespace {

// Both the fetch and the download use kTimeLimit (20 seconds) through TimeLimits::uniform.
http::TimeLimits updateLimits() { return http::TimeLimits::uniform(LauncherUpdateApi::kTimeLimit); }

// The lenient boolean of the update answer: "1", "true" and "yes" in any letter case; everything
// else, an absent value included, is false.
bool lenientBool(const Json& value) { return tolerant::untrimmedBoolOf(value).value_or(false); }

QCoro::Task<LauncherUpdateInfo> fetch(http::Transport transport, QUrl baseUrl, RuntimePlatform platform,
                                      QString currentVersion) {
  http::Request request;
  // For example, os "windows", arch "x64" and version "1.2.0+45" give
  // <base>/v1/launcher/current/windows/x64?version=1.2.0+45.
  request.url = http::withQuery(
      http::joinPath(baseUrl, QStringLiteral("/v1/launcher/current/") + platform.os + QLatin1Char('/') + platform.arch),
      {{QStringLiteral("version"), currentVersion}});
  request.acceptJson = true;
  request.limits = updateLimits();
  request.maxBodyBytes = http::kMaxJsonAnswerBytes;
  // The answer must be a JSON object. Its errors become LauncherUpdateException with the label
  // "Launcher update backend".
  const Json document = co_await http::jsonObjectAnswer(
      transport.send(std::move(request)), http::answerErrorsOf<LauncherUpdateException>(QStringLiteral("Launcher update backend")));
  co_return LauncherUpdateInfo::fromJson(document, baseUrl);
}

QCoro::Task<void> download(http::Transport transport, QUrl url, QString destination,
                           std::function<void(qint64)> onBytes) {
  ensureAllowedLauncherUpdateUrl(url);
  http::Request request;
  request.url = url;
  request.acceptJson = false;
  request.limits = updateLimits();
  request.maxBodyBytes = http::kMaxJsonAnswerBytes;  // an error answer's body; the file itself streams

  QFile file(destination);
  // open runs from onHead and again after the transfer. The isOpen check makes the second call a
  // no-op once the file is open.
  auto open = [&file] {
    if (!file.isOpen() && !openFreshFile(file)) {
      throw LauncherUpdateException(QStringLiteral("Could not write the launcher update ") + file.fileName() +
                                        QStringLiteral(": ") + file.errorString(),
                                    LauncherUpdateError::fileSystem);
    }
  };
  http::StreamHandlers handlers;
  handlers.onHead = [&](int status, qint64) {
    // Only a 2xx head opens the destination, so an error status by itself creates no file.
    if (status >= 200 && status <= 299) open();
  };
  handlers.onChunk = [&](const QByteArray& chunk) {
    // A short write counts as a failure. onBytes hears about a chunk only after all of it has been
    // written.
    if (file.write(chunk) != chunk.size()) {
      throw LauncherUpdateException(QStringLiteral("Could not write the launcher update ") + file.fileName() +
                                        QStringLiteral(": ") + file.errorString(),
                                    LauncherUpdateError::fileSystem);
    }
    if (onBytes) onBytes(chunk.size());
  };
  http::Response response;
  try {
    response = co_await transport.sendStreamed(std::move(request), std::move(handlers));
  } catch (const http::TransportError& error) {
    // Only transport failures map to unavailable. Other exceptions pass through unchanged.
    throw LauncherUpdateException(error.message(), LauncherUpdateError::unavailable);
  }
  if (!response.ok()) {
    // This runs after the transfer. For example, status 404 gives "Launcher update backend
    // returned HTTP 404."
    throw LauncherUpdateException(LauncherUpdateApi::httpFailureMessage(response.status), LauncherUpdateError::httpStatus);
  }
  open();  // an empty body still leaves an (empty) file
  // The data is flushed before close so that a failed final write still surfaces as fileSystem.
  if (!file.flush()) {
    throw LauncherUpdateException(QStringLiteral("Could not write the launcher update ") + file.fileName() +
                                      QStringLiteral(": ") + file.errorString(),
                                  LauncherUpdateError::fileSystem);
  }
  file.close();
}

}  // namespace

void ensureAllowedLauncherUpdateUrl(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  const QString host = url.host().toLower();
  const bool loopback = host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") ||
                        host == QLatin1String("::1");
  if (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && loopback)) return;
  throw LauncherUpdateException(QStringLiteral("Launcher update URL must use HTTPS or localhost: ") + url.toString(),
                                LauncherUpdateError::addressNotAllowed);
}

QString safeUpdatePathSegment(const QString& name, const QString& fallback) {
  // Example: "..\\bin\\launcher.exe" becomes "../bin/launcher.exe", then "launcher.exe". With no
  // slash, lastIndexOf gives -1 and mid(0) keeps the whole text. "a/.." leaves ".." and "dir/"
  // leaves "", so both give the fallback.
  QString text = name;
  text.replace(QLatin1Char('\\'), QLatin1Char('/'));
  text = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1).trimmed();
  if (text.isEmpty() || text == QLatin1String(".") || text == QLatin1String("..")) return fallback;
  return text;
}

LauncherUpdatePackage LauncherUpdatePackage::fromJson(const Json& object, const QUrl& baseUrl) {
  // The raw file name is kept as sent and reduced only when a path is built. Lower-casing sha256
  // makes the later digest comparison independent of letter case.
  LauncherUpdatePackage package;
  package.fileName = tolerant::textOr(object, {"file_name", "path"}, package.fileName);
  package.size = lenientInteger(tolerant::field(object, "size"));
  package.sha256 = tolerant::textOr(object, {"sha256"}, QString()).toLower();
  package.signature = tolerant::textOr(object, {"signature"}, QString());
  package.downloadUrl =
      resolveManifestAddress(baseUrl, tolerant::textOr(object, {"download_url"}, QString()));
  // A disallowed address throws here, so the whole answer fails rather than losing only its
  // package.
  ensureAllowedLauncherUpdateUrl(package.downloadUrl);
  return package;
}

LauncherUpdateInfo LauncherUpdateInfo::fromJson(const Json& object, const QUrl& baseUrl) {
  LauncherUpdateInfo info;
  info.channel = tolerant::textOr(object, {"channel"}, info.channel);
  info.currentVersion = tolerant::textOr(object, {"current_version"}, QString());
  info.updateAvailable = lenientBool(tolerant::field(object, "update_available"));
  info.mandatory = lenientBool(tolerant::field(object, "mandatory"));
  // A package that is absent or not an object leaves package empty, and the manager then treats
  // the offer as having nothing to install.
  if (const Json& package = tolerant::firstPresent(object, {"artifact", "package"}); package.is_object()) {
    info.package = LauncherUpdatePackage::fromJson(package, baseUrl);
  }
  return info;
}

QUrl LauncherUpdateApi::defaultBaseUrl() { return LauncherBackendConfig::launcherBackendUri(); }

// The transport is copied and shared by every request this object makes.
LauncherUpdateApi::LauncherUpdateApi(QUrl baseUrl, http::Transport transport)
    : baseUrl_(std::move(baseUrl)), transport_(transport) {}

QCoro::Task<LauncherUpdateInfo> LauncherUpdateApi::fetchCurrent(RuntimePlatform platform,
                                                                QString currentVersion) const {
  return fetch(transport_, baseUrl_, std::move(platform), std::move(currentVersion));
}

QCoro::Task<void> LauncherUpdateApi::downloadFile(QUrl url, QString destination,
                                                  std::function<void(qint64)> onBytes) const {
  return download(transport_, std::move(url), std::move(destination), std::move(onBytes));
}

QString LauncherUpdateApi::httpFailureMessage(int status) {
  return QStringLiteral("Launcher update backend returned HTTP ") + QString::number(status) + QLatin1Char('.');
}

}  // namespace tessora
