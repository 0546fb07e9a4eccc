#pragma once

// The one HTTP transport every service client uses. It builds addresses, sets the fixed headers,
// applies the three per-step time limits (opening the request, waiting for the response head,
// reading the body), decodes strict UTF-8 and reports transport failures by kind. It never follows
// redirects: a 3xx answer comes back as its status, which clients treat like any non-2xx status.
// Failure texts never contain the request address (its query may carry a token).
//
// Each client maps TransportError and non-2xx statuses to its own exception type; JSON answers go
// through services/json_answer.h, which does that mapping in one place.

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <utility>

class QNetworkAccessManager;

namespace tessora::http {

inline constexpr char kUserAgent[] = "TessoraLauncher/1.0";

// The longest JSON answer of a service the launcher takes (the catalogue is the largest by far).
inline constexpr qint64 kMaxJsonAnswerBytes = 16 * 1024 * 1024;

// Each limit covers one step on its own; a step that runs out fails with FailureKind::timeout and the
// transfer is aborted.
struct TimeLimits {
  std::chrono::milliseconds open{12000};  // until the request is on a connection (connect, TLS, first bytes)
  std::chrono::milliseconds head{12000};  // until the status line and headers arrived; restarted while a
                                          // request body is still going out
  std::chrono::milliseconds body{12000};  // reading the whole body (streamed 2xx: longest silence allowed)

  static TimeLimits uniform(std::chrono::milliseconds each) { return {each, each, each}; }
};

enum class FailureKind {
  timeout,      // one of the three limits ran out
  socket,       // connection refused, reset, closed early, host not found, ...
  tls,          // TLS handshake or certificate failure
  protocol,     // malformed HTTP, unexpected end of a chunked body, ...
  invalidUtf8,  // Response::text() of a body that is not valid UTF-8
  tooLarge,     // a collected body longer than Request::maxBodyBytes
  aborted,      // a stream handler stopped the transfer (its own exception is rethrown instead)
};

class TransportError : public std::runtime_error {
 public:
  TransportError(FailureKind kind, const QString& message);
  FailureKind kind() const noexcept { return kind_; }
  QString message() const { return QString::fromUtf8(what()); }

 private:
  FailureKind kind_;
};

using Headers = QList<std::pair<QByteArray, QByteArray>>;
using QueryItems = QList<std::pair<QString, QString>>;

struct Response {
  int status = 0;
  QByteArray body;           // empty for a streamed 2xx body (it went to the chunk handler)
  Headers headers;           // as received; names as the server wrote them
  qint64 contentLength = -1; // the declared length; -1 when none was declared (chunked, until close)
                             // or when the body arrived compressed (it is handed over decompressed)

  bool ok() const { return status >= 200 && status <= 299; }
  QByteArray header(const QByteArray& name) const;  // case-insensitive; empty when absent
  QString text() const;  // strict UTF-8; throws TransportError(invalidUtf8) on malformed input
};

struct Request {
  QUrl url;
  QByteArray method = "GET";
  QByteArray body;                 // sent as is
  QByteArray contentType;          // set when not empty
  bool announceLength = true;      // "content-length" of the body. Off: we set none ourselves, but Qt
                                   // still announces the length of an in-memory body
  bool acceptJson = true;          // "accept: application/json"
  Headers extraHeaders;
  TimeLimits limits;
  qint64 maxBodyBytes = -1;        // a collected body (not the chunks of a streamed 2xx answer) longer
                                   // than this ends the transfer with FailureKind::tooLarge; -1: no limit
};

// Called for a streamed transfer: onHead once with the status and declared length; for a 2xx answer
// onChunk with each piece of the body as it arrives (other statuses collect the body into
// Response::body instead). At most about 1 MiB is buffered between chunks, whatever the body's size.
// A handler may throw: the transfer is aborted and that exception rethrown. The handlers are called
// from the event loop; whatever they capture must live until the task has finished.
struct StreamHandlers {
  std::function<void(int status, qint64 contentLength)> onHead;
  std::function<void(const QByteArray& chunk)> onChunk;
};

// Base address with its path replaced by: the base path without one trailing "/", then "/" unless
// the operation path starts with one, then the operation path. Scheme, host, port and query stay.
// The operation path is taken as written: its percent escapes are kept, characters that cannot stand
// in a path are escaped.
QUrl joinPath(const QUrl& base, const QString& operationPath);

// The address with its query replaced by the items, every value fully percent-encoded
// (so "+" arrives as "+", never as a space). Empty items: no query at all.
QUrl withQuery(QUrl url, const QueryItems& items);

// Compact JSON text of the object as UTF-8 (keys in insertion order).
QByteArray jsonBody(const nlohmann::ordered_json& object);

// A failed transfer throws TransportError (timeout, socket, tls, protocol); any status that arrived,
// 3xx and 4xx/5xx included, is a Response. A body that ends before its declared length is a socket
// failure. A body without a declared length (chunked, or ended by the server closing) is taken as
// Qt hands it over: Qt may report a chunked body cut short by the server as complete, so callers that
// need the whole of such a body check it themselves (a JSON parse, a size and digest check).
// The coroutines keep no reference to the Transport: it may be destroyed while they run.
class Transport {
 public:
  // nullptr: the calling thread's shared network manager.
  explicit Transport(QNetworkAccessManager* manager = nullptr);

  QCoro::Task<Response> send(Request request) const;
  QCoro::Task<Response> sendStreamed(Request request, StreamHandlers handlers) const;

  // The JSON helpers: "accept: application/json", answers capped at kMaxJsonAnswerBytes.
  QCoro::Task<Response> get(QUrl url, TimeLimits limits) const;
  QCoro::Task<Response> postJson(QUrl url, nlohmann::ordered_json body, TimeLimits limits) const;

  // None once the manager is gone (the shared one goes as the application ends).
  QNetworkAccessManager* manager() const;

 private:
  QPointer<QNetworkAccessManager> manager_;
};

// The calling thread's network manager (created on first use, redirects never followed).
QNetworkAccessManager* sharedNetworkAccessManager();

}  // namespace tessora::http
