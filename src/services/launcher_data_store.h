#pragma once

// The launcher's folders on disk and its settings file.
//
// The data root ("Tessora" in the home folder) holds settings.json, the saved sign-in, the
// screenshots and the startup log. The install root holds the large downloaded content (Java
// runtime, game client, downloads); it starts equal to the data root, follows the installPath
// setting, and its content moves along when that setting changes. Every folder getter computes its
// path from the current install root on each call.
//
// The operations are coroutines for the UI thread. Moving the install root and clearing the
// downloaded content run on a worker thread; their results are applied on the calling thread.
// Callers must not overlap a settings write with a migration (the session serialises them).

#include "services/install_content_move.h"
#include "services/launcher_settings.h"
#include "utils/service_exception.h"

#include <QString>

#include <QCoroTask>

#include <memory>

namespace tessora {

// A folder, the settings file or a move of the content failed. The message names what and where.
class LauncherDataStoreException : public ServiceException {
 public:
  using ServiceException::ServiceException;
};

class LauncherDataStore {
 public:
  explicit LauncherDataStore(QString rootDirectory = defaultRootDirectory(),
                             install_move::FileTransfer transfer = install_move::FileTransfer::renameWhenPossible);
  LauncherDataStore(const LauncherDataStore&) = delete;
  LauncherDataStore& operator=(const LauncherDataStore&) = delete;

  // HOME (or USERPROFILE when HOME is not set at all) followed by "/Tessora". When that value is
  // missing or blank, the current user's private folder in the system temporary directory is
  // used instead (see utils/safe_directory.h): a name planted there by someone else is never
  // followed, the launcher then takes a fresh private folder for this run.
  static QString defaultRootDirectory();

  // The absolute folder an installPath value stands for: blank or "~" is the default data root;
  // "~/x" is x in the home folder (when one is known); anything else is made absolute against the
  // current folder. The result is cleaned ("/a/./b/" is "/a/b").
  static QString normalizeInstallPath(const QString& path);

  const QString& rootDirectory() const;
  QString installRootDirectory() const;

  QString settingsFile() const;
  QString screenshotsDirectory() const;
  QString runtimesDirectory() const;
  QString clientsDirectory() const;
  QString gameClientDirectory() const;
  QString downloadsDirectory() const;
  QString launcherUpdatesDirectory() const;
  // runtimes/java17/<operating system>/<arch>
  QString javaRuntimeDirectory(const QString& arch) const;
  // The warning file of that language in the install root.
  QString warningFile(const QString& languageCode) const;

  // Creates the folders (data root, install root, runtimes, clients, the game client folder,
  // downloads, screenshots, launcher updates) and the language's warning file when it is missing.
  QCoro::Task<void> ensureBaseLayout(QString languageCode);

  // The stored settings. A missing file is created with the defaults; a file whose content is
  // not a JSON object is replaced by the defaults. A file or folder that cannot be read or
  // created throws LauncherDataStoreException and leaves settings.json as it is.
  QCoro::Task<LauncherSettings> readSettings(QString languageCode);

  // Points the install root at the settings' install path, creates the layout, and replaces
  // settings.json in one step (see utils/atomic_file.h).
  QCoro::Task<void> writeSettings(LauncherSettings settings);

  // Points the install root at normalizeInstallPath(path); touches nothing on disk.
  void setInstallPath(const QString& path);

  // Moves "clients", "runtimes", "downloads" and the language's warning file from the install
  // root `from` to `to`, then points the install root at `to` and creates its layout. The same
  // folder written differently (a link, "..", a trailing "/") moves nothing. Refused, with nothing
  // touched: a new root that is the file-system root or the home folder itself, a new root inside
  // the content being moved, and an old root inside the new root's content. On failure what was
  // moved stays moved, nothing is deleted that has not arrived, and the install root is unchanged.
  QCoro::Task<void> migrateInstallPath(QString languageCode, QString to, QString from);

  // Deletes what the launcher wrote under "clients", "runtimes" and "downloads" of the install root
  // (the game client, the Java runtimes and the launcher updates, each its own sub-folder), then
  // creates the layout. Other entries there are the user's and stay. Refused, with nothing deleted,
  // when one of the three folders is a link.
  QCoro::Task<void> clearDownloadedContent(QString languageCode);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tessora
