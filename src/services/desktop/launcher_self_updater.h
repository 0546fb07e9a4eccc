#pragma once

// Hands a verified update package over to a small shell script that replaces the launcher's own
// installation once the launcher process has ended, then starts the launcher again.
//
// Only an installation the launcher recognises for certain is ever replaced:
// - macOS: the application bundle ("<name>.app") whose Contents/MacOS folder holds the running
//   executable; the package is a ZIP archive holding the new bundle.
// - Linux and other Unix systems: the installation folder made by the install step, which holds the
//   marker file (see installMarkerFileName) and the running executable, and nothing the marker does
//   not list; the package is a ZIP archive of such a folder (its content at the top, or inside one
//   top-level folder). The folder and its parent must be writable and on one file system, because
//   the update swaps folders by renaming.
// Before anything is swapped the script checks that the unpacked launcher reports the announced
// version ("--version"), refuses links that point out of the update and gives every file the
// installation's usual modes. The script waits for the launcher's process id
// (not for a command-line pattern) to end, so other launcher processes (a messenger window) never
// hold it up. The previous installation is kept until the new launcher has drawn its first window
// (its readiness file); when anything fails after the old installation was moved aside, the old one
// is put back. A failed update's version is appended to a file the update manager reads, so the
// same package is not installed again automatically.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tessora {

struct LauncherInstallation {
  enum class Kind { macosBundle, folder };
  Kind kind = Kind::folder;
  QString root;          // the bundle or the installation folder, absolute and clean
  QString launcherPath;  // the running executable relative to root ("bin/tessora-launcher")

  friend bool operator==(const LauncherInstallation&, const LauncherInstallation&) = default;
};

// The marker file at the top of an installation folder, and the first line it must hold. Each
// further line names one file of the installation relative to the folder ("bin/tessora-launcher").
QString installMarkerFileName();
QString installMarkerText();

// The entries of an installation folder its marker does not list, relative to the folder and
// sorted: files and links not named in the marker, and folders that hold no listed file (their
// content is not reported separately). Empty when the folder holds only the installation.
QStringList unlistedInstallationEntries(const QString& root);

// The bundle whose Contents/MacOS folder holds the executable: the nearest folder above the
// executable whose name ends in ".app". None when there is no such bundle (never a guess).
std::optional<QString> macAppBundleOf(const QString& executablePath);

// The nearest folder at or above the executable's folder that holds the marker file (a regular file,
// not a link, whose first line is installMarkerText()). None when there is none.
std::optional<LauncherInstallation> installationFolderOf(const QString& executablePath);

// The text wrapped in single quotes for /bin/sh, each single quote inside written as '"'"'.
QString shellQuote(const QString& text);

// The start time of a process in clock ticks since boot (/proc/<pid>/stat), which tells the process
// apart from a later one given the same id. None where there is no /proc or no such process.
std::optional<QString> processStartTime(qint64 processId);

// What the launcher hands to the self-updater: the verified package, the version the service
// announced for it, and the file a failed installation appends that version to (none: not recorded).
struct LauncherUpdateToApply {
  QString packageFile;
  QString version;
  QString failedVersionsFile;
};

struct UpdateScriptInputs {
  LauncherInstallation installation;
  QString package;        // the ZIP archive
  QString workDirectory;  // the script's own folder, removed after a successful update
  qint64 processId = 0;   // the launcher process to wait for
  std::optional<QString> processStartTime;
  QString version;             // what the unpacked launcher's "--version" must print
  QString failedVersionsFile;  // a failure appends `version` here; empty: not recorded
  int readySeconds = 120;      // how long the new launcher may take to write its readiness file
};

// The script that replaces a macOS bundle, with the same steps and exit codes as the folder's script
// below: unpack with ditto into a staging folder next to the bundle, check that it holds exactly one
// bundle with the same launcher, of the announced version, whose links stay inside it, normalise its
// modes, wait for the process, swap the bundles by renaming, clear the quarantine attribute, start the
// new launcher and wait for its readiness file; without one the new launcher is stopped and the
// previous bundle put back and started. Only POSIX tools besides ditto and xattr.
QString macBundleUpdateScript(const UpdateScriptInputs& inputs);

// The script that replaces an installation folder: unpack with unzip into a staging folder next to
// the installation, check that it holds a launcher installation (the marker and the same
// executable) of the announced version whose links stay inside it, normalise its modes, wait for
// the process, swap the folders by renaming, start the new launcher and wait for its readiness
// file; without one the new launcher is stopped and the previous installation put back and started.
// Exit codes: 0 updated; 10 no staging folder; 11 unpacking failed; 12 no launcher in the package;
// 13 the old folder could not be moved aside; 14 the new folder could not be moved in (the old one
// is restored when possible); 15 a link in the package leads out of it; 16 the unpacked launcher is
// not the announced version; 17 the new launcher did not get ready (the old one is restored).
QString installationFolderUpdateScript(const UpdateScriptInputs& inputs);

class LauncherSelfUpdater {
 public:
  struct Options {
    QString executablePath;  // empty: the running program, links resolved
    qint64 processId = 0;    // 0: this process
    QString temporaryDirectory;  // empty: the system's
    std::optional<LauncherInstallation::Kind> kind;  // none: a bundle on macOS, a folder elsewhere
    int readySeconds = 120;  // how long a new launcher may take to draw its first window
    // Starts the program detached with its output appended to outputFile; false when it did not start.
    std::function<bool(const QString& program, const QStringList& arguments, const QString& outputFile)>
        startDetached;
    // Ends the process (default: leaves the application's event loops with this code).
    std::function<void(int code)> exitProcess;
  };

  LauncherSelfUpdater();
  explicit LauncherSelfUpdater(Options options);
  virtual ~LauncherSelfUpdater();

  // The installation this launcher would replace. Throws LauncherUpdateException when there is none
  // it recognises or it cannot be replaced (not writable; on its own file system; holding entries
  // its marker does not list).
  virtual LauncherInstallation checkInstallable() const;

  // Copies the verified package next to a new script in a private folder of the temporary directory
  // ("tessora-launcher-update-*"), starts "/bin/sh <script>" detached and ends the process with code
  // 0. Throws LauncherUpdateException when the installation cannot be replaced or the script cannot
  // be written or started (the process then goes on).
  virtual void apply(const LauncherUpdateToApply& update) const;

 private:
  Options options_;
};

}  // namespace tessora
