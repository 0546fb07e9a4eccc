/*
 * Turns each QHttpServerRequest into a Request and takes the first matching fault rule, except on
 * /__sandbox paths. It dispatches the request to the service with the longest matching prefix,
 * unless the fault replaces the answer, and logs one line with the status and the time taken. A
 * ResponseWriter owned by the socket then writes the head and the body under flow control and
 * applies the body faults. A stall, drop, truncate, corrupt, noLength or slow fault shapes how the
 * writer sends the answer, while a status fault replaces the answer itself.
 */
#include "http/sandbox_http_server.h"

#include "http/sandbox_log.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <exception>
#include <memory>

namespace tessora::sandbox {

namespace {

// Methods not listed become "OTHER", which isGet and isPost never match.
QByteArray methodName(QHttpServerRequest::Method method) {
  switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
  }
}

// Codes not listed get the generic phrase "Status"; the number in the status line stays correct.
QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
  }
}

// pump adds 64 KiB chunks until 256 KiB is waiting in the socket, so even a large file never sits
// in memory all at once.
constexpr qint64 kChunkSize = 64 * 1024;
constexpr qint64 kMaxQueuedBytes = 256 * 1024;

// Writes one answer on a socket: head, then the body from memory or from a file, paced by the
// socket's progress. Applies the body faults. Lives as a child of the socket.
class ResponseWriter : public QObject {
 public:
  // The writer is a child of the socket, so it is deleted with the socket if the connection ends
  // during a write.
  ResponseWriter(QTcpSocket* socket, Response response, std::optional<FaultRule> fault, bool closeAfter)
      : QObject(socket), socket_(socket), response_(std::move(response)), fault_(std::move(fault)),
        closeAfter_(closeAfter) {}

  void start() {
    if (fault_ && fault_->kind == FaultRule::Kind::stall) {
      // With a delay of 0 or less nothing is written at all, and the connection stays open.
      if (fault_->delayMs <= 0) return;  // never answers; the client gives up
      QTimer::singleShot(fault_->delayMs, this, [this] { begin(); });
      return;
    }
    if (fault_ && fault_->kind == FaultRule::Kind::drop) {
      // The abort runs on the next turn of the event loop, after handleRequest has returned.
      QTimer::singleShot(0, this, [this] { socket_->abort(); });
      return;
    }
    begin();
  }

 private:
  bool is(FaultRule::Kind kind) const { return fault_ && fault_->kind == kind; }

  void begin() {
    // A file that cannot be opened is replaced by the JSON 404 answer before the head is built.
    if (!response_.filePath.isEmpty()) {
      file_ = std::make_unique<QFile>(response_.filePath);
      if (!file_->open(QIODevice::ReadOnly)) {
        file_.reset();
        response_ = Response::notFound();
      }
    }
    total_ = file_ ? file_->size() : response_.body.size();
    limit_ = total_;
    // Content-Length still declares the full size: for a 1000-byte body the head says 1000, only
    // 500 bytes are sent, and then the connection is aborted.
    if (is(FaultRule::Kind::truncate)) limit_ = total_ / 2;
    // With no declared length, the body's end is signalled by closing the connection, so the close
    // is forced.
    if (is(FaultRule::Kind::noLength)) closeAfter_ = true;

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response_.status) + ' ' + reasonPhrase(response_.status) + "\r\n";
    if (!response_.contentType.isEmpty()) head += "Content-Type: " + response_.contentType + "\r\n";
    if (!is(FaultRule::Kind::noLength)) head += "Content-Length: " + QByteArray::number(total_) + "\r\n";
    head += "Cache-Control: no-store\r\n";
    for (const auto& [name, value] : response_.extraHeaders) head += name + ": " + value + "\r\n";
    head += closeAfter_ ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    head += "\r\n";
    socket_->write(head);
    // Each bytesWritten signal calls pump again, which tops up the socket queue as earlier bytes
    // leave.
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] { pump(); });
    if (is(FaultRule::Kind::slow)) {
      auto* pace = new QTimer(this);
      pace->setInterval(100);
      // Every 100 ms a tenth of the pace is written, with at least 1 byte: at 65536 bytes per
      // second that is 6553 bytes per tick.
      connect(pace, &QTimer::timeout, this, [this] { writeNext(std::max<qint64>(1, fault_->bytesPerSecond / 10)); });
      pace->start();
      return;
    }
    pump();
  }

  void pump() {
    // In slow mode the timer does the writing, and pump only checks whether the answer is
    // complete.
    if (is(FaultRule::Kind::slow)) {
      finishIfDone();
      return;
    }
    while (sent_ < limit_ && socket_->bytesToWrite() < kMaxQueuedBytes) writeNext(kChunkSize);
    finishIfDone();
  }

  void writeNext(qint64 size) {
    // The size is clamped to what remains below the limit, so a truncated body stops at its cut.
    const qint64 n = std::min(size, limit_ - sent_);
    if (n <= 0) return;
    QByteArray chunk = file_ ? file_->read(n) : response_.body.mid(sent_, n);
    if (chunk.isEmpty()) {  // the file shrank under us
      socket_->abort();
      return;
    }
    if (is(FaultRule::Kind::corrupt) && !corrupted_) {
      // XOR with 0x5A changes one byte in the middle of the first chunk and keeps the length the
      // same; corrupted_ limits this to one byte per answer.
      chunk[chunk.size() / 2] = char(chunk[chunk.size() / 2] ^ 0x5A);
      corrupted_ = true;
    }
    sent_ += chunk.size();
    socket_->write(chunk);
  }

  void finishIfDone() {
    // finished_ prevents a second finish when later bytesWritten or timer calls arrive.
    if (sent_ < limit_ || finished_) return;
    if (socket_->bytesToWrite() > 0) return;  // wait until the last bytes left
    finished_ = true;
    // Further bytesWritten signals no longer reach pump; the slow timer is a child and goes away
    // with deleteLater.
    disconnect(socket_, &QTcpSocket::bytesWritten, this, nullptr);
    // A cut body is aborted, a full body is closed only when closeAfter_ is set, and otherwise the
    // connection stays open for the next request.
    if (limit_ < total_) {
      socket_->abort();  // a cut body: the peer sees the connection end early
    } else if (closeAfter_) {
      socket_->disconnectFromHost();
    }
    deleteLater();
  }

  QTcpSocket* socket_;
  Response response_;
  std::optional<FaultRule> fault_;
  bool closeAfter_;
  std::unique_ptr<QFile> file_;
  qint64 total_ = 0;
  qint64 limit_ = 0;
  qint64 sent_ = 0;
  bool corrupted_ = false;
  bool finished_ = false;
};

Request toRequest(const QHttpServerRequest& in) {
  Request out;
  out.method = methodName(in.method());
  out.fullPath = in.url().path(QUrl::FullyDecoded);
  // An empty path is treated as "/".
  if (out.fullPath.isEmpty()) out.fullPath = QStringLiteral("/");
  out.query = in.query();
  // Header names are lower-cased here, which is what Request::header relies on.
  for (const auto& [name, value] : in.headers()) out.headers.append({name.toLower(), value});
  out.body = in.body();
  return out;
}

bool underPrefix(const QString& path, const QString& prefix) {
  // "/games" matches "/games" and "/games/1" but not "/gamesx".
  return path == prefix || path.startsWith(prefix + QLatin1Char('/'));
}

}  // namespace

SandboxHttpServer::SandboxHttpServer(FaultInjector& faults, QObject* parent)
    : QAbstractHttpServer(parent), faults_(faults) {}

Response SandboxHttpServer::dispatch(const Request& request) {
  Service* owner = nullptr;
  for (Service* service : services_) {
    // The longest prefix wins: for "/games/admin/x", a "/games/admin" service is chosen over
    // "/games".
    if (underPrefix(request.fullPath, service->prefix()) &&
        (!owner || service->prefix().size() > owner->prefix().size())) {
      owner = service;
    }
  }
  if (!owner) return Response::notFound();
  Request local = request;
  // The prefix is cut off: "/games/42" under "/games" becomes "/42", and the bare prefix becomes
  // "/".
  local.path = request.fullPath.mid(owner->prefix().size());
  if (local.path.isEmpty()) local.path = QStringLiteral("/");
  try {
    if (auto response = owner->handle(local)) return *response;
    return Response::notFound();
  } catch (const std::exception& error) {
    logLine(QStringLiteral("internal error in ") + owner->prefix() + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    return Response::detail(500, QStringLiteral("Internal sandbox error."));
  }
}

bool SandboxHttpServer::handleRequest(const QHttpServerRequest& in, QTcpSocket* socket) {
  QElapsedTimer clock;
  clock.start();
  const Request request = toRequest(in);
  // A websocket handshake is answered by QAbstractHttpServer itself once this returns; the
  // connection then arrives through newWebSocketConnection.
  if (request.header("upgrade").toLower() == "websocket") {
    logLine(QStringLiteral("WS ") + request.fullPath + QStringLiteral(" upgrade"));
    return true;
  }
  std::optional<FaultRule> fault;
  // Paths under /__sandbox never use up a fault rule.
  if (!request.fullPath.startsWith(QStringLiteral("/__sandbox"))) fault = faults_.take(request.fullPath);

  Response response;
  // A status fault replaces the service's answer, and a drop skips the service. Every other fault
  // still dispatches the request and is applied by the writer.
  if (fault && fault->kind == FaultRule::Kind::status) {
    response = Response::detail(fault->status, QStringLiteral("Injected fault."));
  } else if (!fault || fault->kind != FaultRule::Kind::drop) {
    response = dispatch(request);
  }

  QString line = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.fullPath + QLatin1Char(' ');
  // A dropped request is logged as "dropped", because no status is ever sent for it.
  line += fault && fault->kind == FaultRule::Kind::drop ? QStringLiteral("dropped") : QString::number(response.status);
  if (fault) line += QStringLiteral(" (fault: ") + FaultRule::kindName(fault->kind) + QLatin1Char(')');
  line += QStringLiteral(" %1 ms").arg(clock.elapsed());
  logLine(line);

  // The connection is closed after the answer only when the client asked for it.
  const bool closeAfter = request.header("connection").toLower() == "close";
  // The writer lives as a child of the socket and deletes itself when it finishes.
  auto* writer = new ResponseWriter(socket, std::move(response), std::move(fault), closeAfter);
  writer->start();
  return true;
}

void SandboxHttpServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
  Q_UNUSED(request);
  // The connection is aborted without sending any answer.
  socket->abort();
}

}  // namespace tessora::sandbox
