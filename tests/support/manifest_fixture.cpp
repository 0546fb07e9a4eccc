/*
 * Builds manifest JSON from in-memory file entries and registers routes for it, and for each
 * file's bytes, on a LocalHttpServer. manifestDocument lists path, size, SHA-256 and a relative
 * download URL for each entry. The publish functions serve that document at a manifest path and
 * call serveManifestFiles, which serves each file under /launcher/files/. fakeJavaScript gives a
 * shell script that writes an openjdk version line with the given version to standard error.
 */
#include "support/manifest_fixture.h"

#include <QCryptographicHash>

namespace tessora::test {

using Json = nlohmann::ordered_json;

QString sha256Hex(const QByteArray& content) {
  return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

Json manifestDocument(const QList<ManifestEntry>& files, const Json& extra) {
  // Keys from extra come first, in their order; a non-object extra is ignored, and any "files" it
  // holds is overwritten below.
  Json document = extra.is_object() ? extra : Json::object();
  Json list = Json::array();
  qint64 total = 0;
  for (const ManifestEntry& file : files) {
    list.push_back({{"path", file.path.toStdString()},
                    {"size", file.content.size()},
                    {"sha256", (file.sha256.isEmpty() ? sha256Hex(file.content) : file.sha256).toStdString()},
                    {"download_url", QString("files/" + file.path).toStdString()}});
    total += file.content.size();
  }
  document["files"] = list;
  // A total_size in extra is kept; otherwise the value is the sum of the content sizes.
  if (!document.contains("total_size")) document["total_size"] = total;
  return document;
}

void serveManifestFiles(LocalHttpServer& server, const QList<ManifestEntry>& files) {
  for (const ManifestEntry& file : files) {
    // Slashes stay literal so a nested path maps to one route; other reserved characters are
    // encoded, because routes match the raw path as sent.
    server.reply("GET", "/launcher/files/" + QUrl::toPercentEncoding(file.path, "/"), ServerReply::bytes(file.content));
  }
}

void publishRuntimeManifest(LocalHttpServer& server, const QString& os, const QString& arch,
                            const QList<ManifestEntry>& files, const Json& extra) {
  const QByteArray path = "/launcher/v1/manifest/runtime/java17/" + os.toUtf8() + "/" + arch.toUtf8();
  server.reply("GET", path, ServerReply::json(QByteArray::fromStdString(manifestDocument(files, extra).dump())));
  serveManifestFiles(server, files);
}

void publishGameManifest(LocalHttpServer& server, const QString& version, const QList<ManifestEntry>& files,
                         Json extra) {
  // A target supplied in extra is kept. /launcher/v1/game/current names this version, and a later
  // call replaces it.
  if (!extra.contains("target")) extra["target"] = QString("game/" + version).toStdString();
  server.reply("GET", "/launcher/v1/game/current",
               ServerReply::json(QByteArray::fromStdString(Json{{"current_version", version.toStdString()}}.dump())));
  server.reply("GET", "/launcher/v1/manifest/game/" + version.toUtf8(),
               ServerReply::json(QByteArray::fromStdString(manifestDocument(files, extra).dump())));
  serveManifestFiles(server, files);
}

QByteArray fakeJavaScript(const QString& version) {
  return "#!/bin/sh\necho 'openjdk version \"" + version.toUtf8() + "\" 2023-10-17' >&2\n";
}

}  // namespace tessora::test
