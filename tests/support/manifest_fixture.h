#pragma once

// Publishing a runtime or game manifest with real files on a LocalHttpServer, for tests of the
// download managers.
//
//   LocalHttpServer server;
//   QList<ManifestEntry> files = {{"bin/java", fakeJavaScript("17.0.9")}, {"lib/modules", "..."}};
//   publishRuntimeManifest(server, {"linux", "x64"}, files);   // under /launcher
//   JavaRuntimeManager manager(dirFn, platform, {.baseUrl = server.url("/launcher")});

#include "support/local_http_server.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

namespace tessora::test {

struct ManifestEntry {
  QString path;
  QByteArray content;
  QString sha256 = {};  // empty: the content's digest
};

QString sha256Hex(const QByteArray& content);

// The manifest document: "files" with path, size, sha256 and "files/<path>" as a relative address,
// "total_size" the sum of the sizes, plus the given top-level members (metadata, target, ...).
nlohmann::ordered_json manifestDocument(const QList<ManifestEntry>& files,
                                        const nlohmann::ordered_json& extra = nlohmann::ordered_json::object());

// Serves every entry's content at /launcher/files/<path>.
void serveManifestFiles(LocalHttpServer& server, const QList<ManifestEntry>& files);

// GET /launcher/v1/manifest/runtime/java17/<os>/<arch> and the files.
void publishRuntimeManifest(LocalHttpServer& server, const QString& os, const QString& arch,
                            const QList<ManifestEntry>& files,
                            const nlohmann::ordered_json& extra = nlohmann::ordered_json::object());

// GET /launcher/v1/game/current, /launcher/v1/manifest/game/<version> and the files.
void publishGameManifest(LocalHttpServer& server, const QString& version, const QList<ManifestEntry>& files,
                         nlohmann::ordered_json extra = nlohmann::ordered_json::object());

// A shell script standing in for "java": prints `openjdk version "<version>"` on standard error.
QByteArray fakeJavaScript(const QString& version);

}  // namespace tessora::test
