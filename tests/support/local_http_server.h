#pragma once

// A scriptable HTTP/1.1 server on 127.0.0.1 (a free port) for tests that need a real peer, including
// a misbehaving one. It runs in the test's own thread: every delay is an event-loop timer, so the
// client under test keeps running while the server "stalls".
//
//   LocalHttpServer server;                                // listening once constructed
//   server.reply("GET", "/v1/items", ServerReply::json(R"({"type":"success"})"));  // default answer
//   server.enqueue("POST", "/login", ServerReply::withStatus(503));  // one-shot, used before the default
//   server.failFirst("GET", "/file", 2, ServerReply::withStatus(503), ServerReply::file(path));
//   server.handle("GET", "/echo", [](const RecordedRequest& r) { return ServerReply::text(r.query); });
//   QUrl base = server.url("/api/");                       // http://127.0.0.1:PORT/api/
//   ... run the client ...
//   QCOMPARE(server.requests().at(0).header("user-agent"), "TessoraLauncher/1.0");
//
// Routes match the path exactly (without the query); the method "*" matches any method. For a request
// the server takes, in this order: the route's queue, its handler, its default; with no route the
// answer is 404 with an empty body. Faults are fields of ServerReply (stalls, early close, a declared
// length that differs from the body, chunked encoding). Connections are kept alive unless the request
// or the reply says "connection: close"; any number of connections may be open at once.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QTcpServer;
class QTcpSocket;

namespace tessora::test {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

struct RecordedRequest {
  QByteArray method;
  QByteArray path;      // as sent, still percent-encoded, without the query
  QByteArray query;     // the raw query after "?" (percent-encoded as sent), empty when none
  HeaderList headers;   // in order, names as the client wrote them
  QByteArray body;      // de-chunked when the client sent it chunked
  int connection = 0;   // serial number of the connection it arrived on (1, 2, ...)

  QByteArray header(const QByteArray& name) const;  // case-insensitive; empty when absent
  int headerCount(const QByteArray& name) const;    // how many times the header was sent
  QString queryValue(const QString& key) const;     // the decoded value of one query item
};

// Holds answers back until the test opens it: the way to make one answer arrive after another one
// without timing. Answers that meet an open gate go out at once.
//   auto gate = std::make_shared<ReplyGate>();
//   ServerReply late = ServerReply::json(...); late.heldBy = gate;   ...   gate->open();
class ReplyGate {
 public:
  bool isOpen() const { return open_; }
  void open();
  // Runs `release` when the gate opens (at once when it is open already).
  void whenOpen(std::function<void()> release);

 private:
  bool open_ = false;
  QList<std::function<void()>> waiting_;
};

// One scripted answer. Plain values describe a well-behaved answer; the fault fields make it misbehave.
struct ServerReply;
// The reply, held until the gate opens.
ServerReply held(ServerReply reply, const std::shared_ptr<ReplyGate>& gate);

struct ServerReply {
  // "Forever" for the delays below: the server waits until the client gives up.
  static constexpr std::chrono::milliseconds kForever{-1};

  int status = 200;
  QByteArray reason;      // empty: the usual phrase for the status
  HeaderList headers;     // sent as given (no content-length here: it is written by the server)
  QByteArray body;
  QString bodyFile;       // when set, the body is this file, streamed in pieces (large files welcome)

  // Faults.
  std::chrono::milliseconds headDelay{0};     // wait before the status line (kForever: never answer)
  std::shared_ptr<ReplyGate> heldBy;          // when set, the status line waits for this gate to open
  qint64 pauseAfterBytes = -1;                // after this many body bytes, pause ...
  std::chrono::milliseconds pauseFor = kForever;  // ... for this long (kForever: stay silent)
  qint64 closeAfterBytes = -1;                // close the connection after this many body bytes
  std::optional<qint64> declaredLength;       // "content-length" to announce instead of the real size
  bool omitContentLength = false;             // no length at all: the body ends when the server closes
  bool chunked = false;                       // "transfer-encoding: chunked"
  qint64 pieceSize = 256 * 1024;              // body bytes written at a time (and the chunk size)
  std::chrono::milliseconds pieceInterval{0}; // wait between pieces (a trickling server)
  bool closeConnection = false;               // "connection: close" and close after the answer
  QByteArray rawHead;                         // when set, written instead of the status line and
                                              // headers, as is (for malformed answers)

  ServerReply& withHeader(QByteArray name, QByteArray value) {
    headers.append({std::move(name), std::move(value)});
    return *this;
  }

  static ServerReply withStatus(int code, QByteArray body = {});
  static ServerReply json(QByteArray body, int code = 200);  // content-type application/json
  static ServerReply text(const QString& body, int code = 200);  // UTF-8 text/plain
  static ServerReply bytes(QByteArray body, int code = 200);     // application/octet-stream
  static ServerReply file(const QString& path, int code = 200);  // streamed from disk
  static ServerReply redirect(const QByteArray& location, int code = 302);
};

using ServerHandler = std::function<ServerReply(const RecordedRequest&)>;

class LocalHttpServer : public QObject {
  Q_OBJECT

 public:
  // Starts listening on 127.0.0.1 at a free port; QFAIL-worthy problems throw std::runtime_error.
  explicit LocalHttpServer(QObject* parent = nullptr);
  ~LocalHttpServer() override;

  quint16 port() const;
  // http://127.0.0.1:PORT + path (path is taken as already encoded).
  QUrl url(const QString& path = QStringLiteral("/")) const;

  // The answer for every request to the route that finds nothing queued (replaces any handler).
  void reply(const QByteArray& method, const QByteArray& path, ServerReply answer);
  // One-shot answers, used in order before the handler or default.
  void enqueue(const QByteArray& method, const QByteArray& path, ServerReply answer);
  // The first `times` requests get `failure`, every later one `success`.
  void failFirst(const QByteArray& method, const QByteArray& path, int times, ServerReply failure,
                 ServerReply success);
  // A dynamic answer for every request to the route that finds nothing queued (replaces any default).
  void handle(const QByteArray& method, const QByteArray& path, ServerHandler handler);
  // Forgets every route (recorded requests stay).
  void clearRoutes();

  // Every request received so far, in arrival order, or those to one path.
  QList<RecordedRequest> requests() const { return requests_; }
  QList<RecordedRequest> requests(const QByteArray& path) const;
  int requestCount(const QByteArray& path) const;
  RecordedRequest lastRequest() const;  // an empty record when there was none
  void clearRequests() { requests_.clear(); }

  int connectionsAccepted() const { return connectionsAccepted_; }
  int openConnections() const;
  int maxOpenConnections() const { return maxOpenConnections_; }  // the most at any one moment
  int maxRequestsInFlight() const { return maxInFlight_; }  // requests received but not yet answered
  // Drops every open connection at once (the client sees the peer close).
  void closeAllConnections();

 signals:
  void requestReceived(const tessora::test::RecordedRequest& request);

 private:
  struct Route {
    QList<ServerReply> queue;
    std::optional<ServerReply> fallback;
    ServerHandler handler;
  };
  class Connection;

  Route& route(const QByteArray& method, const QByteArray& path);
  ServerReply answerFor(const RecordedRequest& request);
  void record(const RecordedRequest& request);
  void answered();
  void onNewConnection();

  QTcpServer* server_;
  QHash<QByteArray, Route> routes_;  // key: method + " " + path
  QList<RecordedRequest> requests_;
  QList<Connection*> connections_;
  int connectionsAccepted_ = 0;
  int maxOpenConnections_ = 0;
  int inFlight_ = 0;
  int maxInFlight_ = 0;
};

}  // namespace tessora::test
