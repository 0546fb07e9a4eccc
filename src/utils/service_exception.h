#pragma once

// The one base of every service client's exception. It carries the message the user is shown
// (Qt text; what() gives the same text as UTF-8), so the session can turn any client failure into
// its error message without knowing the client.
//
// Each client's exception derives from CodedServiceException with the client's own code enum:
// behaviour (which text to show, whether to retry, whether to forget a session) decides on the code,
// never on the message's wording.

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

// A service exception with the typed code of its client.
template <typename Code>
class CodedServiceException : public ServiceException {
 public:
  using CodeType = Code;

  CodedServiceException(QString message, Code code) : ServiceException(std::move(message)), code_(code) {}

  Code code() const noexcept { return code_; }

 private:
  Code code_;
};

}  // namespace tessora
