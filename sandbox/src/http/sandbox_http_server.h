#pragma once

// The sandbox's HTTP front: parses requests (QAbstractHttpServer), hands each to the service that
// owns its path prefix, applies injected faults, logs method, path and status, and writes the
// answer itself on the socket, so that files stream from disk and faults can stall, cut or drop
// a connection.

#include "http/fault_injector.h"
#include "http/sandbox_http.h"

#include <QAbstractHttpServer>

#include <vector>

class QTcpSocket;

namespace tessora::sandbox {

class SandboxHttpServer : public QAbstractHttpServer {
  Q_OBJECT
 public:
  explicit SandboxHttpServer(FaultInjector& faults, QObject* parent = nullptr);

  // Services are not owned; a longer prefix wins over a shorter one.
  void addService(Service* service) { services_.push_back(service); }

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  Response dispatch(const Request& request);

  FaultInjector& faults_;
  std::vector<Service*> services_;
};

}  // namespace tessora::sandbox
