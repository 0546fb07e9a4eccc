#include "services/desktop/runtime_manifest.h"

#include "services/http_transport.h"

#include <QRegularExpression>
#include <QSet>

namespace tessora {

using Json = nlohmann::ordered_json;

RuntimeManifestException::RuntimeManifestException(const QString& message, bool retryable)
    : std::runtime_error(message.toStdString()), retryable_(retryable) {}

namespace {

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

bool isAbsoluteLike(const QString& slashed) {
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:/"));
  return slashed.startsWith(QLatin1Char('/')) || drive.match(slashed).hasMatch();
}

Json metadataOf(const Json& document) {
  const Json* metadata = member(document, "metadata");
  return metadata && metadata->is_object() ? *metadata : Json::object();
}

std::vector<RuntimeManifestFile> readFiles(const Json& document, const QUrl& baseUrl, bool convertBackslashes) {
  std::vector<RuntimeManifestFile> files;
  const Json* list = member(document, "files");
  if (!list || !list->is_array()) return files;
  QSet<QString> seen;
  for (const Json& item : *list) {
    if (!item.is_object()) continue;
    const Json* path = member(item, "path");
    if (!path || path->is_null()) {
      throw RuntimeManifestException(QStringLiteral("Manifest file entry has no path."), false);
    }
    RuntimeManifestFile file;
    file.path = jsonTextForm(path);
    file.size = lenientInteger(member(item, "size"));
    file.sha256 = jsonTextForm(member(item, "sha256"));
    file.downloadUrl = resolveManifestAddress(baseUrl, jsonTextForm(member(item, "download_url")));
    const std::optional<QString> relative = safeManifestRelativePath(file.path, convertBackslashes);
    if (!relative) {
      throw RuntimeManifestException(
          QStringLiteral("Manifest file path is not a safe relative path: ") + file.path, false);
    }
    file.relativePath = *relative;
    // Two spellings of one file (case-insensitive file systems included) would be downloaded twice
    // into the same place and verified against two digests.
    QString folded = relative->toCaseFolded();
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

QString jsonTextForm(const Json* value) {
  if (!value || value->is_null()) return QStringLiteral("null");
  if (value->is_string()) return QString::fromStdString(value->get<std::string>());
  return QString::fromStdString(value->dump(-1, ' ', false, Json::error_handler_t::replace));
}

qint64 lenientInteger(const Json* value) {
  if (!value) return 0;
  if (value->is_number_integer()) {
    if (value->is_number_unsigned()) {
      const auto unsignedValue = value->get<std::uint64_t>();
      return unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())
                 ? 0
                 : static_cast<qint64>(unsignedValue);
    }
    return value->get<std::int64_t>();
  }
  bool ok = false;
  const qint64 parsed = jsonTextForm(value).trimmed().toLongLong(&ok, 10);
  return ok ? parsed : 0;
}

std::optional<QString> safeManifestRelativePath(const QString& path, bool convertBackslashes) {
  QString checked = path;
  checked.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (checked.trimmed().isEmpty() || isAbsoluteLike(checked)) return std::nullopt;
  for (const QString& segment : checked.split(QLatin1Char('/'))) {
    if (segment == QLatin1String("..")) return std::nullopt;
  }
  const QString& source = convertBackslashes ? checked : path;
  QStringList kept;
  for (const QString& segment : source.split(QLatin1Char('/'))) {
    if (segment.isEmpty() || segment == QLatin1String(".")) continue;
    kept.append(segment);
  }
  if (kept.isEmpty()) return std::nullopt;
  return kept.join(QLatin1Char('/'));
}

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
  manifest.totalSize = lenientInteger(member(document, "total_size"));
  return manifest;
}

QString JavaRuntimeManifest::executablePath() const {
  const Json* runtime = member(metadata, "runtime");
  std::optional<QString> value;
  if (runtime && runtime->is_object()) {
    const Json* executable = member(*runtime, "executable");
    if (executable && !executable->is_null()) value = jsonTextForm(executable);
  }
  return normalizeRuntimeExecutablePath(value, platform);
}

GameClientManifest GameClientManifest::fromJson(const Json& document, const QUrl& baseUrl) {
  GameClientManifest manifest;
  const Json* target = member(document, "target");
  if (target && !target->is_null()) manifest.target = jsonTextForm(target);
  manifest.metadata = metadataOf(document);
  manifest.files = readFiles(document, baseUrl, /*convertBackslashes=*/false);
  manifest.totalSize = lenientInteger(member(document, "total_size"));
  return manifest;
}

QString GameClientManifest::version() const {
  const Json* value = member(metadata, "version");
  if (value && !value->is_null()) {
    const QString text = jsonTextForm(value).trimmed();
    if (!text.isEmpty()) return text;
  }
  if (target.startsWith(QLatin1String("game/"))) return target.mid(5).trimmed();
  return {};
}

QString GameClientManifest::entrypointJar() const {
  const Json* entrypoint = member(metadata, "entrypoint");
  if (entrypoint && entrypoint->is_object()) {
    const Json* jar = member(*entrypoint, "jar");
    if (jar && !jar->is_null()) {
      const QString text = jsonTextForm(jar).trimmed();
      if (!text.isEmpty()) return text;
    }
  }
  return QStringLiteral("Tessora-client.jar");
}

QStringList GameClientManifest::protectedPaths() const {
  QStringList paths = {
      QStringLiteral("game/tessora-settings.json"), QStringLiteral("game/tessora-settings.json.tmp"),
      QStringLiteral("game/options.txt"),           QStringLiteral("game/options.txt.bak"),
      QStringLiteral("game/logs"),                  QStringLiteral("game/saves"),
  };
  const Json* extra = member(metadata, "protected_paths");
  if (extra && extra->is_array()) {
    for (const Json& item : *extra) {
      QString text = jsonTextForm(&item);
      text.replace(QLatin1Char('\\'), QLatin1Char('/'));
      text = text.trimmed();
      if (!text.isEmpty() && !paths.contains(text)) paths.append(text);
    }
  }
  return paths;
}

}  // namespace tessora
