/*
 * Hands a launcher update to a shell script that outlives the running process. checkInstallable
 * finds what to replace: a macOS .app bundle, or a marker folder whose listing covers every entry.
 * It refuses cases it cannot replace whole. apply copies the package into a fresh work folder,
 * writes one of two scripts with paths and versions set as quoted shell variables, starts it
 * detached with output appended to a log there, and exits the launcher. The script waits for the
 * old process, stages and checks the new tree, swaps it in by rename, and keeps the previous tree
 * until a ready file appears, putting it back on failure.
 */
#include "services/desktop/launcher_self_updater.h"

#include "services/launcher_update_api.h"
#include "services/startup_diagnostics.h"
#include "tessora/build_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessora {

namespace {

// Fixed names inside the work folder; the script is given only paths built from these names.
const QString kScriptName = QStringLiteral("tessora-launcher-update.sh");
const QString kPackageName = QStringLiteral("launcher-update.zip");
const QString kOutputName = QStringLiteral("tessora-launcher-update.log");

// Absolute and cleaned, with links left unresolved.
QString cleanAbsolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// On Unix both write and search permission are required, since the scripts create and rename
// entries in the folder; other systems fall back to QFileInfo::isWritable.
bool isWritableFolder(const QString& path) {
#ifdef Q_OS_UNIX
  return ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
#else
  return QFileInfo(path).isWritable();
#endif
}

// False when the folder is a mount point (a rename out of it would turn into a copy).
bool onSameFileSystemAsParent(const QString& folder) {
#ifdef Q_OS_UNIX
  struct stat own {};
  struct stat parent {};
  const QString parentPath = QFileInfo(folder).absolutePath();
  // A folder, or a parent, that cannot be stat'ed counts as not on the same file system, so the
  // update is refused.
  if (::stat(QFile::encodeName(folder).constData(), &own) != 0) return false;
  if (::stat(QFile::encodeName(parentPath).constData(), &parent) != 0) return false;
  return own.st_dev == parent.st_dev;
#else
  Q_UNUSED(folder);
  return true;
#endif
}

// Every refusal from checkInstallable carries this prefix.
LauncherUpdateException notInstallable(const QString& reason) {
  return LauncherUpdateException(QStringLiteral("The launcher cannot update itself: ") + reason);
}

// Counts only a regular file that is not a link and whose first line, read up to 4096 bytes and
// trimmed, equals the marker text.
bool holdsMarker(const QString& folder) {
  const QString path = folder + QLatin1Char('/') + installMarkerFileName();
  const QFileInfo info(path);
  if (info.isSymLink() || !info.isFile()) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray firstLine = file.readLine(4096);
  return QString::fromUtf8(firstLine).trimmed() == installMarkerText();
}

// The files the marker of the installation folder lists (its lines after the first), cleaned;
// lines that would name something outside the folder are left out.
QSet<QString> listedInstallationFiles(const QString& root) {
  QSet<QString> listed;
  QFile file(root + QLatin1Char('/') + installMarkerFileName());
  if (!file.open(QIODevice::ReadOnly)) return listed;
  // Skipped: this first line is the marker text that holdsMarker checks.
  file.readLine(4096);  // the marker text
  while (!file.atEnd()) {
    QString line = QString::fromUtf8(file.readLine(4096));
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) line.chop(1);
    // Line endings are stripped first, so files written with CRLF work; blank lines are skipped.
    if (line.isEmpty()) continue;
    const QString clean = QDir::cleanPath(line);
    // Example: 'lib/../../x' cleans to '../x' and is dropped, as is any absolute line;
    // 'lib/./a.so' is kept as 'lib/a.so'.
    if (QDir::isAbsolutePath(clean) || clean == QLatin1String("..") || clean.startsWith(QLatin1String("../"))) {
      continue;
    }
    listed.insert(clean);
  }
  return listed;
}

// Each value is single-quoted through shellQuote, so the shell takes it literally whatever
// characters it holds.
QString scriptVariable(const char* name, const QString& value) {
  return QString::fromLatin1(name) + QLatin1Char('=') + shellQuote(value) + QLatin1Char('\n');
}

// Input comes from the null device, and both output streams append to one file. The process starts
// in the root folder rather than the launcher's current one.
bool startDetachedWithOutput(const QString& program, const QStringList& arguments, const QString& outputFile) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(outputFile, QIODevice::Append);
  process.setStandardErrorFile(outputFile, QIODevice::Append);
  process.setWorkingDirectory(QDir::rootPath());
  return process.startDetached();
}

// Ends a running event loop with the code; without a QCoreApplication the process exits at once.
void leaveEventLoops(int code) {
  if (QCoreApplication::instance()) {
    QCoreApplication::exit(code);
  } else {
    std::exit(code);
  }
}

}  // namespace

QString installMarkerFileName() { return QString::fromUtf8(build::kInstallMarkerFile); }
QString installMarkerText() { return QString::fromUtf8(build::kInstallMarkerText); }

// Walks every entry under the root, hidden and system ones included, and returns, sorted, the
// entries the marker does not cover. A file is covered by its exact relative path; a folder is
// covered when some listed file lies beneath it. Entries inside a folder already reported are not
// reported again.
QStringList unlistedInstallationEntries(const QString& root) {
  const QSet<QString> listed = listedInstallationFiles(root);
  QSet<QString> listedFolders;
  for (const QString& file : listed) {
    // Every ancestor of a listed file becomes a listed folder: 'bin/lib/a.so' adds 'bin' and
    // 'bin/lib'. A leading slash (index 0) is skipped by the slash > 0 test.
    for (qsizetype slash = file.indexOf(QLatin1Char('/')); slash > 0; slash = file.indexOf(QLatin1Char('/'), slash + 1)) {
      listedFolders.insert(file.left(slash));
    }
  }
  const QString prefix = QDir::cleanPath(root) + QLatin1Char('/');
  QStringList unlisted;
  // Links are entries of their own: the walk never goes through them.
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // Paths not under the cleaned root prefix are skipped, so entry is always relative to the
    // root.
    if (!path.startsWith(prefix)) continue;
    const QString entry = path.mid(prefix.size());
    if (entry == installMarkerFileName()) continue;
    const bool insideUnlisted = std::any_of(unlisted.cbegin(), unlisted.cend(), [&](const QString& folder) {
      return entry.startsWith(folder + QLatin1Char('/'));
    });
    if (insideUnlisted) continue;
    const QFileInfo info = it.fileInfo();
    // A link to a folder is judged as a file, against the listed files.
    const bool folder = info.isDir() && !info.isSymLink();
    if (folder ? !listedFolders.contains(entry) : !listed.contains(entry)) unlisted.append(entry);
  }
  unlisted.sort();
  return unlisted;
}

// Climbs from the executable's folder to the nearest ancestor whose name ends in .app, in any
// case. The executable must sit directly in that bundle's Contents/MacOS:
// /A/T.app/Contents/MacOS/t gives /A/T.app, and /A/T.app/Contents/Helpers/t gives nothing.
std::optional<QString> macAppBundleOf(const QString& executablePath) {
  const QString executableFolder = QFileInfo(cleanAbsolute(executablePath)).path();
  for (QString folder = executableFolder;;) {
    if (folder.endsWith(QLatin1String(".app"), Qt::CaseInsensitive)) {
      if (executableFolder != folder + QStringLiteral("/Contents/MacOS")) return std::nullopt;
      return folder;
    }
    const QString parent = QFileInfo(folder).path();
    // Reached the top of the path without finding a bundle.
    if (parent == folder) return std::nullopt;
    folder = parent;
  }
}

// Climbs from the executable's folder to the first folder holding a valid marker; launcherPath is
// then relative to that folder, e.g. 'bin/launcher'.
std::optional<LauncherInstallation> installationFolderOf(const QString& executablePath) {
  const QString executable = cleanAbsolute(executablePath);
  QDir folder = QFileInfo(executable).absoluteDir();
  for (;;) {
    if (folder.isRoot()) return std::nullopt;  // the whole file system is never an installation
    if (holdsMarker(folder.absolutePath())) {
      LauncherInstallation installation;
      installation.kind = LauncherInstallation::Kind::folder;
      installation.root = folder.absolutePath();
      installation.launcherPath = folder.relativeFilePath(executable);
      return installation;
    }
    // cdUp fails when the parent cannot be entered, which ends the search.
    if (!folder.cdUp()) return std::nullopt;
  }
}

// Each quote closes the quoted run, adds a double-quoted quote and reopens it: it's becomes
// 'it'"'"'s'.
QString shellQuote(const QString& text) {
  QString quoted = text;
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\"'\"'"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Nothing when /proc is absent (as on macOS) or the line is too short; the folder script then
// matches the old process by its id alone.
std::optional<QString> processStartTime(qint64 processId) {
  QFile stat(QStringLiteral("/proc/") + QString::number(processId) + QStringLiteral("/stat"));
  if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray text = stat.readAll();
  // "pid (command) state ppid ...": the command may hold spaces and parentheses, so the fields are
  // counted from the last ")"; the start time is field 22, the 20th after it.
  const qsizetype end = text.lastIndexOf(") ");
  if (end < 0) return std::nullopt;
  const QList<QByteArray> fields = text.mid(end + 2).trimmed().split(' ');
  // The state field (field 3) is index 0 after ") ", so index 19 is field 22.
  if (fields.size() < 20) return std::nullopt;
  return QString::fromLatin1(fields.at(19));
}

namespace {

// Shell functions both scripts use: recording a failed version and comparing the version the new
// launcher reports with the announced one (an announced version without a build part accepts any
// build of it: "1.3.0" is "1.3.0+57" built).
const QString kVersionFunctions = QStringLiteral(R"SH(
record_failure() {
  if [ -n "$FAILED_VERSIONS" ]; then printf '%s\n' "$VERSION" >> "$FAILED_VERSIONS" 2>/dev/null || true; fi
}

version_matches() {
  [ -n "$1" ] || return 1
  [ "$1" = "$VERSION" ] && return 0
  case "$VERSION" in *+*) return 1 ;; esac
  case "$1" in "$VERSION"+*) return 0 ;; esac
  return 1
}

# The first line the launcher prints for --version, given at most 30 seconds where timeout exists.
reported_version() {
  if command -v timeout >/dev/null 2>&1; then
    timeout 30 "$1" --version </dev/null 2>/dev/null | head -n 1 | tr -d '\r'
  else
    "$1" --version </dev/null 2>/dev/null | head -n 1 | tr -d '\r'
  fi
}
)SH");

// Variables both scripts share, one per line. The process id is a number and is not quoted. An
// empty failed-versions path makes record_failure do nothing.
QString commonVariables(const UpdateScriptInputs& inputs) {
  QString text = scriptVariable("LAUNCHER", inputs.installation.launcherPath);
  text += scriptVariable("ZIP", inputs.package);
  text += scriptVariable("WORK", inputs.workDirectory);
  text += scriptVariable("VERSION", inputs.version);
  text += scriptVariable("FAILED_VERSIONS", inputs.failedVersionsFile);
  text += QStringLiteral("LAUNCHER_PID=") + QString::number(inputs.processId) + QLatin1Char('\n');
  return text;
}

}  // namespace

// Assembles the bundle script: quoted variables first, then the shared version functions, then the
// fixed body. The body unpacks with ditto into a staging folder created in the bundle's parent, so
// the final moves stay within that folder. It then accepts exactly one top-level .app with no
// links leading out, resets modes, requires the new launcher to report the announced version,
// waits for the old process and swaps the bundles.
QString macBundleUpdateScript(const UpdateScriptInputs& inputs) {
  const QString bundle = inputs.installation.root;
  QString script = QStringLiteral(
      "#!/bin/sh\n"
      "# Replaces the launcher's application bundle with the one in the update once the launcher\n"
      "# process has ended, and starts it. Any failure leaves (or puts back) the old bundle.\n"
      "set -u\n");
  // The staging folder is made in PARENT, next to the bundle being replaced.
  script += scriptVariable("APP", bundle);
  script += scriptVariable("PARENT", QFileInfo(bundle).absolutePath());
  script += commonVariables(inputs);
  // At least one second is allowed for the ready file, whatever the option says.
  script += QStringLiteral("READY_SECONDS=") + QString::number(qMax(1, inputs.readySeconds)) + QLatin1Char('\n');
  // ditto is called by absolute path, so whatever is on PATH does not matter.
  script += scriptVariable("DITTO", QStringLiteral("/usr/bin/ditto"));
  script += kVersionFunctions;
  // Exit codes name the failing step: 10 staging folder, 11 unpacking, 12 no bundle or modes not
  // set, 13 moving the old bundle aside, 14 moving the new one in, 15 links leading out, 16
  // version mismatch, 17 new launcher not ready in time. Codes 14 and 17 restore the previous
  // bundle when they can.
  script += QStringLiteral(R"SH(STAGE=

log() { printf 'tessora-launcher-update: %s\n' "$*" >&2; }

process_running() { kill -0 "$1" 2>/dev/null; }

# Starts the bundle's launcher with the given arguments; $! is its process id.
start_launcher() {
  if [ -f "$APP/$LAUNCHER" ] && [ -x "$APP/$LAUNCHER" ]; then
    (cd "${HOME:-/}" 2>/dev/null || cd /; exec "$APP/$LAUNCHER" "$@" </dev/null >/dev/null 2>&1) &
    return 0
  fi
  return 1
}

wait_for_launcher() {
  while process_running "$LAUNCHER_PID"; do sleep 0.3; done
}

# Leaves the bundle in place, records the version as failed, starts the launcher again once the old
# process has ended and ends with the given code.
fail() {
  log "$1"
  record_failure
  if [ -n "$STAGE" ]; then rm -rf -- "$STAGE"; fi
  rm -f -- "$ZIP"
  wait_for_launcher
  start_launcher
  exit "$2"
}

# Whether the link's target lies inside the folder $NEW_REAL (resolved without readlink -f, which
# older macOS versions lack): an absolute target never does; a relative one is resolved from the
# link's folder, and a target that is itself a link inside is checked on its own.
link_stays_inside() {
  target=$(readlink -- "$1") || return 1
  case "$target" in /*|'') return 1 ;; esac
  folder=$(cd -P -- "$(dirname -- "$1")" 2>/dev/null && cd -P -- "$(dirname -- "$target")" 2>/dev/null && pwd -P) || return 1
  case "$(basename -- "$target")" in
    ..) folder=$(cd -P -- "$folder/.." 2>/dev/null && pwd -P) || return 1 ;;
  esac
  case "$folder/" in "$NEW_REAL"/*) return 0 ;; esac
  return 1
}

STAGE=$(mktemp -d "$PARENT/.tessora-launcher-update.XXXXXX") || { STAGE=; fail "could not create a staging folder in $PARENT" 10; }

if ! "$DITTO" -x -k "$ZIP" "$STAGE/new"; then fail "could not unpack $ZIP" 11; fi

# Exactly one application bundle at the top of the package, holding the same launcher.
NEW=
found=0
for candidate in "$STAGE/new"/*.app; do
  if [ -d "$candidate" ]; then found=$((found + 1)); NEW=$candidate; fi
done
if [ "$found" -ne 1 ] || [ -L "$NEW" ]; then fail "the update package holds no launcher bundle" 12; fi

NEW_REAL=$(cd -P -- "$NEW" && pwd -P) || fail "the update package holds no launcher bundle" 12
outside=$(find "$NEW" -type l | while IFS= read -r link; do
  link_stays_inside "$link" || printf '%s\n' "$link"
done)
if [ -n "$outside" ]; then fail "the update package holds links that lead out of it: $outside" 15; fi

# The bundle's own modes, whatever the archive said: folders and programs 755, other files 644.
chmod -R a-st,u=rwX,go=rX "$NEW" || fail "could not set the modes of the update" 12
if [ -L "$NEW/$LAUNCHER" ] || [ ! -f "$NEW/$LAUNCHER" ] || [ ! -x "$NEW/$LAUNCHER" ]; then
  fail "the update package holds no launcher bundle" 12
fi

REPORTED=$(reported_version "$NEW/$LAUNCHER")
if ! version_matches "$REPORTED"; then
  fail "the update package holds launcher version '$REPORTED', not $VERSION" 16
fi

wait_for_launcher

if [ -e "$STAGE/previous" ] || ! mv -- "$APP" "$STAGE/previous"; then fail "could not move $APP aside" 13; fi
if [ -e "$APP" ] || ! mv -- "$NEW" "$APP"; then
  log "could not move the update into $APP; restoring the previous bundle"
  if [ -e "$APP" ] || ! mv -- "$STAGE/previous" "$APP"; then
    log "the previous bundle was left in $STAGE/previous"
    record_failure
    exit 14
  fi
  fail "the previous bundle was restored" 14
fi
xattr -dr com.apple.quarantine "$APP" >/dev/null 2>&1 || true

# The previous bundle stays until the new launcher has drawn its first window.
READY="$STAGE/ready.json"
NEW_PID=
if start_launcher "--bootstrap-ready-file=$READY"; then NEW_PID=$!; fi
deadline=$(( $(date +%s) + READY_SECONDS ))
while [ -n "$NEW_PID" ] && [ ! -s "$READY" ] && process_running "$NEW_PID" && [ "$(date +%s)" -lt "$deadline" ]; do
  sleep 0.3
done

if [ -z "$NEW_PID" ] || [ ! -s "$READY" ]; then
  log "the new launcher did not start; restoring the previous bundle"
  if [ -n "$NEW_PID" ]; then
    kill "$NEW_PID" 2>/dev/null
    tries=0
    while process_running "$NEW_PID" && [ "$tries" -lt 30 ]; do sleep 0.1; tries=$((tries + 1)); done
    if process_running "$NEW_PID"; then kill -9 "$NEW_PID" 2>/dev/null; fi
  fi
  if ! mv -- "$APP" "$STAGE/failed" || ! mv -- "$STAGE/previous" "$APP"; then
    log "the previous bundle was left in $STAGE/previous"
    record_failure
    exit 17
  fi
  fail "the previous bundle was restored" 17
fi

rm -rf -- "$STAGE"
rm -rf -- "$WORK"
exit 0
)SH");
  return script;
}

// Same steps and exit codes as the bundle script, but using unzip, the install marker and mv -T.
// The old process is recognised by its id and, where /proc provides it, its start time, so a later
// process that reuses the id is not waited for.
QString installationFolderUpdateScript(const UpdateScriptInputs& inputs) {
  const QString root = inputs.installation.root;
  QString script = QStringLiteral(
      "#!/bin/sh\n"
      "# Replaces the launcher installation folder with the unpacked update once the launcher process\n"
      "# has ended, and starts the launcher. Any failure leaves (or puts back) the old folder.\n"
      "set -u\n");
  script += scriptVariable("ROOT", root);
  script += scriptVariable("PARENT", QFileInfo(root).absolutePath());
  script += commonVariables(inputs);
  // The marker name and first line let the script find the installation in the package: either at
  // its top or in exactly one top-level folder.
  script += scriptVariable("MARKER", installMarkerFileName());
  script += scriptVariable("MARKER_TEXT", installMarkerText());
  // Empty when processStartTime found nothing; process_running then accepts any live process with
  // that id.
  script += scriptVariable("LAUNCHER_STARTED", inputs.processStartTime.value_or(QString()));
  script += QStringLiteral("READY_SECONDS=") + QString::number(qMax(1, inputs.readySeconds)) + QLatin1Char('\n');
  script += kVersionFunctions;
  // In the link check, a link whose target readlink -f cannot resolve yields an empty target and
  // is counted as leading out.
  script += QStringLiteral(R"SH(STAGE=

log() { printf 'tessora-launcher-update: %s\n' "$*" >&2; }

# A process runs while its id names a live process (not a zombie) that, when a start time is
# given, started then.
process_running() {
  if [ -r "/proc/$1/stat" ]; then
    fields=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null) || return 1
    [ -n "$fields" ] || return 1
    started=$2
    set -- $fields
    case "$1" in Z|X|x) return 1 ;; esac
    [ -z "$started" ] || [ "${20:-}" = "$started" ]
    return
  fi
  kill -0 "$1" 2>/dev/null
}

# Starts the launcher in place with the given arguments; $! is its process id.
start_launcher() {
  if [ -f "$ROOT/$LAUNCHER" ] && [ -x "$ROOT/$LAUNCHER" ]; then
    (cd "${HOME:-/}" 2>/dev/null || cd /; exec "$ROOT/$LAUNCHER" "$@" </dev/null >/dev/null 2>&1) &
    return 0
  fi
  return 1
}

wait_for_launcher() {
  while process_running "$LAUNCHER_PID" "$LAUNCHER_STARTED"; do sleep 0.3; done
}

# Leaves the installation in place, records the version as failed, starts the launcher again once
# the old process has ended and ends with the given code.
fail() {
  log "$1"
  record_failure
  if [ -n "$STAGE" ]; then rm -rf -- "$STAGE"; fi
  rm -f -- "$ZIP"
  wait_for_launcher
  start_launcher
  exit "$2"
}

STAGE=$(mktemp -d "$PARENT/.tessora-launcher-update.XXXXXX") || { STAGE=; fail "could not create a staging folder in $PARENT" 10; }

if ! unzip -q "$ZIP" -d "$STAGE/new"; then fail "could not unpack $ZIP" 11; fi

NEW=
if [ -f "$STAGE/new/$MARKER" ]; then
  NEW="$STAGE/new"
else
  found=0
  for candidate in "$STAGE/new"/*/; do
    candidate=${candidate%/}
    if [ -f "$candidate/$MARKER" ]; then found=$((found + 1)); NEW=$candidate; fi
  done
  if [ "$found" -ne 1 ]; then NEW=; fi
fi
if [ -z "$NEW" ] || [ -L "$NEW" ] || [ -L "$NEW/$MARKER" ] || [ "$(head -n 1 -- "$NEW/$MARKER")" != "$MARKER_TEXT" ]; then
  fail "the update package holds no launcher installation" 12
fi

# Every link must lead to something inside the update.
NEW_REAL=$(cd -P -- "$NEW" && pwd -P) || fail "the update package holds no launcher installation" 12
outside=$(find "$NEW" -type l | while IFS= read -r link; do
  target=$(readlink -f -- "$link" 2>/dev/null) || target=
  case "$target" in "$NEW_REAL"/*) ;; *) printf '%s\n' "$link" ;; esac
done)
if [ -n "$outside" ]; then fail "the update package holds links that lead out of it: $outside" 15; fi

# The installation's own modes, whatever the archive said: folders and programs 755, other files 644.
chmod -R a-st,u=rwX,go=rX -- "$NEW" || fail "could not set the modes of the update" 12
if [ -L "$NEW/$LAUNCHER" ] || [ ! -f "$NEW/$LAUNCHER" ] || [ ! -x "$NEW/$LAUNCHER" ]; then
  fail "the update package holds no launcher installation" 12
fi

REPORTED=$(reported_version "$NEW/$LAUNCHER")
if ! version_matches "$REPORTED"; then
  fail "the update package holds launcher version '$REPORTED', not $VERSION" 16
fi

wait_for_launcher

if ! mv -T -- "$ROOT" "$STAGE/previous"; then fail "could not move $ROOT aside" 13; fi
if ! mv -T -- "$NEW" "$ROOT"; then
  log "could not move the update into $ROOT; restoring the previous installation"
  if [ -e "$ROOT" ] || ! mv -T -- "$STAGE/previous" "$ROOT"; then
    log "the previous installation was left in $STAGE/previous"
    record_failure
    exit 14
  fi
  fail "the previous installation was restored" 14
fi

# The previous installation stays until the new launcher has drawn its first window.
READY="$STAGE/ready.json"
NEW_PID=
if start_launcher "--bootstrap-ready-file=$READY"; then NEW_PID=$!; fi
deadline=$(( $(date +%s) + READY_SECONDS ))
while [ -n "$NEW_PID" ] && [ ! -s "$READY" ] && process_running "$NEW_PID" "" && [ "$(date +%s)" -lt "$deadline" ]; do
  sleep 0.3
done

if [ -z "$NEW_PID" ] || [ ! -s "$READY" ]; then
  log "the new launcher did not start; restoring the previous installation"
  if [ -n "$NEW_PID" ]; then
    kill "$NEW_PID" 2>/dev/null
    tries=0
    while process_running "$NEW_PID" "" && [ "$tries" -lt 30 ]; do sleep 0.1; tries=$((tries + 1)); done
    if process_running "$NEW_PID" ""; then kill -9 "$NEW_PID" 2>/dev/null; fi
  fi
  if ! mv -T -- "$ROOT" "$STAGE/failed" || ! mv -T -- "$STAGE/previous" "$ROOT"; then
    log "the previous installation was left in $STAGE/previous"
    record_failure
    exit 17
  fi
  fail "the previous installation was restored" 17
fi

rm -rf -- "$STAGE"
rm -rf -- "$WORK"
exit 0
)SH");
  return script;
}

LauncherSelfUpdater::LauncherSelfUpdater() : LauncherSelfUpdater(Options()) {}

LauncherSelfUpdater::LauncherSelfUpdater(Options options) : options_(std::move(options)) {
  // Defaults are filled in only where the options leave them empty, so callers can replace how the
  // script starts and how the process exits.
  if (!options_.startDetached) options_.startDetached = startDetachedWithOutput;
  if (!options_.exitProcess) options_.exitProcess = leaveEventLoops;
}

LauncherSelfUpdater::~LauncherSelfUpdater() = default;

// Resolves the executable through links, picks the kind (bundle by default on macOS, folder
// elsewhere), finds the root and throws a message saying why when it cannot be replaced. For
// either kind, the folder holding the root must be writable, because the scripts stage and rename
// there.
LauncherInstallation LauncherSelfUpdater::checkInstallable() const {
  QString executable = options_.executablePath;
  if (executable.isEmpty()) executable = QCoreApplication::applicationFilePath();
  // canonicalFilePath is empty when the file does not exist.
  const QString resolved = QFileInfo(executable).canonicalFilePath();
  if (resolved.isEmpty()) throw notInstallable(QStringLiteral("its program was not found: ") + executable);

#ifdef Q_OS_MACOS
  const auto kind = options_.kind.value_or(LauncherInstallation::Kind::macosBundle);
#else
  const auto kind = options_.kind.value_or(LauncherInstallation::Kind::folder);
#endif
  LauncherInstallation installation;
  if (kind == LauncherInstallation::Kind::macosBundle) {
    const std::optional<QString> bundle = macAppBundleOf(resolved);
    if (!bundle) throw notInstallable(QStringLiteral("it is not running from an application bundle: ") + resolved);
    // launcherPath is relative to the bundle, such as Contents/MacOS/<name>.
    installation = {LauncherInstallation::Kind::macosBundle, *bundle, QDir(*bundle).relativeFilePath(resolved)};
  } else {
    const std::optional<LauncherInstallation> folder = installationFolderOf(resolved);
    if (!folder) {
      throw notInstallable(QStringLiteral("no installation folder (") + installMarkerFileName() +
                           QStringLiteral(") was found above ") + resolved);
    }
    installation = *folder;
    if (!isWritableFolder(installation.root)) {
      throw notInstallable(QStringLiteral("the installation folder is not writable: ") + installation.root);
    }
    if (!onSameFileSystemAsParent(installation.root)) {
      throw notInstallable(QStringLiteral("the installation folder is a mount point: ") + installation.root);
    }
    // The update replaces the whole folder: anything else kept there would be lost with it.
    const QStringList others = unlistedInstallationEntries(installation.root);
    if (!others.isEmpty()) {
      // At most five names: with 8 entries the message lists five and adds " and 3 more".
      constexpr qsizetype kNamed = 5;
      QString names = others.mid(0, kNamed).join(QStringLiteral(", "));
      if (others.size() > kNamed) names += QStringLiteral(" and %1 more").arg(others.size() - kNamed);
      throw notInstallable(QStringLiteral("the installation folder ") + installation.root +
                           QStringLiteral(" holds entries that are not the launcher's: ") + names);
    }
  }
  const QString parent = QFileInfo(installation.root).absolutePath();
  if (!isWritableFolder(parent)) {
    throw notInstallable(QStringLiteral("the folder holding the installation is not writable: ") + parent);
  }
  return installation;
}

// Runs checkInstallable again, so a refused installation throws before anything is written. Until
// the script has started, any throw lets QTemporaryDir remove the work folder with the copied
// package.
void LauncherSelfUpdater::apply(const LauncherUpdateToApply& update) const {
  const QString& packageFile = update.packageFile;
  const LauncherInstallation installation = checkInstallable();

  const QString temporary =
      options_.temporaryDirectory.isEmpty() ? QDir::tempPath() : options_.temporaryDirectory;
  // QTemporaryDir replaces the XXXXXX with a unique suffix.
  QTemporaryDir work(temporary + QStringLiteral("/tessora-launcher-update-XXXXXX"));
  if (!work.isValid()) {
    throw LauncherUpdateException(QStringLiteral("Could not create a folder for the launcher update: ") +
                                  work.errorString());
  }
  // The script names only paths of this machine: the package is copied under a fixed name.
  const QString package = work.filePath(kPackageName);
  if (!QFile::copy(packageFile, package)) {
    throw LauncherUpdateException(QStringLiteral("Could not copy the launcher update package to ") + package);
  }

  UpdateScriptInputs inputs;
  inputs.installation = installation;
  inputs.package = package;
  inputs.workDirectory = work.path();
  // The script waits until this process has ended; options can supply a different id.
  inputs.processId = options_.processId > 0 ? options_.processId : QCoreApplication::applicationPid();
  inputs.processStartTime = processStartTime(inputs.processId);
  inputs.version = update.version;
  // Made absolute, because the default start puts the script in the root folder rather than the
  // launcher's working directory.
  inputs.failedVersionsFile =
      update.failedVersionsFile.isEmpty() ? QString() : QFileInfo(update.failedVersionsFile).absoluteFilePath();
  inputs.readySeconds = options_.readySeconds;
  const QString script = installation.kind == LauncherInstallation::Kind::macosBundle
                             ? macBundleUpdateScript(inputs)
                             : installationFolderUpdateScript(inputs);

  const QString scriptPath = work.filePath(kScriptName);
  QFile file(scriptPath);
  // A failure to open, write or flush counts as a failure to write the script.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(script.toUtf8()) < 0 || !file.flush()) {
    throw LauncherUpdateException(QStringLiteral("Could not write the launcher update script ") + scriptPath);
  }
  file.close();
  // Owner-only read, write and execute; the script is still run through /bin/sh.
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  // The script's output is appended to the log in the work folder, which the script deletes along
  // with WORK after a successful update.
  if (!options_.startDetached(QStringLiteral("/bin/sh"), {scriptPath}, work.filePath(kOutputName))) {
    throw LauncherUpdateException(QStringLiteral("Could not start the launcher update script ") + scriptPath);
  }
  // From here the script owns the work folder and removes it at the end of a successful update.
  work.setAutoRemove(false);
  StartupDiagnostics::record(QStringLiteral("Launcher update handed over to ") + scriptPath);
  // Exits with 0 so the script's wait for this process can end.
  options_.exitProcess(0);
}

}  // namespace tessora
