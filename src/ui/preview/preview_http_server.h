#pragma once

// A small HTTP server on 127.0.0.1 for the stand-in services the screen pictures sign in and browse
// against: one request per connection, answered by a handler, then the connection is closed.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QTcpSocket;

namespace tessora::ui {

class PreviewHttpServer : public QObject {
 public:
  struct Request {
    QByteArray path;   // without the query
    QByteArray query;  // without the "?"
    QByteArray body;
  };
  struct Answer {
    QByteArray body;  // empty: 404
    QByteArray type = "application/json";
    bool silent = false;  // never answered (a request that stays in flight)
  };
  using Handler = std::function<Answer(const Request&)>;

  // Listens on a free port of 127.0.0.1; throws when there is none.
  explicit PreviewHttpServer(Handler handler);

  QUrl url(const QString& path) const;

 private:
  void read(QTcpSocket* socket);

  Handler handler_;
  QTcpServer server_;
  QHash<QTcpSocket*, QByteArray> buffers_;
};

}  // namespace tessora::ui
