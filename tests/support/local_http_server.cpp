/*
 * LocalHttpServer accepts sockets and wraps each one in a Connection. A Connection parses requests
 * from its buffer, records each through record(), gets a ServerReply from answerFor() and writes
 * it back as that reply's misbehaviour fields direct. A small state machine (reading, answering,
 * sending, closed) lets a keep-alive socket handle one request at a time, and bytes that arrive
 * early wait in the buffer. Delays, pauses and gates are single-shot timers or callbacks on the
 * caller's event loop. record() and answered() bracket each request, and that is how inFlight_ and
 * maxInFlight_ count concurrent work.
 */
#include "support/local_http_server.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tessora::test {

namespace {

// Body writing stops while more than this is queued in the socket and resumes from bytesWritten,
// so a large file is never read into memory whole.
constexpr qint64 kWriteHighWater = 1024 * 1024;  // keep at most this much queued in the socket

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // Unknown codes still get a non-empty phrase, which keeps the status line three tokens long.
    default: return "Status";
  }
}

bool sameName(const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The first match wins, so a repeated header returns only its first value; headerCount shows how
// many copies there are.
QByteArray findHeader(const HeaderList& headers, const QByteArray& name) {
  for (const auto& [key, value] : headers) {
    if (sameName(key, name)) return value;
  }
  return {};
}

}  // namespace

// The list is swapped out before the callbacks run, so a release that calls whenOpen during the
// loop runs at once (open_ is already true) and leaves the iterated list alone; a second open()
// does nothing.
void ReplyGate::open() {
  if (open_) return;
  open_ = true;
  const auto waiting = std::exchange(waiting_, {});
  for (const auto& release : waiting) release();
}

void ReplyGate::whenOpen(std::function<void()> release) {
  if (open_) {
    release();
  } else {
    waiting_.append(std::move(release));
  }
}

QByteArray RecordedRequest::header(const QByteArray& name) const { return findHeader(headers, name); }

int RecordedRequest::headerCount(const QByteArray& name) const {
  return static_cast<int>(std::count_if(headers.begin(), headers.end(),
                                        [&](const auto& h) { return sameName(h.first, name); }));
}

// The raw query is read as Latin-1 and the item is fully percent-decoded; a key that is not
// present gives an empty string.
QString RecordedRequest::queryValue(const QString& key) const {
  const QUrlQuery items(QString::fromLatin1(query));
  return items.queryItemValue(key, QUrl::FullyDecoded);
}

ServerReply ServerReply::withStatus(int code, QByteArray body) {
  ServerReply r;
  r.status = code;
  r.body = std::move(body);
  return r;
}

ServerReply ServerReply::json(QByteArray body, int code) {
  ServerReply r = withStatus(code, std::move(body));
  r.withHeader("content-type", "application/json; charset=utf-8");
  return r;
}

ServerReply ServerReply::text(const QString& body, int code) {
  ServerReply r = withStatus(code, body.toUtf8());
  r.withHeader("content-type", "text/plain; charset=utf-8");
  return r;
}

ServerReply ServerReply::bytes(QByteArray body, int code) {
  ServerReply r = withStatus(code, std::move(body));
  r.withHeader("content-type", "application/octet-stream");
  return r;
}

// Only the path is stored here. The file is opened and its size read when the head is sent, so an
// unreadable file turns into a 500 at that point.
ServerReply ServerReply::file(const QString& path, int code) {
  ServerReply r = withStatus(code);
  r.bodyFile = path;
  r.withHeader("content-type", "application/octet-stream");
  return r;
}

// The body stays empty, so the head announces content-length 0 unless another field changes it.
ServerReply ServerReply::redirect(const QByteArray& location, int code) {
  ServerReply r = withStatus(code);
  r.withHeader("location", location);
  return r;
}

// One accepted connection: reads requests one after another and writes each scripted answer.
class LocalHttpServer::Connection : public QObject {
 public:
  // The Connection is a child of the server and the socket a child of the Connection, so both are
  // freed with the server; dropped connections stay in connections_ until then.
  Connection(LocalHttpServer* server, QTcpSocket* socket, int serial)
      : QObject(server), server_(server), socket_(socket), serial_(serial) {
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, &Connection::onReadable);
    // Writing resumes as the socket drains, except while a timed pause or interval is pending; in
    // that case waitThenPump's timer restarts pump.
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
      if (state_ == State::sending && !waiting_) pump();
    });
    connect(socket_, &QTcpSocket::disconnected, this, &Connection::drop);
  }

  bool isOpen() const { return state_ != State::closed; }
  // drop() may run twice here, directly and again from disconnected, but once state_ is closed it
  // no longer lowers the in-flight count.
  void abort() {
    socket_->abort();
    drop();
  }

 private:
  // reading: parsing heads and bodies; answering: reply chosen, head not yet sent; sending: body
  // being pumped; closed: no more traffic.
  enum class State { reading, answering, sending, closed };

  // Bytes are always buffered but parsed only in the reading state, so pipelined requests wait
  // until finishAnswer re-enters parseRequests.
  void onReadable() {
    buffer_.append(socket_->readAll());
    if (state_ == State::reading) parseRequests();
  }

  // Takes complete requests out of the buffer; answers one at a time.
  void parseRequests() {
    // The loop goes on to the next request only when the answer finished synchronously and the
    // state is back to reading.
    while (state_ == State::reading) {
      if (!current_) {
        // current_ stays set across calls, so a body split over several reads resumes in readBody
        // without parsing the head again.
        const qsizetype end = buffer_.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray head = buffer_.left(end);
        buffer_.remove(0, end + 4);
        if (!startRequest(head)) {
          abort();
          return;
        }
        // The interim 100 Continue goes out before the body is awaited, so a client waiting for it
        // goes on to send the body.
        if (sameName(current_->header("expect"), "100-continue")) {
          socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
      }
      if (!readBody()) return;
      // current_ is cleared before answer() because answer may finish synchronously and re-enter
      // parseRequests, which must then start on a fresh head.
      RecordedRequest request = std::move(*current_);
      current_.reset();
      answer(std::move(request));
    }
  }

  // The head is split on LF and any trailing CR is cut per line. The request line needs exactly
  // three space-separated parts: "GET /a?b=1 HTTP/1.1" gives path /a and query b=1. A header line
  // with no name before its colon, or a content-length that is non-numeric or negative, rejects
  // the request.
  bool startRequest(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() != 3) return false;
    RecordedRequest request;
    request.method = first[0];
    const QByteArray target = first[1];
    const qsizetype question = target.indexOf('?');
    request.path = question < 0 ? target : target.left(question);
    request.query = question < 0 ? QByteArray() : target.mid(question + 1);
    request.connection = serial_;
    // Any version other than exactly HTTP/1.0 is treated as able to keep the connection alive.
    http10_ = first[2] == "HTTP/1.0";
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
      const qsizetype colon = line.indexOf(':');
      if (colon <= 0) return false;
      request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    // When chunkedRequest_ is set, readBody ignores bodyLength_ and reads the body as chunks
    // instead.
    chunkedRequest_ = request.header("transfer-encoding").toLower().contains("chunked");
    bool ok = true;
    const QByteArray length = request.header("content-length");
    bodyLength_ = length.isEmpty() ? 0 : length.toLongLong(&ok);
    if (!ok || bodyLength_ < 0) return false;
    current_ = std::move(request);
    return true;
  }

  // True once the body of current_ is complete.
  bool readBody() {
    if (!chunkedRequest_) {
      // With content-length 5: if 3 bytes are buffered it returns false and waits; if 8 are
      // buffered, 5 go to the body and 3 stay for the next request.
      if (buffer_.size() < bodyLength_) return false;
      current_->body = buffer_.left(bodyLength_);
      buffer_.remove(0, bodyLength_);
      return true;
    }
    for (;;) {
      const qsizetype lineEnd = buffer_.indexOf("\r\n");
      if (lineEnd < 0) return false;
      bool ok = false;
      // The size is hex, with any extension after ';' dropped: "1a;x=y" gives 26. A size that
      // cannot be parsed aborts the connection, and the false return stops parseRequests.
      const qint64 size = buffer_.left(lineEnd).split(';').value(0).trimmed().toLongLong(&ok, 16);
      if (!ok || size < 0) {
        abort();
        return false;
      }
      // The zero chunk ends the body. It may be followed directly by the empty line, or by trailer
      // lines up to the next blank line, which are thrown away.
      if (size == 0) {
        const qsizetype trailerEnd = buffer_.indexOf("\r\n\r\n", lineEnd);
        if (buffer_.mid(lineEnd, 4) == "\r\n\r\n") {
          buffer_.remove(0, lineEnd + 4);
          return true;
        }
        if (trailerEnd < 0) return false;
        buffer_.remove(0, trailerEnd + 4);
        return true;
      }
      // A chunk is consumed only when its size line, data and closing CRLF are all buffered: for
      // "5\r\nhello\r\n", lineEnd is 1, so 1+2+5+2 = 10 bytes are needed.
      if (buffer_.size() < lineEnd + 2 + size + 2) return false;
      current_->body.append(buffer_.mid(lineEnd + 2, size));
      buffer_.remove(0, lineEnd + 2 + size + 2);
    }
  }

  // The request is recorded, and so counted in flight, before the reply is chosen, so a handler or
  // requestReceived observer already finds it in requests().
  void answer(RecordedRequest request) {
    closeAfterAnswer_ = http10_ || sameName(request.header("connection"), "close");
    server_->record(request);
    reply_ = server_->answerFor(request);
    state_ = State::answering;
    // The callback holds a QPointer, so it skips a Connection that is deleted before the gate
    // opens; sendHead's state check ignores a gate that opens after a drop.
    if (reply_.heldBy && !reply_.heldBy->isOpen()) {
      QPointer<Connection> self(this);
      reply_.heldBy->whenOpen([self] {
        if (self) self->sendHead();
      });
      return;
    }
    // With kForever the connection stays in answering: nothing is sent, and the request stays in
    // flight until the client disconnects.
    if (reply_.headDelay == ServerReply::kForever) return;
    if (reply_.headDelay.count() > 0) {
      QTimer::singleShot(reply_.headDelay, this, &Connection::sendHead);
    } else {
      sendHead();
    }
  }

  void sendHead() {
    // This guard discards a delayed or gated send once drop() has closed the connection.
    if (state_ != State::answering) return;
    file_.reset();
    qint64 size = reply_.body.size();
    if (!reply_.bodyFile.isEmpty()) {
      file_ = std::make_unique<QFile>(reply_.bodyFile);
      // An unreadable file replaces the whole reply with a bare 500, which drops its headers and
      // misbehaviour fields.
      if (!file_->open(QIODevice::ReadOnly)) {
        qWarning("LocalHttpServer: cannot open %s", qPrintable(reply_.bodyFile));
        file_.reset();
        reply_ = ServerReply::withStatus(500);
        size = 0;
      } else {
        size = file_->size();
      }
    }
    // Without a content-length the body can only end when the server closes, so omitContentLength
    // forces connection: close.
    closeAfterAnswer_ = closeAfterAnswer_ || reply_.closeConnection || reply_.omitContentLength;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply_.status) + ' ' +
                      (reply_.reason.isEmpty() ? reasonPhrase(reply_.status) : reply_.reason) + "\r\n";
    for (const auto& [name, value] : reply_.headers) head += name + ": " + value + "\r\n";
    if (reply_.chunked) {
      head += "transfer-encoding: chunked\r\n";
    } else if (!reply_.omitContentLength) {
      // declaredLength changes only the header, while bodySize_ keeps the real size: a declared
      // 100 with a 40-byte body announces 100 and sends 40.
      head += "content-length: " + QByteArray::number(reply_.declaredLength.value_or(size)) + "\r\n";
    }
    if (closeAfterAnswer_) head += "connection: close\r\n";
    head += "\r\n";
    // rawHead replaces everything built above, but closeAfterAnswer_ and the body are still those
    // computed from the reply.
    if (!reply_.rawHead.isEmpty()) head = reply_.rawHead;
    bodySize_ = size;
    sent_ = 0;
    paused_ = false;
    state_ = State::sending;
    socket_->write(head);
    pump();
  }

  // Writes body pieces while the socket's queue is short; honours pauses, trickling and early close.
  void pump() {
    // Each pass checks, in order, the early close, the first pause and the end of the body, then
    // writes one piece. The loop stops when the socket queue reaches kWriteHighWater, and
    // bytesWritten resumes it.
    while (state_ == State::sending && !waiting_ && socket_->bytesToWrite() < kWriteHighWater) {
      if (reply_.closeAfterBytes >= 0 && sent_ >= reply_.closeAfterBytes) {
        closeAfterFlush();
        return;
      }
      if (!paused_ && reply_.pauseAfterBytes >= 0 && sent_ >= reply_.pauseAfterBytes) {
        paused_ = true;
        if (reply_.pauseFor == ServerReply::kForever) {
          waiting_ = true;  // silent until the client gives up
          return;
        }
        waitThenPump(reply_.pauseFor);
        return;
      }
      if (sent_ >= bodySize_) {
        finishAnswer();
        return;
      }
      // Pieces are clamped so output stops exactly at the pause or close point. With pieceSize 256
      // KiB, pauseAfterBytes 1000 and a 5000-byte body, the first piece is 1000 bytes and the next
      // pass pauses; paused_ then stays set, so later pieces run on to 5000. Taking at least 1
      // keeps a zero pieceSize moving.
      qint64 piece = std::min(std::max<qint64>(reply_.pieceSize, 1), bodySize_ - sent_);
      if (reply_.closeAfterBytes >= 0) piece = std::min(piece, reply_.closeAfterBytes - sent_);
      if (!paused_ && reply_.pauseAfterBytes >= 0) piece = std::min(piece, reply_.pauseAfterBytes - sent_);
      // A file is read from its current position, which advances with each piece; an in-memory
      // body is sliced at offset sent_.
      const QByteArray data = file_ ? file_->read(piece) : reply_.body.mid(sent_, piece);
      if (data.isEmpty()) {  // the file shrank underneath us
        closeAfterFlush();
        return;
      }
      if (reply_.chunked) {
        // Each piece is framed as one chunk: 300 bytes go out as "12c\r\n" + data + "\r\n".
        socket_->write(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
      } else {
        socket_->write(data);
      }
      sent_ += data.size();
      // There is no wait after the last piece, so finishAnswer follows on the next pass.
      if (reply_.pieceInterval.count() > 0 && sent_ < bodySize_) {
        waitThenPump(reply_.pieceInterval);
        return;
      }
    }
  }

  // waiting_ blocks both bytesWritten and pump's loop until the timer fires; the timer's context
  // is this Connection, so it is skipped if the Connection is deleted first.
  void waitThenPump(std::chrono::milliseconds delay) {
    waiting_ = true;
    QTimer::singleShot(delay, this, [this] {
      waiting_ = false;
      pump();
    });
  }

  // Writes the terminating zero chunk when chunked and counts the request as answered. It then
  // either closes after queued bytes or returns to reading and handles at once any pipelined
  // request already buffered.
  void finishAnswer() {
    if (reply_.chunked) socket_->write("0\r\n\r\n");
    file_.reset();
    server_->answered();
    if (closeAfterAnswer_) {
      state_ = State::closed;
      socket_->disconnectFromHost();
      return;
    }
    state_ = State::reading;
    parseRequests();
  }

  // Serves early close and a shrinking file. No terminating chunk is written, and state_ turns to
  // closed before disconnecting, so the drop() from disconnected does not count the request
  // answered again.
  void closeAfterFlush() {
    file_.reset();
    server_->answered();
    state_ = State::closed;
    socket_->disconnectFromHost();  // queued bytes still go out first
  }

  void drop() {
    // Only a request still in answering or sending was counted in flight, so only then is it
    // released.
    if (state_ == State::answering || state_ == State::sending) server_->answered();
    state_ = State::closed;
    file_.reset();
  }

  LocalHttpServer* server_;
  QTcpSocket* socket_;
  int serial_;
  State state_ = State::reading;
  QByteArray buffer_;
  std::optional<RecordedRequest> current_;
  qint64 bodyLength_ = 0;
  bool chunkedRequest_ = false;
  bool http10_ = false;
  bool closeAfterAnswer_ = false;

  ServerReply reply_;
  std::unique_ptr<QFile> file_;
  qint64 bodySize_ = 0;
  qint64 sent_ = 0;
  bool paused_ = false;
  bool waiting_ = false;
};

// Up to 64 pending connections may wait; port 0 lets the system choose a free port.
LocalHttpServer::LocalHttpServer(QObject* parent) : QObject(parent), server_(new QTcpServer(this)) {
  server_->setMaxPendingConnections(64);
  if (!server_->listen(QHostAddress::LocalHost, 0)) {
    throw std::runtime_error("LocalHttpServer could not listen on 127.0.0.1");
  }
  connect(server_, &QTcpServer::newConnection, this, &LocalHttpServer::onNewConnection);
}

LocalHttpServer::~LocalHttpServer() = default;

quint16 LocalHttpServer::port() const { return server_->serverPort(); }

QUrl LocalHttpServer::url(const QString& path) const {
  // StrictMode makes a malformed path produce an invalid QUrl rather than one that was quietly
  // corrected.
  return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()) + path, QUrl::StrictMode);
}

LocalHttpServer::Route& LocalHttpServer::route(const QByteArray& method, const QByteArray& path) {
  // operator[] creates an empty route on first use. The method is upper-cased, so "get" and "GET"
  // share a route, while paths match case-sensitively.
  return routes_[method.toUpper() + ' ' + path];
}

void LocalHttpServer::reply(const QByteArray& method, const QByteArray& path, ServerReply answer) {
  Route& r = route(method, path);
  r.fallback = std::move(answer);
  // The handler is cleared so this default is used; one-shot answers already queued on the route
  // still come first.
  r.handler = nullptr;
}

void LocalHttpServer::enqueue(const QByteArray& method, const QByteArray& path, ServerReply answer) {
  route(method, path).queue.append(std::move(answer));
}

void LocalHttpServer::failFirst(const QByteArray& method, const QByteArray& path, int times,
                                ServerReply failure, ServerReply success) {
  // With times 2, two copies of failure are queued ahead of the default, so requests 1 and 2 fail
  // and request 3 on gets success, after any entries queued earlier.
  for (int i = 0; i < times; ++i) enqueue(method, path, failure);
  reply(method, path, std::move(success));
}

void LocalHttpServer::handle(const QByteArray& method, const QByteArray& path, ServerHandler handler) {
  Route& r = route(method, path);
  r.handler = std::move(handler);
  r.fallback.reset();
}

void LocalHttpServer::clearRoutes() { routes_.clear(); }

QList<RecordedRequest> LocalHttpServer::requests(const QByteArray& path) const {
  QList<RecordedRequest> matching;
  for (const RecordedRequest& r : requests_) {
    if (r.path == path) matching.append(r);
  }
  return matching;
}

int LocalHttpServer::requestCount(const QByteArray& path) const {
  return static_cast<int>(requests(path).size());
}

RecordedRequest LocalHttpServer::lastRequest() const {
  return requests_.isEmpty() ? RecordedRequest{} : requests_.last();
}

int LocalHttpServer::openConnections() const {
  return static_cast<int>(
      std::count_if(connections_.begin(), connections_.end(), [](Connection* c) { return c->isOpen(); }));
}

void LocalHttpServer::closeAllConnections() {
  for (Connection* c : connections_) {
    if (c->isOpen()) c->abort();
  }
}

ServerReply LocalHttpServer::answerFor(const RecordedRequest& request) {
  // The exact method is tried before "*". A route that exists but has nothing left falls through
  // to the "*" route, then to 404.
  for (const QByteArray& method : {request.method.toUpper(), QByteArray("*")}) {
    const auto it = routes_.find(method + ' ' + request.path);
    if (it == routes_.end()) continue;
    Route& r = it.value();
    if (!r.queue.isEmpty()) return r.queue.takeFirst();
    if (r.handler) return r.handler(request);
    if (r.fallback) return *r.fallback;
  }
  return ServerReply::withStatus(404);
}

void LocalHttpServer::record(const RecordedRequest& request) {
  requests_.append(request);
  ++inFlight_;
  maxInFlight_ = std::max(maxInFlight_, inFlight_);
  emit requestReceived(request);
}

// Clamped at zero, so an answered() with no matching record() cannot make the count negative.
void LocalHttpServer::answered() { inFlight_ = std::max(0, inFlight_ - 1); }

void LocalHttpServer::onNewConnection() {
  // Drains every pending socket on each signal; serials start at 1, and the peak is measured right
  // after each accept.
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    connections_.append(new Connection(this, socket, ++connectionsAccepted_));
    maxOpenConnections_ = std::max(maxOpenConnections_, openConnections());
  }
}

// Works on a copy of the reply; the gate is shared, so one open() releases every reply held by it.
ServerReply held(ServerReply reply, const std::shared_ptr<ReplyGate>& gate) {
  reply.heldBy = gate;
  return reply;
}

}  // namespace tessora::test
