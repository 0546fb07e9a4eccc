#pragma once

// One connection to the messenger's real-time websocket. Opening is limited in time on the given
// clock; after `opened` the connection reports every text frame, and `ended` once when it closes
// or fails. `ended` also reports a failed or timed-out opening. A socket that is closed by its
// owner (close(), or destruction) reports nothing any more, so a replaced connection can never be
// taken for its successor.
//
// An open connection is checked every 30 seconds with a websocket ping (a control frame, below the
// messenger's own frames); when no pong comes back within 10 seconds the connection counts as lost
// and ends, so a connection that died without a word (a sleeping laptop, a dropped route) is
// noticed and replaced.
//
// Incoming frames and messages are bounded (Qt's defaults allow about 2 GiB, all held in memory
// before anything reads them): a peer sending more ends the connection like any other failure.
// The bound is far above any real event (a message's text is at most 500 characters).

#include "services/clock.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>

class QWebSocket;

namespace tessora {

class MessengerSocket : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kPingInterval{30000};
  static constexpr std::chrono::milliseconds kPongTimeout{10000};
  static constexpr quint64 kMaxIncomingMessageBytes = 4 * 1024 * 1024;
  static constexpr quint64 kMaxIncomingFrameBytes = kMaxIncomingMessageBytes;

  MessengerSocket(Clock& clock, QObject* parent = nullptr);
  ~MessengerSocket() override;

  // Starts opening; `opened` or `ended` follows. Called once.
  void open(const QUrl& url, std::chrono::milliseconds limit);
  void sendText(const QString& frame);
  // Silences the socket and closes the connection.
  void close();

  bool isOpen() const { return state_ == State::open; }
  // Pongs received since the connection opened.
  int pongsReceived() const { return pongs_; }

 signals:
  void opened();
  void frameReceived(const QString& frame);
  void ended();

 private:
  enum class State { idle, opening, open, ended };
  void end();
  void schedulePing();
  void ping();

  Clock& clock_;
  QWebSocket* socket_;
  State state_ = State::idle;
  quint64 pingSerial_ = 0;  // the ping whose pong is awaited
  bool awaitingPong_ = false;
  int pongs_ = 0;
};

}  // namespace tessora
