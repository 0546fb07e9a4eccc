/*
 * Prepares the files the sandbox serves. scanFileSet lists a folder as sorted entries with size
 * and SHA-256, and FileSet::find looks one up by relative path. ensureJavaRuntime builds the Java
 * 17 runtime once with jlink: it checks for a finished runtime, takes a lock file, checks again,
 * builds in a uniquely named work folder, turns symbolic links into plain copies and renames the
 * result into place. publishGameClient also stages into a work folder and renames it, naming the
 * version after the jar's digest, so the same jar maps to the same folder.
 */
#include "runtime/served_files.h"

#include "store/crypto.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUuid>

#include <algorithm>

namespace tessora::sandbox {

namespace {

// These are the only modules passed to jlink, so the runtime built here contains only them and
// what they depend on.
const char* const kRuntimeModules = "java.base,java.desktop,java.logging";
// The same limit bounds both the wait for another process's lock and the jlink run itself.
constexpr int kJlinkTimeoutMs = 10 * 60 * 1000;

// Candidates are tried in this order: the given JDK, then JAVA_HOME, then jlink on the PATH, whose
// path is resolved through links to the real file.
std::optional<QString> findJlink(const QString& jdkHome) {
  QStringList candidates;
  if (!jdkHome.isEmpty()) candidates << jdkHome + QStringLiteral("/bin/jlink");
  const QString javaHome = qEnvironmentVariable("JAVA_HOME");
  if (!javaHome.isEmpty()) candidates << javaHome + QStringLiteral("/bin/jlink");
  const QString onPath = QStandardPaths::findExecutable(QStringLiteral("jlink"));
  if (!onPath.isEmpty()) candidates << QFileInfo(onPath).canonicalFilePath();
  for (const QString& candidate : candidates) {
    QFileInfo info(candidate);
    if (info.isFile() && info.isExecutable()) return info.absoluteFilePath();
    // When a JDK folder is given, only its own jlink is accepted; the loop stops after the first
    // candidate instead of falling back to JAVA_HOME or the PATH.
    if (!jdkHome.isEmpty()) break;  // an explicit JDK must have it
  }
  return std::nullopt;
}

// Replaces every symbolic link inside the folder by a copy of what it points to, so the runtime is
// plain files that a manifest can list.
bool dereferenceLinks(const QString& root, QString* error) {
  // Links are first collected and only replaced after the walk ends, so the iteration is not
  // changed while it runs.
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                  QDirIterator::Subdirectories);
  QStringList links;
  while (it.hasNext()) {
    const QString path = it.next();
    if (QFileInfo(path).isSymLink()) links << path;
  }
  for (const QString& link : links) {
    // canonicalFilePath is empty for a link whose target does not exist, and that case ends in the
    // error below.
    const QString target = QFileInfo(link).canonicalFilePath();
    const QString copy = link + QStringLiteral(".copy");
    // Copying to "<link>.copy" before removing the link keeps the target's content on disk until
    // the copy has succeeded.
    if (target.isEmpty() || !QFile::copy(target, copy) || !QFile::remove(link) || !QFile::rename(copy, link)) {
      *error = QStringLiteral("Could not copy the linked file ") + link;
      return false;
    }
  }
  return true;
}

}  // namespace

// Linear search by exact relative path; returns a pointer into files, which stays valid only while
// the set is unchanged.
const ServedFile* FileSet::find(const QString& path) const {
  for (const auto& file : files) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

FileSet scanFileSet(const QString& root) {
  FileSet set;
  const QDir base(root);
  // Only regular files are listed, hidden ones included; folders themselves get no entry.
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString local = it.next();
    ServedFile file;
    file.localPath = QFileInfo(local).absoluteFilePath();
    // Paths are relative to the root, so for root /r, the file /r/bin/java becomes "bin/java".
    file.path = base.relativeFilePath(local);
    file.size = QFileInfo(local).size();
    // A file that cannot be read gets an empty digest but stays in the set.
    file.sha256 = QString::fromLatin1(sha256FileHex(local).value_or(QByteArray()));
    set.totalSize += file.size;
    set.files.append(file);
  }
  // Sorting by path makes the order independent of the order of the directory walk.
  std::sort(set.files.begin(), set.files.end(), [](const ServedFile& a, const ServedFile& b) { return a.path < b.path; });
  return set;
}

QString machineArch() {
  const QString cpu = QSysInfo::currentCpuArchitecture().toLower();
  // "arm64" and "aarch64" map to aarch64; every other processor name, x86_64 among them, maps to
  // x64.
  return cpu.contains(QLatin1String("arm64")) || cpu.contains(QLatin1String("aarch64")) ? QStringLiteral("aarch64")
                                                                                        : QStringLiteral("x64");
}

std::optional<QString> ensureJavaRuntime(const QString& cacheDir, const QString& jdkHome, QString* error,
                                         const std::function<void(const QString&)>& progress) {
  const QString parent = cacheDir + QStringLiteral("/java17/linux");
  const QString target = parent + QLatin1Char('/') + machineArch();
  // A runtime counts as finished when bin/java exists, because only a complete build is renamed
  // into the target folder.
  if (QFileInfo::exists(target + QStringLiteral("/bin/java"))) return target;
  if (!QDir().mkpath(parent)) {
    *error = QStringLiteral("Cannot create ") + parent;
    return std::nullopt;
  }
  QLockFile lock(parent + QLatin1Char('/') + machineArch() + QStringLiteral(".lock"));
  // With a stale time of 0, age alone never makes the lock stale, so a long jlink run in another
  // process is not taken over.
  lock.setStaleLockTime(0);
  if (!lock.tryLock(kJlinkTimeoutMs)) {
    *error = QStringLiteral("Another tessora-sandbox is still making the Java runtime in ") + parent;
    return std::nullopt;
  }
  // The check runs again under the lock, because a process that held it may have finished the
  // runtime while this one waited.
  if (QFileInfo::exists(target + QStringLiteral("/bin/java"))) return target;  // made while we waited

  const auto jlink = findJlink(jdkHome);
  if (!jlink) {
    *error = QStringLiteral("jlink of a Java 17 JDK was not found (install openjdk-17-jdk-headless or pass --jdk).");
    return std::nullopt;
  }
  QProcess version;
  version.start(*jlink, {QStringLiteral("--version")});
  version.waitForFinished(60000);
  const QString jlinkVersion = QString::fromUtf8(version.readAllStandardOutput()).trimmed();
  // The version output is trimmed and must begin with "17", so "17.0.9" passes and "21.0.1" is
  // rejected; if jlink did not run, the output is empty and the check fails.
  if (!jlinkVersion.startsWith(QLatin1String("17"))) {
    *error = QStringLiteral("jlink at ") + *jlink + QStringLiteral(" is version \"") + jlinkVersion +
             QStringLiteral("\", not 17 (pass --jdk with a Java 17 JDK).");
    return std::nullopt;
  }

  // A unique work folder inside the parent lets concurrent or failed builds never collide, and
  // keeps the final rename within one folder tree.
  const QString work = parent + QStringLiteral("/.build-") + QUuid::createUuid().toString(QUuid::Id128);
  QDir().mkpath(work);
  const QString output = work + QStringLiteral("/runtime");
  progress(QStringLiteral("making the Java 17 runtime with ") + *jlink + QStringLiteral(" (this takes a while, once)"));
  QProcess process;
  // Standard error is merged into the output, so the failure message below includes what jlink
  // wrote there.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(*jlink, {QStringLiteral("--add-modules"), QString::fromLatin1(kRuntimeModules), QStringLiteral("--strip-debug"),
                         QStringLiteral("--no-header-files"), QStringLiteral("--no-man-pages"), QStringLiteral("--compress=2"),
                         QStringLiteral("--output"), output});
  const bool finished = process.waitForFinished(kJlinkTimeoutMs);
  if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    *error = QStringLiteral("jlink failed: ") + QString::fromUtf8(process.readAll()).trimmed();
    QDir(work).removeRecursively();
    return std::nullopt;
  }
  // dereferenceLinks may fail and set its own message; the rename fails if the target exists.
  if (!dereferenceLinks(output, error) || !QDir().rename(output, target)) {
    // A message from dereferenceLinks is kept; only a failed rename gets the generic text.
    if (error->isEmpty()) *error = QStringLiteral("Could not move the runtime to ") + target;
    QDir(work).removeRecursively();
    return std::nullopt;
  }
  QDir(work).removeRecursively();
  progress(QStringLiteral("Java 17 runtime ready in ") + target);
  return target;
}

std::optional<QString> publishGameClient(const QString& jarPath, const QString& clientsDir, QString* error) {
  const auto digest = sha256FileHex(jarPath);
  if (!digest) {
    *error = QStringLiteral("The demo game client was not found at ") + jarPath +
             QStringLiteral(" (build the tessora_demo_client target or pass --client-jar).");
    return std::nullopt;
  }
  // The version is "1.0.0-" plus the first 10 hex digits of the jar's digest, so a digest
  // beginning "a1b2c3d4e5f6" gives "1.0.0-a1b2c3d4e5", and an unchanged jar reuses the version
  // already published.
  const QString version = QStringLiteral("1.0.0-") + QString::fromLatin1(digest->left(10));
  const QString dir = clientsDir + QLatin1Char('/') + version;
  if (QFileInfo::exists(dir + QStringLiteral("/Tessora-client.jar"))) return version;
  // The jar and README are staged in a uniquely named folder that is renamed whole, so the version
  // folder shows up only when it is complete.
  const QString work = clientsDir + QStringLiteral("/.publish-") + QUuid::createUuid().toString(QUuid::Id128);
  QDir().mkpath(work);
  QFile readme(work + QStringLiteral("/README.txt"));
  const bool ok = QFile::copy(jarPath, work + QStringLiteral("/Tessora-client.jar")) &&
                  readme.open(QIODevice::WriteOnly) &&
                  readme.write(QStringLiteral("Tessora demo game client %1, served by tessora-sandbox.\n").arg(version).toUtf8()) > 0;
  readme.close();
  if (!ok || !QDir().rename(work, dir)) {
    QDir(work).removeRecursively();
    // If the rename failed but the jar is now in the version folder, another process published the
    // same version first, and that version is returned.
    if (QFileInfo::exists(dir + QStringLiteral("/Tessora-client.jar"))) return version;  // another process won
    *error = QStringLiteral("Could not publish the game client into ") + dir;
    return std::nullopt;
  }
  return version;
}

}  // namespace tessora::sandbox
