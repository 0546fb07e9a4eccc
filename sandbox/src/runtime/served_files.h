#pragma once

// Files the launcher service offers for download: the Java runtime made with jlink, the published
// game client versions and launcher update packages.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tessora::sandbox {

struct ServedFile {
  QString path;       // relative, "/"-separated
  qint64 size = 0;
  QString sha256;     // lower-case hexadecimal
  QString localPath;  // where it is on disk
};

struct FileSet {
  QList<ServedFile> files;  // sorted by path
  qint64 totalSize = 0;
  const ServedFile* find(const QString& path) const;
};

// Every regular file under the folder (symbolic links followed), with size and digest.
FileSet scanFileSet(const QString& root);

// "x64" or "aarch64": the processor names of the runtime manifests.
QString machineArch();

// The Java 17 runtime of this machine in <cacheDir>/java17/linux/<arch>, made with jlink from the
// JDK (jdkHome, or the one jlink on the PATH belongs to) when it is not there yet. Safe to call
// from several processes at once. Returns the runtime folder, or nullopt with a message.
std::optional<QString> ensureJavaRuntime(const QString& cacheDir, const QString& jdkHome, QString* error,
                                         const std::function<void(const QString&)>& progress);

// Publishes the demo game client JAR as a game client version (named after its digest) under
// clientsDir/<version>; returns the version, or nullopt with a message.
std::optional<QString> publishGameClient(const QString& jarPath, const QString& clientsDir, QString* error);

}  // namespace tessora::sandbox
