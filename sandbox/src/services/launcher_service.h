#pragma once

// The launcher service: the registration e-mail, the Java 17 runtime manifest, the current game
// client and its manifest, file downloads, and the launcher update check with its packages.

#include "http/sandbox_http.h"
#include "runtime/served_files.h"
#include "sandbox_context.h"

#include <QHash>

namespace tessora::sandbox {

class AuthService;

class LauncherService : public Service {
 public:
  // runtimeDir: the jlink runtime of this machine (empty when it could not be made);
  // gameVersion: the published demo client version (empty when none).
  LauncherService(SandboxContext& context, AuthService& auth, const QString& runtimeDir, QString gameVersion);
  QString prefix() const override { return QStringLiteral("/launcher"); }
  std::optional<Response> handle(const Request& request) override;

 private:
  Response registrationEmail(const Request& request);
  Response runtimeManifest(const QString& os, const QString& arch);
  Response gameCurrent();
  Response gameManifest(const QString& version);
  Response updateCheck(const Request& request, const QString& os, const QString& arch);
  std::optional<Response> download(const QStringList& segments);

  const FileSet* clientFiles(const QString& version);
  Json fileList(const FileSet& set, const QString& urlPrefix);

  SandboxContext& ctx_;
  AuthService& auth_;
  QString runtimeOs_;
  QString runtimeArch_;
  std::optional<FileSet> runtime_;
  QString gameVersion_;
  QHash<QString, FileSet> clients_;
};

}  // namespace tessora::sandbox
