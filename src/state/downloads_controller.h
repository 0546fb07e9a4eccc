#pragma once

// The downloads of the files the launcher needs (the Java runtime, the game client, a launcher update).
// The files belong to the machine, not to a user: the preparation runs in the background from start-up
// on and serves every launch. Views follow `downloadsChanged` (a record came, went or changed status)
// and `downloadProgress` (more bytes of one download).

#include "l10n/app_strings.h"
#include "services/desktop/download_task.h"
#include "services/platform_bootstrap.h"
#include "state/in_flight_runs.h"
#include "state/notice_centre.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tessora {

class Account;

class DownloadsController : public QObject {
  Q_OBJECT

 public:
  DownloadsController(Account& account, QObject* parent = nullptr);

  // The Java runtime or game client preparation for one caller, which holds its ticket until the
  // manager's answer is in.
  static QCoro::Task<std::optional<QString>> ensureJava(PlatformBootstrap& platform, InFlightRuns::Ticket ticket,
                                                        PlatformBootstrap::TaskCallback onTask, AppStrings strings);
  static QCoro::Task<std::optional<QString>> ensureClient(PlatformBootstrap& platform, InFlightRuns::Ticket ticket,
                                                          PlatformBootstrap::TaskCallback onTask, AppStrings strings);

  const QList<DownloadTask>& downloads() const { return downloads_; }
  // The record of one download; none when there is no such record.
  std::optional<DownloadTask> download(const QString& id) const;
  bool javaBootstrapStarted() const { return javaBootstrapStarted_; }
  bool clientBootstrapStarted() const { return clientBootstrapStarted_; }
  bool launcherUpdateBootstrapStarted() const { return launcherUpdateBootstrapStarted_; }
  bool launcherUpdateRequired() const { return launcherUpdateRequired_; }
  bool isLauncherUpdateActive() const;
  bool canCancelDownload(const DownloadTask& task) const;
  // The downloaded files are being removed for a reinstall.
  bool isBusy() const { return isBusy_; }
  // The downloaded files are being removed or moved to another install folder: nothing may start from
  // them meanwhile.
  bool isChangingFiles() const { return fileChanges_ > 0; }

  void cancelDownload(const QString& id);
  QCoro::Task<void> reinstallDownloadedFiles();

  // --- For the account, the settings and the launch ---------------------------------------------
  void _startJavaRuntimeBootstrap(bool force = false);
  void _startGameClientBootstrap(bool force = false);
  void _startLauncherUpdateBootstrap();
  // Where a preparation reports its records.
  PlatformBootstrap::TaskCallback _downloadProgress();
  // Refuses (with an error notice of `domain`) while a game runs or starts, or a launcher update is
  // active.
  bool _refuseFileChangeWhileBusy(const QString& runningGameMessage, NoticeDomain domain);
  // Marks the files as changing for the life of the returned guard.
  std::shared_ptr<void> _changingFiles();
  // Cancels the runtime and client downloads and waits until every run of them has ended.
  QCoro::Task<void> _stopDownloadsForFileChange();
  // The caches of the runtime and the client are dropped; both preparations may start again.
  void _clearCaches();
  void _adoptListIfEmpty(QList<DownloadTask> listed);
  // Sign-out: the list is shown afresh for the next user.
  void _forgetList();

 signals:
  // A record came, went or changed its status (or the whole list changed).
  void downloadsChanged();
  // More bytes of the download with this id.
  void downloadProgress(const QString& id);
  void launcherUpdateRequiredChanged();
  void busyChanged();

 private:
  void _upsertDownload(const DownloadTask& task);
  void _setBusy(bool value);

  Account& account_;
  QList<DownloadTask> downloads_;
  bool javaBootstrapStarted_ = false;
  bool clientBootstrapStarted_ = false;
  bool launcherUpdateBootstrapStarted_ = false;
  bool launcherUpdateRequired_ = false;
  bool isBusy_ = false;
  int fileChanges_ = 0;
};

}  // namespace tessora
