#pragma once

// Client of the launcher service's runtime and game manifests, and the downloader of single
// manifest files (three attempts, cancellable between chunks, written to a ".part" sibling and
// renamed when whole).

#include "services/desktop/download_task.h"
#include "services/desktop/runtime_manifest.h"
#include "services/http_transport.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>

namespace tessora {

class RuntimeManifestApi {
 public:
  static constexpr std::chrono::milliseconds kRequestTimeLimit{20000};

  // The launcher service address of this build.
  static QUrl defaultBaseUrl();

  explicit RuntimeManifestApi(QUrl baseUrl = defaultBaseUrl(), http::Transport transport = http::Transport());

  const QUrl& baseUrl() const { return baseUrl_; }

  // GET /v1/manifest/runtime/java17/<os>/<arch>
  QCoro::Task<JavaRuntimeManifest> fetchJava17Manifest(RuntimePlatform platform) const;

  // GET /v1/game/current, then GET /v1/manifest/game/<version>; the manifest must carry that version.
  QCoro::Task<GameClientManifest> fetchGameManifest() const;

  // Downloads to destination + ".part" and renames it over the destination when whole. onBytes gets
  // each chunk's length (also of attempts that fail later). Tried up to three times, 250 ms and
  // 500 ms apart, for retryable failures. Throws DownloadCancelledException once the token is set.
  QCoro::Task<void> downloadFile(QUrl url, QString destination, std::function<void(qint64)> onBytes,
                                 std::shared_ptr<const DownloadCancelToken> token) const;

  // "Runtime backend request <path> returned HTTP <status>[: <detail>]".
  static QString httpFailureMessage(const QString& path, int status, const QString& body);

 private:
  QUrl baseUrl_;
  http::Transport transport_;
};

}  // namespace tessora
