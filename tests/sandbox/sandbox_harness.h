#pragma once

// Starts the real tessora-sandbox for a test program: on port 0 of 127.0.0.1, with a fresh data
// folder, sharing the Java runtime the CTest fixture made. Plain blocking HTTP helpers talk to it.

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest/QTest>

#include <nlohmann/json.hpp>

#include <memory>

#include "test_paths.h"

namespace tessora::test {

using Json = nlohmann::ordered_json;

struct HttpResult {
  int status = 0;
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  QByteArray body;
  qint64 declaredLength = -1;

  Json json() const {
    Json parsed = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    return parsed.is_discarded() ? Json() : parsed;
  }
};

inline QString text(const Json& value, const char* key) {
  if (!value.is_object() || !value.contains(key)) return {};
  const Json& v = value[key];
  return QString::fromStdString(v.is_string() ? v.get<std::string>() : v.dump());
}

class Sandbox {
 public:
  ~Sandbox() { stop(); }

  // False in a build without tessora-sandbox (TESSORA_BUILD_SANDBOX off): the tests skip.
  static bool available() {
#ifdef TESSORA_SANDBOX_BIN
    return true;
#else
    return false;
#endif
  }

  // Starts it (extra arguments after the defaults); false when it did not come up.
  bool start(const QStringList& extraArguments = {}) {
#ifdef TESSORA_SANDBOX_BIN
    if (!data_.isValid()) return false;
    process_.setProgram(QStringLiteral(TESSORA_SANDBOX_BIN));
    QStringList arguments = {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dataDir(),
                             QStringLiteral("--runtime-cache"), QStringLiteral(TESSORA_TEST_BINARY_DIR "/sandbox-runtime"),
                             QStringLiteral("--allocation-delay-ms"), QStringLiteral("0")};
    process_.setArguments(arguments + extraArguments);
    process_.setStandardErrorFile(data_.path() + QStringLiteral("/sandbox-stderr.log"));
    process_.start();
    // The first line of standard output is the port. The runtime is made once by the fixture;
    // without it the first start may take a minute.
    if (!QTest::qWaitFor([this] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; }, 120000)) {
      return false;
    }
    bool ok = false;
    port_ = quint16(process_.readLine().trimmed().toUInt(&ok));
    if (!ok || port_ == 0) return false;
    const HttpResult health = get(QStringLiteral("/__sandbox/health"));
    gamePort_ = quint16(health.json().value("gameServerPort", 0));
    return health.status == 200 && gamePort_ != 0;
#else
    Q_UNUSED(extraArguments);
    return false;
#endif
  }

  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

  QString dataDir() const { return data_.path() + QStringLiteral("/data"); }
  QString binary() const { return process_.program(); }
  // Everything the sandbox wrote on standard error (its request log).
  QByteArray log() const {
    QFile file(data_.path() + QStringLiteral("/sandbox-stderr.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  quint16 port() const { return port_; }
  quint16 gamePort() const { return gamePort_; }
  QUrl url(const QString& pathAndQuery) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_) + pathAndQuery);
  }

  HttpResult get(const QString& pathAndQuery, int timeoutMs = 30000) { return send("GET", url(pathAndQuery), {}, timeoutMs); }
  HttpResult post(const QString& path, const Json& body, int timeoutMs = 30000) {
    return send("POST", url(path), QByteArray::fromStdString(body.dump()), timeoutMs);
  }
  HttpResult send(const QByteArray& method, const QUrl& address, const QByteArray& body, int timeoutMs = 30000) {
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json; charset=utf-8"));
    std::unique_ptr<QNetworkReply> reply(network_.sendCustomRequest(request, method, body));
    HttpResult result;
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, timeoutMs + 5000)) {
      reply->abort();
      result.error = QNetworkReply::TimeoutError;
      return result;
    }
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    if (reply->isOpen()) result.body = reply->readAll();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    result.declaredLength = length.isValid() ? length.toLongLong() : -1;
    return result;
  }

  // The sign-in answer of the auth service.
  Json signIn(const QString& login, const QString& password) {
    return post(QStringLiteral("/auth/login/launcherPC"),
                Json{{"login", login.toStdString()}, {"password", password.toStdString()}, {"source", "launcher_pc"},
                     {"channel", "desktop"}})
        .json();
  }

  // Adds a fault rule through the control endpoint.
  bool addFault(const Json& rule) { return post(QStringLiteral("/__sandbox/faults"), rule).status == 200; }

 private:
  QTemporaryDir data_;
  QProcess process_;
  QNetworkAccessManager network_;
  quint16 port_ = 0;
  quint16 gamePort_ = 0;
};

inline constexpr char kSeedPassword[] = "tessora-demo";

// Downloads every file of a manifest into the folder, checking each against the manifest: status
// 200, declared length and received size equal to "size", SHA-256 equal to "sha256". Returns the
// first mismatch, or an empty text.
inline QString downloadManifestFiles(Sandbox& sandbox, const Json& manifest, const QString& folder) {
  if (!manifest.contains("files") || manifest["files"].empty()) return QStringLiteral("no files");
  qint64 total = 0;
  for (const auto& file : manifest["files"]) {
    const QString path = text(file, "path");
    const qint64 size = file.value("size", qint64(-1));
    const HttpResult got = sandbox.send("GET", QUrl(text(file, "download_url")), {});
    if (got.status != 200) return path + QStringLiteral(": HTTP ") + QString::number(got.status);
    if (got.declaredLength != size) return path + QStringLiteral(": declared length differs");
    if (got.body.size() != size) return path + QStringLiteral(": size differs");
    if (QString::fromLatin1(QCryptographicHash::hash(got.body, QCryptographicHash::Sha256).toHex()) != text(file, "sha256")) {
      return path + QStringLiteral(": SHA-256 differs");
    }
    const QString local = folder + QLatin1Char('/') + path;
    QDir().mkpath(QFileInfo(local).absolutePath());
    QFile out(local);
    if (!out.open(QIODevice::WriteOnly) || out.write(got.body) != got.body.size()) return path + QStringLiteral(": not written");
    total += size;
  }
  if (total != manifest.value("total_size", qint64(-1))) return QStringLiteral("total_size differs from the files");
  return {};
}

inline QString percent(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

}  // namespace tessora::test
