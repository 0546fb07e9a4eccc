/*
 * Turns the two manifest documents into typed records and holds the path rules they rely on.
 * readFiles is shared by both readers and applies safeManifestRelativePath to every entry. It
 * throws a non-retryable RuntimeManifestException for a missing, unsafe or repeated path. Values
 * are read tolerantly: any JSON type is accepted through its text form or as a lenient integer. A
 * metadata value that is not an object becomes an empty object, so later lookups behave the same
 * way.
 */
#include "services/desktop/runtime_manifest.h"

#include "services/http_transport.h"
#include "utils/json_values.h"

#include <QRegularExpression>
#include <QSet>

namespace tessora {

using Json = nlohmann::ordered_json;

namespace {

using tolerant::field;

// Expects "/" separators already; matches "/etc" or "C:/x", not "x/y".
bool isAbsoluteLike(const QString& slashed) {
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:/"));
  return slashed.startsWith(QLatin1Char('/')) || drive.match(slashed).hasMatch();
}

Json metadataOf(const Json& document) {
  const Json& metadata = field(document, "metadata");
  return metadata.is_object() ? metadata : Json::object();
}

std::vector<RuntimeManifestFile> readFiles(const Json& document, const QUrl& baseUrl, bool convertBackslashes) {
  std::vector<RuntimeManifestFile> files;
  const Json& list = field(document, "files");
  // A missing or non-array list gives no files, and non-object items are skipped without error.
  if (!list.is_array()) return files;
  QSet<QString> seen;
  for (const Json& item : list) {
    if (!item.is_object()) continue;
    const Json& path = field(item, "path");
    // Only a null or absent path throws here; any other JSON value is taken through its text form,
    // so 5 becomes the path "5".
    if (path.is_null()) {
      throw RuntimeManifestException(QStringLiteral("Manifest file entry has no path."), false);
    }
    RuntimeManifestFile file;
    file.path = jsonTextForm(path);
    file.size = lenientInteger(field(item, "size"));
    file.sha256 = jsonTextForm(field(item, "sha256"));
    // An absent download_url reads as the text "null" and so resolves as a path under the base
    // address.
    file.downloadUrl = resolveManifestAddress(baseUrl, jsonTextForm(field(item, "download_url")));
    const std::optional<QString> relative = safeManifestRelativePath(file.path, convertBackslashes);
    if (!relative) {
      throw RuntimeManifestException(
          QStringLiteral("Manifest file path is not a safe relative path: ") + file.path, false);
    }
    file.relativePath = *relative;
    // Two spellings of one file (case-insensitive file systems included) would be downloaded twice
    // into the same place and verified against two digests.
    QString folded = relative->toCaseFolded();
    // Backslashes are folded too because without conversion they stay in relativePath: "Bin\\Java"
    // and "bin/java" both fold to "bin/java" and count as one file.
    folded.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (seen.contains(folded)) {
      throw RuntimeManifestException(QStringLiteral("Manifest lists the same file twice: ") + file.path, false);
    }
    seen.insert(folded);
    files.push_back(std::move(file));
  }
  return files;
}

}  // namespace

QString jsonTextForm(const Json& value) { return tolerant::textForm(value).value_or(QStringLiteral("null")); }

qint64 lenientInteger(const Json& value) { return tolerant::intOr(value, 0); }

// The check runs on a copy with "\" turned into "/", so "a\\..\\b" is refused even when
// backslashes are kept. Example: "./a//b" gives "a/b", while "." or "//" keeps no segment and
// gives nothing.
std::optional<QString> safeManifestRelativePath(const QString& path, bool convertBackslashes) {
  QString checked = path;
  checked.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (checked.trimmed().isEmpty() || isAbsoluteLike(checked)) return std::nullopt;
  for (const QString& segment : checked.split(QLatin1Char('/'))) {
    if (segment == QLatin1String("..")) return std::nullopt;
  }
  // Without conversion, a "\" inside a segment survives into the result.
  const QString& source = convertBackslashes ? checked : path;
  QStringList kept;
  for (const QString& segment : source.split(QLatin1Char('/'))) {
    if (segment.isEmpty() || segment == QLatin1String(".")) continue;
    kept.append(segment);
  }
  if (kept.isEmpty()) return std::nullopt;
  return kept.join(QLatin1Char('/'));
}

// Unlike safeManifestRelativePath, a ".." segment throws rather than returning nothing, and blank
// input falls back instead of failing. Example: " bin\\java.exe " gives "bin/java", and "JAVA.EXE"
// gives "java".
QString normalizeRuntimeExecutablePath(const std::optional<QString>& value, const RuntimePlatform& platform) {
  Q_UNUSED(platform);
  QString text = value.value_or(QStringLiteral("bin/java")).trimmed();
  text.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (text.isEmpty()) return QStringLiteral("bin/java");
  if (isAbsoluteLike(text)) {
    throw RuntimeManifestException(QStringLiteral("Runtime executable must be a relative path: ") + text, false);
  }
  QStringList segments;
  bool climbs = false;
  for (const QString& segment : text.split(QLatin1Char('/'))) {
    if (segment.isEmpty() || segment == QLatin1String(".")) continue;
    if (segment == QLatin1String("..")) climbs = true;
    segments.append(segment);
  }
  if (segments.isEmpty() || climbs) {
    throw RuntimeManifestException(QStringLiteral("Runtime executable contains an invalid path: ") + text, false);
  }
  if (segments.last().toLower() == QLatin1String("java.exe")) segments.last() = QStringLiteral("java");
  return segments.join(QLatin1Char('/'));
}

QUrl resolveManifestAddress(const QUrl& baseUrl, const QString& address) {
  const QUrl relative(address);
  if (!relative.scheme().isEmpty()) return relative;
  QUrl resolved = http::joinPath(baseUrl, relative.path());
  if (!relative.query().isEmpty()) resolved.setQuery(relative.query());
  return resolved;
}

JavaRuntimeManifest JavaRuntimeManifest::fromJson(const Json& document, const RuntimePlatform& platform,
                                                  const QUrl& baseUrl) {
  JavaRuntimeManifest manifest;
  manifest.platform = platform;
  manifest.metadata = metadataOf(document);
  manifest.files = readFiles(document, baseUrl, /*convertBackslashes=*/true);
  // totalSize is taken as sent and not compared with the file sizes.
  manifest.totalSize = lenientInteger(field(document, "total_size"));
  return manifest;
}

QString JavaRuntimeManifest::executablePath() const {
  const Json& executable = field(field(metadata, "runtime"), "executable");
  std::optional<QString> value;
  if (!executable.is_null()) value = jsonTextForm(executable);
  return normalizeRuntimeExecutablePath(value, platform);
}

GameClientManifest GameClientManifest::fromJson(const Json& document, const QUrl& baseUrl) {
  GameClientManifest manifest;
  const Json& target = field(document, "target");
  // A null or absent target leaves the default "game".
  if (!target.is_null()) manifest.target = jsonTextForm(target);
  manifest.metadata = metadataOf(document);
  manifest.files = readFiles(document, baseUrl, /*convertBackslashes=*/false);
  manifest.totalSize = lenientInteger(field(document, "total_size"));
  return manifest;
}

QString GameClientManifest::version() const {
  const Json& value = field(metadata, "version");
  if (!value.is_null()) {
    const QString text = jsonTextForm(value).trimmed();
    if (!text.isEmpty()) return text;
  }
  // Example: target "game/ 1.2 " gives "1.2" when metadata has no usable version.
  if (target.startsWith(QLatin1String("game/"))) return target.mid(5).trimmed();
  return {};
}

QString GameClientManifest::entrypointJar() const {
  const Json& jar = field(field(metadata, "entrypoint"), "jar");
  if (!jar.is_null()) {
    const QString text = jsonTextForm(jar).trimmed();
    if (!text.isEmpty()) return text;
  }
  return QStringLiteral("Tessora-client.jar");
}

QStringList GameClientManifest::protectedPaths() const {
  QStringList paths = {
      QStringLiteral("game/tessora-settings.json"), QStringLiteral("game/tessora-settings.json.tmp"),
      QStringLiteral("game/options.txt"),           QStringLiteral("game/options.txt.bak"),
      QStringLiteral("game/logs"),                  QStringLiteral("game/saves"),
  };
  const Json& extra = field(metadata, "protected_paths");
  if (extra.is_array()) {
    for (const Json& item : extra) {
      QString text = jsonTextForm(item);
      text.replace(QLatin1Char('\\'), QLatin1Char('/'));
      text = text.trimmed();
      // Extras are trimmed and slash-normalised before an exact, case-sensitive duplicate check
      // against what is already listed.
      if (!text.isEmpty() && !paths.contains(text)) paths.append(text);
    }
  }
  return paths;
}

}  // namespace tessora
