#pragma once

// One connection to the messenger's real-time websocket. Opening is limited in time on the given
// clock; after `opened` the connection reports every text frame, and `ended` once when it closes
// or fails. `ended` also reports a failed or timed-out opening. A socket that is closed by its
// owner (close(), or destruction) reports nothing any more, so a replaced connection can never be
// taken for its successor.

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
  MessengerSocket(Clock& clock, QObject* parent = nullptr);
  ~MessengerSocket() override;

  // Starts opening; `opened` or `ended` follows. Called once.
  void open(const QUrl& url, std::chrono::milliseconds limit);
  void sendText(const QString& frame);
  // Silences the socket and closes the connection.
  void close();

  bool isOpen() const { return state_ == State::open; }

 signals:
  void opened();
  void frameReceived(const QString& frame);
  void ended();

 private:
  enum class State { idle, opening, open, ended };
  void end();

  Clock& clock_;
  QWebSocket* socket_;
  State state_ = State::idle;
};

}  // namespace tessora
