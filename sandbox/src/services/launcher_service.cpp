/*
 * Serves the launcher's routes under v1: a POST that writes a registration mail to the outbox, and
 * GETs for the Java runtime manifest, the current game version, per-version game manifests, the
 * signed update check and file downloads. handle splits the path into segments and dispatches on
 * their count and literal names, and unmatched requests give nullopt. Manifests carry download
 * URLs built from a URL prefix and each file's path, and download parses those same segments back
 * against the same file sets. Client file sets are scanned on first request and cached in
 * clients_.
 */
#include "services/launcher_service.h"

#include "store/crypto.h"

#include "http/sandbox_log.h"
#include "services/auth_service.h"
#include "services/launcher_updates.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace tessora::sandbox {

namespace {

// Accepts only letters, digits, dot, underscore and hyphen, and rejects "." and ".."; without a
// slash or a dot name, the version can be appended to the clients folder as one directory name.
bool plainVersion(const QString& version) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._-]+$"));
  return pattern.match(version).hasMatch() && version != QLatin1String(".") && version != QLatin1String("..");
}

// Chooses by extension alone, e.g. "lib/a.jar" gives application/java-archive and any unlisted
// extension gives application/octet-stream.
QByteArray contentTypeFor(const QString& path) {
  if (path.endsWith(QLatin1String(".jar"))) return "application/java-archive";
  if (path.endsWith(QLatin1String(".zip"))) return "application/zip";
  if (path.endsWith(QLatin1String(".txt"))) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

// Encodes each segment separately and rejoins with "/", so slashes stay separators: "lib/my
// file.jar" becomes "lib/my%20file.jar".
QString encodePath(const QString& path) {
  QStringList parts;
  for (const QString& part : path.split(QLatin1Char('/'))) parts << QString::fromLatin1(QUrl::toPercentEncoding(part));
  return parts.join(QLatin1Char('/'));
}

}  // namespace

// The OS is fixed to linux and the arch comes from this machine, so only that one pair is ever
// served.
LauncherService::LauncherService(SandboxContext& context, AuthService& auth, const QString& runtimeDir, QString gameVersion)
    : ctx_(context), auth_(auth), runtimeOs_(QStringLiteral("linux")), runtimeArch_(machineArch()),
      gameVersion_(std::move(gameVersion)) {
  // With an empty runtimeDir runtime_ stays empty, and every runtime manifest or file request then
  // fails.
  if (!runtimeDir.isEmpty()) runtime_ = scanFileSet(runtimeDir);
}

std::optional<Response> LauncherService::handle(const Request& request) {
  // Empty segments are dropped, so doubled or trailing slashes do not change the counts checked
  // below; value(0) gives an empty string when there are none.
  const QStringList s = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (s.value(0) != QLatin1String("v1")) return std::nullopt;
  // The only POST route, tested before the GET filter so every other non-GET request falls
  // through.
  if (request.isPost() && s.size() == 2 && s[1] == QLatin1String("registration-email")) return registrationEmail(request);
  if (!request.isGet()) return std::nullopt;
  // e.g. "v1/manifest/runtime/java17/linux/x86_64" has six segments and the last two become os and
  // arch.
  if (s.size() == 6 && s[1] == QLatin1String("manifest") && s[2] == QLatin1String("runtime") && s[3] == QLatin1String("java17")) {
    return runtimeManifest(s[4], s[5]);
  }
  if (s.size() == 3 && s[1] == QLatin1String("game") && s[2] == QLatin1String("current")) return gameCurrent();
  if (s.size() == 4 && s[1] == QLatin1String("manifest") && s[2] == QLatin1String("game")) return gameManifest(s[3]);
  if (s.size() == 5 && s[1] == QLatin1String("launcher") && s[2] == QLatin1String("current")) return updateCheck(request, s[3], s[4]);
  // Everything after "files" is passed on: "v1/files/game/1.0/lib/a.jar" passes game, 1.0, lib,
  // a.jar.
  if (s.size() > 2 && s[1] == QLatin1String("files")) return download(s.mid(2));
  return std::nullopt;
}

Response LauncherService::registrationEmail(const Request& request) {
  const auto body = request.jsonObject();
  if (!body) return Response::detail(400, QStringLiteral("The body must be a JSON object."));
  const QString email = jsonText(*body, "email").trimmed().toLower();
  const QString login = jsonText(*body, "login").trimmed();
  const QString password = jsonText(*body, "password");
  // The lookup uses the login field only; the found account must then have that login
  // (case-insensitive), so an e-mail typed as login fails, plus the lowercased stored e-mail and
  // the password.
  const auto account = ctx_.accounts.byLoginOrEmail(login);
  // Only the owner of a fresh account (who knows its password) can have this mail sent.
  if (!account || account->login.compare(login, Qt::CaseInsensitive) != 0 || account->email.toLower() != email ||
      !ctx_.accounts.verifyPassword(account->id, password)) {
    // A 200 answer with one reason for an unknown login, a different e-mail or a wrong password,
    // so the caller cannot tell which check failed.
    return Response::json(Json{{"status", "skipped"}, {"reason", "account_mismatch"}});
  }
  // The password appears only as eight asterisks in the mail body.
  QString text = QStringLiteral("Welcome to Tessora, ") + account->login + QStringLiteral("!\n\nYour sign-in data:\n  Login: ") +
                 account->login + QStringLiteral("\n  Password: ") + QString(8, QLatin1Char('*')) +
                 QStringLiteral(" (the sandbox never writes passwords into its outbox)\n");
  // The confirmation link is added only while the address is unconfirmed, and a new link is
  // requested on each call.
  if (!account->emailConfirmed) {
    text += QStringLiteral("\nConfirm your e-mail address:\n") +
            auth_.createConfirmationLink(account->id, account->email, QStringLiteral("registration")) + QLatin1Char('\n');
  }
  // writeOutboxMail returns the written file's path; an empty path is reported as status failed,
  // not as an HTTP error.
  const QString path = writeOutboxMail(ctx_.paths, QStringLiteral("registration"), account->email,
                                       QStringLiteral("Your Tessora account"), text);
  if (path.isEmpty()) return Response::json(Json{{"status", "failed"}, {"reason", "outbox_not_writable"}});
  logLine(QStringLiteral("registration e-mail written to ") + path);
  return Response::json(Json{{"status", "sent"}});
}

// One entry per file with relative path, size, hash and an absolute URL of urlPrefix plus the
// encoded path; the prefix must produce the segments download expects for that set.
Json LauncherService::fileList(const FileSet& set, const QString& urlPrefix) {
  Json files = Json::array();
  for (const auto& file : set.files) {
    Json entry = Json::object();
    entry["path"] = toStd(file.path);
    entry["size"] = file.size;
    entry["sha256"] = toStd(file.sha256);
    entry["download_url"] = toStd(ctx_.url(urlPrefix + encodePath(file.path)));
    files.push_back(entry);
  }
  return files;
}

Response LauncherService::runtimeManifest(const QString& os, const QString& arch) {
  // 404 when no runtime was scanned or the asked pair differs; the message names both the asked
  // and the served pair.
  if (!runtime_ || os != runtimeOs_ || arch != runtimeArch_) {
    return Response::detail(404, QStringLiteral("No Java 17 runtime for ") + os + QLatin1Char('/') + arch +
                                     QStringLiteral(" in this sandbox (it serves ") + runtimeOs_ + QLatin1Char('/') +
                                     runtimeArch_ + QStringLiteral(")."));
  }
  Json manifest = Json::object();
  manifest["target"] = toStd(QStringLiteral("runtime/java17/") + os + QLatin1Char('/') + arch);
  manifest["metadata"] = Json{{"runtime", Json{{"executable", "bin/java"}, {"version", "17"}, {"source", "jlink"}}}};
  manifest["total_size"] = runtime_->totalSize;
  // This prefix is what download's runtime branch parses back: runtime, java17, os, arch, then the
  // file path.
  manifest["files"] = fileList(*runtime_, QStringLiteral("/launcher/v1/files/runtime/java17/") + os + QLatin1Char('/') + arch + QLatin1Char('/'));
  return Response::json(manifest);
}

// gameVersion_ may be empty, and then current_version is an empty string.
Response LauncherService::gameCurrent() { return Response::json(Json{{"current_version", toStd(gameVersion_)}}); }

// A scanned set is reused on later calls rather than rescanned; rejected version names never reach
// the file system.
const FileSet* LauncherService::clientFiles(const QString& version) {
  if (!plainVersion(version)) return nullptr;
  auto it = clients_.find(version);
  if (it != clients_.end()) return &*it;
  const QString dir = ctx_.paths.clients + QLatin1Char('/') + version;
  // A missing directory is not cached, so it is looked up again on the next request.
  if (!QFileInfo(dir).isDir()) return nullptr;
  return &*clients_.insert(version, scanFileSet(dir));
}

Response LauncherService::gameManifest(const QString& version) {
  const FileSet* files = clientFiles(version);
  if (!files) return Response::detail(404, QStringLiteral("Game version ") + version + QStringLiteral(" not found."));
  Json manifest = Json::object();
  manifest["target"] = toStd(QStringLiteral("game/") + version);
  // The metadata fixes the entry jar and lists game/screenshots under protected_paths.
  manifest["metadata"] = Json{{"version", toStd(version)},
                              {"entrypoint", Json{{"jar", "Tessora-client.jar"}}},
                              {"protected_paths", Json::array({"game/screenshots"})}};
  manifest["total_size"] = files->totalSize;
  manifest["files"] = fileList(*files, QStringLiteral("/launcher/v1/files/game/") + version + QLatin1Char('/'));
  return Response::json(manifest);
}

Response LauncherService::updateCheck(const Request& request, const QString& os, const QString& arch) {
  // The caller's version from the query, possibly empty.
  const QString current = request.queryValue(QStringLiteral("version")).trimmed();
  const auto newest = newestLauncherUpdate(ctx_.db, os, arch);
  // When either version does not parse (e.g. empty current), value_or(1) offers the update; newest
  // "1.4.0" against current "1.3.9" compares as 1 and is offered, equal versions give 0 and are
  // not.
  const bool newer = newest && compareLauncherVersions(newest->version, current).value_or(1) > 0;
  Json out = Json::object();
  // Without a published update the channel reads stable and current_version echoes the caller's
  // version.
  out["channel"] = toStd(newest ? newest->channel : QStringLiteral("stable"));
  out["current_version"] = toStd(newer ? newest->version : current);
  out["update_available"] = newer;
  out["mandatory"] = newer && newest->mandatory;
  if (newer) {
    out["artifact"] = Json{{"file_name", toStd(newest->fileName)},
                           {"size", newest->size},
                           {"sha256", toStd(newest->sha256)},
                           {"download_url", toStd(ctx_.url(QStringLiteral("/launcher/v1/files/launcher/") +
                                                           QString::number(newest->id) + QLatin1Char('/') + newest->fileName))},
                           {"kind", "zip"},
                           {"install_mode", "self_replace"}};
    // The launcher's statement of this offer, signed with the publisher's key.
    QByteArray statement = "tessora-launcher-update-v1\n";
    // Appends "name=value\n" in UTF-8, e.g. "size=1048576\n"; the header line and this fixed field
    // order make up the exact bytes that are signed.
    const auto line = [&statement](const char* name, const QString& value) {
      statement += name + QByteArray("=") + value.toUtf8() + '\n';
    };
    line("channel", newest->channel);
    line("version", newest->version);
    line("mandatory", newest->mandatory ? QStringLiteral("true") : QStringLiteral("false"));
    line("os", os);
    line("arch", arch);
    line("file_name", newest->fileName);
    line("size", QString::number(newest->size));
    // The hash is lowercased in the signed text, while the artifact JSON carries it as stored.
    line("sha256", newest->sha256.toLower());
    // Ed25519 signature over the statement, base64-encoded; only the signature is sent, not the
    // statement.
    out["artifact"]["signature"] = toStd(QString::fromLatin1(ed25519Sign(ctx_.updateSigningKey, statement).toBase64()));
    out["release_notes"] = toStd(QStringLiteral("Published with tessora-sandbox publish-update."));
  }
  return Response::json(out);
}

std::optional<Response> LauncherService::download(const QStringList& s) {
  // runtime/java17/<os>/<arch>/<path...> | game/<version>/<path...> | launcher/<id>/<file>
  if (s.size() > 4 && s[0] == QLatin1String("runtime") && s[1] == QLatin1String("java17")) {
    // Another os/arch, or no runtime, falls through as nullopt rather than a 404 detail.
    if (!runtime_ || s[2] != runtimeOs_ || s[3] != runtimeArch_) return std::nullopt;
    const ServedFile* file = runtime_->find(s.mid(4).join(QLatin1Char('/')));
    if (!file) return std::nullopt;
    return Response::file(file->localPath, contentTypeFor(file->path));
  }
  if (s.size() > 2 && s[0] == QLatin1String("game")) {
    // Shares the gameManifest cache, so a download can trigger the first scan of a version; an
    // invalid version name gives nullptr.
    const FileSet* files = clientFiles(s[1]);
    const ServedFile* file = files ? files->find(s.mid(2).join(QLatin1Char('/'))) : nullptr;
    if (!file) return std::nullopt;
    return Response::file(file->localPath, contentTypeFor(file->path));
  }
  if (s.size() == 3 && s[0] == QLatin1String("launcher")) {
    // A non-numeric id segment parses as 0, and the name must equal the stored file name, as in
    // the URL updateCheck builds; this lookup does not check the withdrawn flag.
    const auto update = launcherUpdateById(ctx_.db, s[1].toLongLong());
    if (!update || update->fileName != s[2]) return std::nullopt;
    return Response::file(update->storedPath, contentTypeFor(update->fileName));
  }
  return std::nullopt;
}

}  // namespace tessora::sandbox
