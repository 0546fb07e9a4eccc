#pragma once

// The user's launcher settings, stored as "settings.json" in the data root.

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

namespace tessora {

class LauncherSettings {
 public:
  static constexpr qint64 kDefaultMaxMemoryMb = 1024;

  struct Fields {
    QString installPath;  // as the user typed it; "~" forms allowed
    qint64 maxMemoryMb = kDefaultMaxMemoryMb;
    bool closeOnLaunch = true;     // stored and carried; the launcher always minimises on launch
    bool enableSnapshots = false;  // stored and carried
    bool allowPrerelease = false;  // stored and carried
    QString languageCode;
    std::optional<QString> javaExecutablePath;  // a Java executable the user chose

    bool operator==(const Fields&) const = default;
  };

  explicit LauncherSettings(Fields fields) : f_(std::move(fields)) {}

  static LauncherSettings defaults(QString installPath, QString languageCode);

  // Reads a settings object. Texts are trimmed, blank counting as absent; "maxMemoryMb" is an
  // integer or integer text (anything else, a real number included, gives 1024); booleans are
  // booleans or the trimmed words true/1/yes and false/0/no in any case, anything else the
  // default. A missing "installPath" or "languageCode" takes the given fallback.
  static LauncherSettings fromJson(const nlohmann::ordered_json& object, const QString& fallbackInstallPath,
                                   const QString& fallbackLanguageCode);

  // {"schemaVersion": 1, "installPath", "maxMemoryMb", "closeOnLaunch", "enableSnapshots",
  //  "allowPrerelease", "languageCode", "javaExecutablePath" only when set}, in this order.
  nlohmann::ordered_json toJson() const;
  // toJson() as the file holds it: two-space indentation, UTF-8, a final line feed.
  QByteArray toFileText() const;

  const QString& installPath() const { return f_.installPath; }
  qint64 maxMemoryMb() const { return f_.maxMemoryMb; }
  bool closeOnLaunch() const { return f_.closeOnLaunch; }
  bool enableSnapshots() const { return f_.enableSnapshots; }
  bool allowPrerelease() const { return f_.allowPrerelease; }
  const QString& languageCode() const { return f_.languageCode; }
  const std::optional<QString>& javaExecutablePath() const { return f_.javaExecutablePath; }
  const Fields& fields() const { return f_; }

  // Each given value replaces its field; clearJavaExecutablePath drops the chosen Java.
  LauncherSettings copyWith(std::optional<QString> languageCode = std::nullopt,
                            std::optional<QString> installPath = std::nullopt,
                            std::optional<qint64> maxMemoryMb = std::nullopt,
                            bool clearJavaExecutablePath = false) const;

  bool operator==(const LauncherSettings&) const = default;

 private:
  Fields f_;
};

}  // namespace tessora
