/*
 * Serves one request per connection. Bytes are gathered per socket until the headers and the
 * Content-Length body have arrived, then the request goes to the handler and its answer is written
 * back before the connection is closed.
 */
#include "ui/preview/preview_http_server.h"

#include <QTcpSocket>

#include <stdexcept>

namespace tessora::ui {

PreviewHttpServer::PreviewHttpServer(Handler handler) : handler_(std::move(handler)) {
  // Port 0 lets the system pick a free port; url() reads the chosen port back.
  if (!server_.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("no local port for a preview service");
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      // Parenting each socket to the server ties the socket's lifetime to the server's.
      socket->setParent(this);
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
    }
  });
}

QUrl PreviewHttpServer::url(const QString& path) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
}

void PreviewHttpServer::read(QTcpSocket* socket) {
  QByteArray& buffer = buffers_[socket];
  buffer += socket->readAll();
  const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
  if (headEnd < 0) return;
  const QByteArray head = buffer.left(headEnd);
  qsizetype length = 0;
  for (const QByteArray& line : head.split('\n')) {
    // The header name is matched in lower case. "content-length:" is 15 characters, so mid(15)
    // leaves the value; a missing header means an empty body.
    if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
  }
  // Returns to wait for more data until the whole body is in the buffer.
  if (buffer.size() < headEnd + 4 + length) return;
  Request request;
  request.body = buffer.mid(headEnd + 4, length);
  const QByteArray requestLine = head.left(head.indexOf('\r'));
  const QByteArray target = requestLine.split(' ').value(1);
  const qsizetype query = target.indexOf('?');
  request.path = query < 0 ? target : target.left(query);
  request.query = query < 0 ? QByteArray() : target.mid(query + 1);
  buffers_.remove(socket);

  const Answer answer = handler_(request);
  // A silent answer leaves the socket open and unanswered.
  if (answer.silent) return;
  const QByteArray status = answer.body.isEmpty() ? "404 Not Found" : "200 OK";
  socket->write("HTTP/1.1 " + status + "\r\ncontent-type: " + answer.type + "\r\ncontent-length: " +
                QByteArray::number(answer.body.size()) + "\r\nconnection: close\r\n\r\n" + answer.body);
  socket->disconnectFromHost();
}

}  // namespace tessora::ui
