/*
 * Implements the request accessors, the response builders and the text and JSON conversions shared
 * by the sandbox services. Each Response builder sets the status, the content type and either a
 * body in memory or a file path streamed later. The JSON helpers parse without throwing and report
 * failure through an empty optional or a fallback value.
 */
#include "http/sandbox_http.h"

#include <QFileInfo>

namespace tessora::sandbox {

// A linear search that returns the first match; the name must be passed in lower case, because
// headers are stored that way.
QByteArray Request::header(const QByteArray& lowerCaseName) const {
  for (const auto& [name, value] : headers) {
    if (name == lowerCaseName) return value;
  }
  return {};
}

QString Request::queryValue(const QString& key) const {
  return query.queryItemValue(key, QUrl::FullyDecoded);
}

std::optional<Json> Request::jsonObject() const {
  // Parsing with exceptions off yields a discarded value instead of throwing on bad input.
  Json parsed = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

Response Response::json(const Json& value, int status) {
  Response r;
  r.status = status;
  r.contentType = "application/json; charset=utf-8";
  r.body = QByteArray::fromStdString(value.dump());
  return r;
}

Response Response::html(const QString& page, int status) {
  Response r;
  r.status = status;
  r.contentType = "text/html; charset=utf-8";
  r.body = page.toUtf8();
  return r;
}

Response Response::text(const QString& text, int status) {
  Response r;
  r.status = status;
  r.contentType = "text/plain; charset=utf-8";
  r.body = text.toUtf8();
  return r;
}

// The status stays at the default 200.
Response Response::bytes(QByteArray data, QByteArray contentType) {
  Response r;
  r.contentType = std::move(contentType);
  r.body = std::move(data);
  return r;
}

// Only the path is stored; the file is opened when the answer is written, and a file that cannot
// be opened is answered with a 404 at that point.
Response Response::file(const QString& path, QByteArray contentType) {
  Response r;
  r.contentType = std::move(contentType);
  r.filePath = path;
  return r;
}

Response Response::detail(int status, const QString& detail) {
  Json body = Json::object();
  body["detail"] = toStd(detail);
  return json(body, status);
}

QString jsonText(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (it->is_string()) return fromStd(it->get<std::string>());
  // Values that are not strings give their JSON text: 42 gives "42", true gives "true", and an
  // object gives its serialised form.
  return fromStd(it->dump());
}

std::string toStd(const QString& text) { return text.toUtf8().toStdString(); }

QString fromStd(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QString htmlEscape(const QString& text) { return text.toHtmlEscaped(); }

Json parseJsonOr(const QString& text, Json fallback) {
  Json parsed = Json::parse(text.toStdString(), nullptr, false);
  return parsed.is_discarded() ? fallback : parsed;
}

}  // namespace tessora::sandbox
