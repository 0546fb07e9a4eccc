#pragma once

// The two manifests of the launcher service (the Java 17 runtime for one platform, and the game
// client) and their readers. Reading refuses a manifest whose file paths could reach outside the
// installation folder or name one file twice, so nothing is deleted or downloaded for it.

#include "services/desktop/runtime_platform.h"
#include "utils/service_exception.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace tessora {

enum class RuntimeManifestError {
  failed,              // anything not listed below (an unsafe file list, a file system failure, ...)
  unavailable,         // no answer: time-out, socket, TLS or protocol failure
  httpStatus,          // a status outside 200 to 299
  invalidAnswer,       // not UTF-8, not JSON, not an object, too large or too deeply nested
  noGameVersion,       // the service names no current game version, or one that is not a plain name
  versionMismatch,     // the game manifest is of another version than the one asked for
  incompleteDownload,  // a file ended before its declared length
};

class RuntimeManifestException : public CodedServiceException<RuntimeManifestError> {
 public:
  RuntimeManifestException(const QString& message, bool retryable,
                           RuntimeManifestError code = RuntimeManifestError::failed)
      : CodedServiceException(message, code), retryable_(retryable) {}
  bool retryable() const noexcept { return retryable_; }

 private:
  bool retryable_;
};

struct RuntimeManifestFile {
  QString path;          // as sent, relative to the installation folder
  qint64 size = 0;
  QString sha256;        // as sent; compared exactly with the lower-case hex digest
  QUrl downloadUrl;      // resolved against the launcher service address
  QString relativePath;  // the safe "/"-separated location under the installation folder
};
using JavaRuntimeManifestFile = RuntimeManifestFile;
using GameClientManifestFile = RuntimeManifestFile;

struct JavaRuntimeManifest {
  RuntimePlatform platform;  // the one asked for
  nlohmann::ordered_json metadata = nlohmann::ordered_json::object();
  std::vector<JavaRuntimeManifestFile> files;
  qint64 totalSize = 0;

  // metadata "runtime" -> "executable" by the executable path rule ("bin/java" when absent).
  // Throws RuntimeManifestException for an absolute or escaping value.
  QString executablePath() const;

  // Paths may use "\" as separator. Throws RuntimeManifestException for an unsafe file list.
  static JavaRuntimeManifest fromJson(const nlohmann::ordered_json& document, const RuntimePlatform& platform,
                                      const QUrl& baseUrl);
};

struct GameClientManifest {
  QString target = QStringLiteral("game");
  nlohmann::ordered_json metadata = nlohmann::ordered_json::object();
  std::vector<GameClientManifestFile> files;
  qint64 totalSize = 0;

  // metadata "version", else the rest of a "game/..." target, else empty.
  QString version() const;
  // metadata "entrypoint" -> "jar", else "Tessora-client.jar".
  QString entrypointJar() const;
  // The six built-in player-data paths, then metadata "protected_paths", without duplicates.
  QStringList protectedPaths() const;

  // Paths are "/"-separated. Throws RuntimeManifestException for an unsafe file list.
  static GameClientManifest fromJson(const nlohmann::ordered_json& document, const QUrl& baseUrl);
};

// The executable path rule: trimmed, "\" turned into "/", empty and "." segments dropped, a final
// "java.exe" turned into "java"; absolute values and ".." are refused. Nothing gives "bin/java".
QString normalizeRuntimeExecutablePath(const std::optional<QString>& value, const RuntimePlatform& platform);

// The safe "/"-separated form of a manifest file path, or nothing when the path is empty, absolute
// or climbs out with "..". Empty and "." segments are dropped. "\" counts as a separator for the
// check; it is turned into "/" only when convertBackslashes is set.
std::optional<QString> safeManifestRelativePath(const QString& path, bool convertBackslashes);

// A manifest address: one with a scheme is used as it is; otherwise the base address with the joined
// path, and the relative address's query when it has one.
QUrl resolveManifestAddress(const QUrl& baseUrl, const QString& address);

// The lenient integer rule: a JSON integer as it is, anything else through its text as a decimal
// integer; absent or unparsable gives 0.
qint64 lenientInteger(const nlohmann::ordered_json& value);

// The text form of a JSON value, with null or absent as the text "null".
QString jsonTextForm(const nlohmann::ordered_json& value);

}  // namespace tessora
