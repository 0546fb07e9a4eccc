#pragma once

// The one base of every service client's exception. It carries the message the user is shown
// (Qt text; what() gives the same text as UTF-8), so the session can turn any client failure into
// its error message without knowing the client.

#include <QByteArray>
#include <QString>

#include <exception>
#include <utility>

namespace tessora {

class ServiceException : public std::exception {
 public:
  explicit ServiceException(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

  const QString& message() const noexcept { return message_; }
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  QString message_;
  QByteArray utf8_;
};

}  // namespace tessora
