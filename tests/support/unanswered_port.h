#pragma once

// A port on 127.0.0.1 where a connection attempt stays unanswered: a listening socket that never
// accepts, with its queue already full, so the kernel drops the client's handshake. Use it to run
// out an opening time limit (HTTP, websocket) without a real network.
//
//   UnansweredPort port;
//   if (port.port() == 0) QSKIP("could not build a listening socket with a full queue");
//   QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(port.port()));

#include <QtGlobal>

namespace tessora::test {

class UnansweredPort {
 public:
  UnansweredPort();
  ~UnansweredPort();
  UnansweredPort(const UnansweredPort&) = delete;
  UnansweredPort& operator=(const UnansweredPort&) = delete;

  quint16 port() const { return port_; }  // 0 when the socket could not be set up

 private:
  int listener_ = -1;
  int filler_ = -1;
  quint16 port_ = 0;
};

}  // namespace tessora::test
