/*
 * Stores, ranks and looks up launcher update packages. publishLauncherUpdate validates a
 * publication, copies the package under updates/<channel>/<os>-<arch>/<version>/, hashes the copy
 * and inserts a launcher_updates row. withdrawLauncherUpdates flags rows, so newestLauncherUpdate
 * skips them when it ranks the rest with compareLauncherVersions. That comparison orders numeric
 * parts, then pre-release identifiers, then the build number. Every read selects kColumns and
 * decodes with readRow, so both must keep the same column order.
 */
#include "services/launcher_updates.h"

#include "store/crypto.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>

namespace tessora::sandbox {

namespace {

struct ParsedVersion {
  QList<qint64> numbers;
  QStringList prerelease;
  qint64 build = 0;
};

// e.g. "1.2.3-beta.1+45" gives numbers 1, 2, 3, pre-release beta and 1, build 45; text is trimmed
// first, and "v1.2" fails.
std::optional<ParsedVersion> parse(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^(\\d+(?:\\.\\d+)*)(?:-([0-9A-Za-z.-]+))?(?:\\+(\\d+))?$"));
  const auto match = pattern.match(text.trimmed());
  if (!match.hasMatch()) return std::nullopt;
  ParsedVersion v;
  for (const QString& part : match.captured(1).split(QLatin1Char('.'))) v.numbers << part.toLongLong();
  if (match.hasCaptured(2) && !match.captured(2).isEmpty()) v.prerelease = match.captured(2).split(QLatin1Char('.'));
  if (match.hasCaptured(3) && !match.captured(3).isEmpty()) v.build = match.captured(3).toLongLong();
  return v;
}

// Numbers compare by value and rank below text: "2" < "10" and "9" < "alpha"; two text identifiers
// use QString order.
int compareIdentifiers(const QString& a, const QString& b) {
  bool aNumeric = false, bNumeric = false;
  const qint64 an = a.toLongLong(&aNumeric);
  const qint64 bn = b.toLongLong(&bNumeric);
  if (aNumeric && bNumeric) return an < bn ? -1 : (an > bn ? 1 : 0);
  if (aNumeric != bNumeric) return aNumeric ? -1 : 1;
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Keeps the last path component, backslashes counting as slashes, and replaces other characters
// with "_": "C:\pkgs\my update.zip" gives "my_update.zip"; empty, "." or ".." give the fallback.
QString safeName(const QString& raw, const QString& fallback) {
  QString name = raw;
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  name = name.section(QLatin1Char('/'), -1).trimmed();
  static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
  name.replace(unsafe, QStringLiteral("_"));
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return fallback;
  return name;
}

// Indices follow the order of kColumns.
PublishedUpdate readRow(const QSqlQuery& q) {
  PublishedUpdate u;
  u.id = q.value(0).toLongLong();
  u.channel = q.value(1).toString();
  u.version = q.value(2).toString();
  u.fileName = q.value(3).toString();
  u.storedPath = q.value(4).toString();
  u.size = q.value(5).toLongLong();
  u.sha256 = q.value(6).toString();
  u.mandatory = q.value(7).toBool();
  return u;
}

const QString kColumns = QStringLiteral("id, channel, version, file_name, stored_path, size, sha256, mandatory");

}  // namespace

// Missing numeric parts count as 0, so "1.2" equals "1.2.0"; no pre-release ranks above one
// ("1.2.0" > "1.2.0-rc.1"); a shorter pre-release list with equal shared parts ranks lower; the
// build decides last, absent meaning 0.
std::optional<int> compareLauncherVersions(const QString& a, const QString& b) {
  const auto left = parse(a);
  const auto right = parse(b);
  if (!left || !right) return std::nullopt;
  for (qsizetype i = 0; i < std::max(left->numbers.size(), right->numbers.size()); ++i) {
    const qint64 l = left->numbers.value(i, 0), r = right->numbers.value(i, 0);
    if (l != r) return l < r ? -1 : 1;
  }
  if (left->prerelease.isEmpty() != right->prerelease.isEmpty()) return left->prerelease.isEmpty() ? 1 : -1;
  for (qsizetype i = 0; i < std::min(left->prerelease.size(), right->prerelease.size()); ++i) {
    if (const int c = compareIdentifiers(left->prerelease[i], right->prerelease[i])) return c;
  }
  if (left->prerelease.size() != right->prerelease.size()) return left->prerelease.size() < right->prerelease.size() ? -1 : 1;
  if (left->build != right->build) return left->build < right->build ? -1 : 1;
  return 0;
}

std::optional<PublishedUpdate> publishLauncherUpdate(Database& db, const SandboxPaths& paths,
                                                     const UpdatePublication& publication, QString* error) {
  // The version is checked before anything is copied; error is written on every failure, so it
  // must not be null.
  if (!parse(publication.version)) {
    *error = QStringLiteral("--version must look like 1.2.3, 1.2.3-beta.1 or 1.2.3+45.");
    return std::nullopt;
  }
  // os, arch and channel become directory names, hence the plain-name rule.
  static const QRegularExpression segment(QStringLiteral("^[A-Za-z0-9_-]+$"));
  if (!segment.match(publication.os).hasMatch() || !segment.match(publication.arch).hasMatch() ||
      !segment.match(publication.channel).hasMatch()) {
    *error = QStringLiteral("--os, --arch and --channel must be plain names.");
    return std::nullopt;
  }
  QFileInfo source(publication.packagePath);
  if (!source.isFile()) {
    *error = QStringLiteral("The package file does not exist: ") + publication.packagePath;
    return std::nullopt;
  }
  const QString fileName = safeName(source.fileName(), QStringLiteral("launcher-update.zip"));
  const QString dir = paths.updates + QLatin1Char('/') + publication.channel + QLatin1Char('/') + publication.os +
                      QLatin1Char('-') + publication.arch + QLatin1Char('/') + safeName(publication.version, QStringLiteral("version"));
  const QString stored = dir + QLatin1Char('/') + fileName;
  QDir().mkpath(dir);
  // QFile::copy does not overwrite, so an earlier copy at this path is removed; republishing a
  // version replaces the file that older rows also point to.
  QFile::remove(stored);
  if (!QFile::copy(source.absoluteFilePath(), stored)) {
    *error = QStringLiteral("Could not copy the package to ") + stored;
    return std::nullopt;
  }
  const auto digest = sha256FileHex(stored);
  if (!digest) {
    *error = QStringLiteral("Could not read ") + stored;
    return std::nullopt;
  }
  db.exec(QStringLiteral("INSERT INTO launcher_updates (channel, os, arch, version, file_name, stored_path, size, sha256,"
                         " mandatory, published_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          {publication.channel, publication.os, publication.arch, publication.version, fileName, stored,
           QFileInfo(stored).size(), QString::fromLatin1(*digest), publication.mandatory,
           QDateTime::currentMSecsSinceEpoch()});
  // The new row's id is read back as the largest id right after the insert.
  const qint64 id = db.scalar(QStringLiteral("SELECT MAX(id) FROM launcher_updates"))->toLongLong();
  return launcherUpdateById(db, id);
}

// Only rows not yet withdrawn are counted, across every channel of the platform.
int withdrawLauncherUpdates(Database& db, const QString& os, const QString& arch) {
  QSqlQuery q = db.exec(QStringLiteral("UPDATE launcher_updates SET withdrawn = 1 WHERE os = ? AND arch = ? AND withdrawn = 0"),
                        {os, arch});
  return q.numRowsAffected();
}

std::optional<PublishedUpdate> newestLauncherUpdate(Database& db, const QString& os, const QString& arch) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT ") + kColumns +
                            QStringLiteral(" FROM launcher_updates WHERE os = ? AND arch = ? AND withdrawn = 0 ORDER BY id"),
                        {os, arch});
  std::optional<PublishedUpdate> newest;
  while (q.next()) {
    PublishedUpdate candidate = readRow(q);
    // Rows come in id order and a tie, or a comparison that cannot be made, lets the later row
    // win; channels are not filtered.
    if (!newest || compareLauncherVersions(candidate.version, newest->version).value_or(0) >= 0) newest = candidate;
  }
  return newest;
}

std::optional<PublishedUpdate> launcherUpdateById(Database& db, qint64 id) {
  QSqlQuery q = db.exec(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM launcher_updates WHERE id = ?"), {id});
  if (!q.next()) return std::nullopt;
  return readRow(q);
}

}  // namespace tessora::sandbox
