#pragma once

// Requests and answers as the sandbox's services see them, and the interface every service
// implements. A service owns one path prefix ("/auth", "/games", ...) and answers the paths under it.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

namespace tessora::sandbox {

using Json = nlohmann::ordered_json;

struct Request {
  QByteArray method;  // "GET", "POST", ...
  QString fullPath;   // decoded path as received, without the query
  QString path;       // the part below the service prefix, always starting with "/"
  QUrlQuery query;
  QList<std::pair<QByteArray, QByteArray>> headers;  // names lower-cased
  QByteArray body;

  bool isGet() const { return method == "GET"; }
  bool isPost() const { return method == "POST"; }
  QByteArray header(const QByteArray& lowerCaseName) const;
  QString queryValue(const QString& key) const;  // fully decoded; empty when absent
  // The body as a JSON object; nullopt when it is not valid JSON or not an object.
  std::optional<Json> jsonObject() const;
};

struct Response {
  int status = 200;
  QByteArray contentType;
  QByteArray body;
  QString filePath;  // when set, the body is streamed from this file
  QList<std::pair<QByteArray, QByteArray>> extraHeaders;

  static Response json(const Json& value, int status = 200);
  static Response html(const QString& page, int status = 200);
  static Response text(const QString& text, int status = 200);
  static Response bytes(QByteArray data, QByteArray contentType);
  static Response file(const QString& path, QByteArray contentType);
  // A JSON error body {"detail": ...} with a non-2xx status (launcher service and plain 404s).
  static Response detail(int status, const QString& detail);
  static Response notFound() { return detail(404, QStringLiteral("Not found.")); }
};

class Service {
 public:
  virtual ~Service() = default;
  virtual QString prefix() const = 0;
  // nullopt: no such path (answered with 404).
  virtual std::optional<Response> handle(const Request& request) = 0;
};

// Text of a JSON value as the launcher's tolerant readers take it: strings as they are, numbers
// and booleans in their JSON form, null and absent as an empty text.
QString jsonText(const Json& object, const char* key);

std::string toStd(const QString& text);
QString fromStd(const std::string& text);

QString htmlEscape(const QString& text);

// The JSON document in the text, or the fallback when it does not parse.
Json parseJsonOr(const QString& text, Json fallback);

}  // namespace tessora::sandbox
