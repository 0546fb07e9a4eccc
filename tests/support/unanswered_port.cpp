/*
 * Holds a loopback port where connection attempts hang: a listening socket that never accepts,
 * with its one backlog slot already taken by its own client socket.
 */
#include "support/unanswered_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessora::test {

UnansweredPort::UnansweredPort() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  if (listener_ < 0 || ::bind(listener_, raw, size) != 0 || ::listen(listener_, 0) != 0 ||
      ::getsockname(listener_, raw, &size) != 0) {
    return;
  }
  // With a backlog of 0 the queue holds one connection: this one fills it.
  filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (filler_ < 0 || ::connect(filler_, raw, size) != 0) return;
  // Reached only when every step succeeded, so any failure leaves port_ at 0; bind with port zero
  // let the kernel choose, and getsockname wrote the choice back into address.
  port_ = ntohs(address.sin_port);
}

UnansweredPort::~UnansweredPort() {
  if (filler_ >= 0) ::close(filler_);
  if (listener_ >= 0) ::close(listener_);
}

}  // namespace tessora::test
