/*
 * Wraps one QWebSocket in a four-state machine (idle, opening, open, ended) that decides which
 * socket signals are passed on. open() moves to opening and arms a deadline; the connected signal
 * moves to open and starts the ping cycle. Each scheduled ping raises pingSerial_, so only the
 * newest timer callback acts. A disconnect, a socket error, an opening deadline or a missed pong
 * all go through end(), which emits ended once; close() reaches the ended state without emitting.
 */
#include "services/messenger_socket.h"

#include <QWebSocket>

namespace tessora {

MessengerSocket::MessengerSocket(Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock), socket_(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this)) {
  socket_->setMaxAllowedIncomingFrameSize(kMaxIncomingFrameBytes);
  socket_->setMaxAllowedIncomingMessageSize(kMaxIncomingMessageBytes);
  connect(socket_, &QWebSocket::connected, this, [this] {
    if (state_ != State::opening) return;
    state_ = State::open;
    schedulePing();
    emit opened();
  });
  connect(socket_, &QWebSocket::pong, this, [this] {
    // A pong while no ping is pending, or after the state changed, is ignored; scheduling the next
    // ping raises the serial, which makes the pending pong-timeout callback do nothing.
    if (state_ != State::open || !awaitingPong_) return;
    awaitingPong_ = false;
    ++pongs_;
    schedulePing();
  });
  connect(socket_, &QWebSocket::textMessageReceived, this, [this](const QString& frame) {
    if (state_ == State::open) emit frameReceived(frame);
  });
  connect(socket_, &QWebSocket::disconnected, this, &MessengerSocket::end);
  // Qt 6.4 names the failure signal "error" (later versions "errorOccurred").
  connect(socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, &MessengerSocket::end);
}

MessengerSocket::~MessengerSocket() { close(); }

void MessengerSocket::open(const QUrl& url, std::chrono::milliseconds limit) {
  if (state_ != State::idle) return;
  state_ = State::opening;
  clock_.callAfter(limit, this, [this] {
    if (state_ == State::opening) end();
  });
  socket_->open(url);
}

void MessengerSocket::sendText(const QString& frame) {
  if (state_ == State::open) socket_->sendTextMessage(frame);
}

void MessengerSocket::close() {
  if (state_ == State::ended) return;
  state_ = State::ended;
  // The state is already ended and the socket's signals are cut before aborting, so the abort
  // cannot lead to an ended emission.
  socket_->disconnect(this);
  socket_->abort();
}

void MessengerSocket::schedulePing() {
  const quint64 serial = ++pingSerial_;
  clock_.callAfter(kPingInterval, this, [this, serial] {
    if (serial == pingSerial_) ping();
  });
}

void MessengerSocket::ping() {
  if (state_ != State::open) return;
  const quint64 serial = ++pingSerial_;
  awaitingPong_ = true;
  socket_->ping();
  clock_.callAfter(kPongTimeout, this, [this, serial] {
    // No answer: the connection is gone even if nobody said so.
    if (serial == pingSerial_ && awaitingPong_) end();
  });
}

void MessengerSocket::end() {
  if (state_ == State::ended || state_ == State::idle) return;
  state_ = State::ended;
  socket_->disconnect(this);
  socket_->abort();
  emit ended();
}

}  // namespace tessora
