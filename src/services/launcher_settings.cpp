/*
 * Converts launcher settings between the stored JSON object and the value type. fromJson reads
 * each field leniently with its own fallback, toJson and toFileText write the settings back, and
 * copyWith builds an edited copy. Every operation builds a new Fields, so a LauncherSettings value
 * is never changed in place.
 */
#include "services/launcher_settings.h"

#include "utils/json_values.h"

#include <utility>

namespace tessora {

namespace tv = tolerant;

LauncherSettings LauncherSettings::defaults(QString installPath, QString languageCode) {
  // Every other field keeps its Fields default: 1024 MB, close on launch, snapshots and prerelease
  // off, and no chosen Java.
  return LauncherSettings({.installPath = std::move(installPath), .languageCode = std::move(languageCode)});
}

LauncherSettings LauncherSettings::fromJson(const nlohmann::ordered_json& object, const QString& fallbackInstallPath,
                                            const QString& fallbackLanguageCode) {
  // "schemaVersion" is not read. "javaExecutablePath" has no fallback, so when it is missing the
  // settings carry no chosen Java.
  return LauncherSettings({
      .installPath = tv::textOr(tv::field(object, "installPath"), fallbackInstallPath),
      .maxMemoryMb = tv::intOr(tv::field(object, "maxMemoryMb"), kDefaultMaxMemoryMb),
      .closeOnLaunch = tv::boolOr(tv::field(object, "closeOnLaunch"), true),
      .enableSnapshots = tv::boolOr(tv::field(object, "enableSnapshots"), false),
      .allowPrerelease = tv::boolOr(tv::field(object, "allowPrerelease"), false),
      .languageCode = tv::textOr(tv::field(object, "languageCode"), fallbackLanguageCode),
      .javaExecutablePath = tv::textOf(tv::field(object, "javaExecutablePath")),
  });
}

nlohmann::ordered_json LauncherSettings::toJson() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  // Always written as 1, whatever was read.
  json["schemaVersion"] = 1;
  json["installPath"] = f_.installPath.toStdString();
  json["maxMemoryMb"] = f_.maxMemoryMb;
  json["closeOnLaunch"] = f_.closeOnLaunch;
  json["enableSnapshots"] = f_.enableSnapshots;
  json["allowPrerelease"] = f_.allowPrerelease;
  json["languageCode"] = f_.languageCode.toStdString();
  // An unset Java path writes no key at all, not a null.
  if (f_.javaExecutablePath) json["javaExecutablePath"] = f_.javaExecutablePath->toStdString();
  return json;
}

QByteArray LauncherSettings::toFileText() const {
  // The arguments are indent 2, space, and ensure_ascii false, so non-ASCII text stays as UTF-8
  // bytes. With the replace handler, invalid UTF-8 in a text becomes U+FFFD instead of making dump
  // throw.
  const std::string text = toJson().dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  return QByteArray::fromStdString(text) + '\n';
}

LauncherSettings LauncherSettings::copyWith(std::optional<QString> languageCode, std::optional<QString> installPath,
                                            std::optional<qint64> maxMemoryMb, bool clearJavaExecutablePath) const {
  // A nullopt argument keeps the current value, and the three booleans are always carried over
  // unchanged. The Java path can only be kept or cleared here, never set to a new one.
  return LauncherSettings({
      .installPath = installPath ? std::move(*installPath) : f_.installPath,
      .maxMemoryMb = maxMemoryMb.value_or(f_.maxMemoryMb),
      .closeOnLaunch = f_.closeOnLaunch,
      .enableSnapshots = f_.enableSnapshots,
      .allowPrerelease = f_.allowPrerelease,
      .languageCode = languageCode ? std::move(*languageCode) : f_.languageCode,
      .javaExecutablePath = clearJavaExecutablePath ? std::nullopt : f_.javaExecutablePath,
  });
}

}  // namespace tessora
