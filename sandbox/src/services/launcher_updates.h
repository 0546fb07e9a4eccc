#pragma once

// Launcher update packages published with `tessora-sandbox publish-update`, and the launcher
// version order the update check uses.

#include "sandbox_context.h"

#include <QString>

#include <optional>

namespace tessora::sandbox {

struct UpdatePublication {
  QString version;
  QString packagePath;
  QString os = QStringLiteral("linux");
  QString arch;
  QString channel = QStringLiteral("stable");
  bool mandatory = false;
};

struct PublishedUpdate {
  qint64 id = 0;
  QString channel;
  QString version;
  QString fileName;
  QString storedPath;
  qint64 size = 0;
  QString sha256;
  bool mandatory = false;
};

// Copies the package into the data folder and records it; nullopt with a message on failure.
std::optional<PublishedUpdate> publishLauncherUpdate(Database& db, const SandboxPaths& paths,
                                                     const UpdatePublication& publication, QString* error);
// Withdraws every published update for the platform; returns how many.
int withdrawLauncherUpdates(Database& db, const QString& os, const QString& arch);

// The newest update published for the platform, if any.
std::optional<PublishedUpdate> newestLauncherUpdate(Database& db, const QString& os, const QString& arch);
std::optional<PublishedUpdate> launcherUpdateById(Database& db, qint64 id);

// Order of launcher versions "1.2.3[-pre.release][+build]"; nullopt when either does not parse.
std::optional<int> compareLauncherVersions(const QString& a, const QString& b);

}  // namespace tessora::sandbox
