#pragma once

// The one way a service client reads a JSON answer: the transfer, the status, the size cap, strict
// UTF-8, the nesting-depth limit, the parse and "it is a JSON object", in that order. Whatever fails
// is described as an AnswerFailure, and the client turns that into its own exception, so a hostile or
// broken answer always ends as the client's ordinary "unavailable"/invalid-answer error.

#include "services/http_transport.h"
#include "utils/json_document.h"

#include <QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <exception>
#include <functional>
#include <optional>

namespace tessora::http {

enum class AnswerProblem {
  transport,    // no answer: time-out, socket, TLS, protocol (see transportKind), or a body over the cap
  status,       // a status outside 200 to 299
  tooLarge,     // more bytes than the cap
  invalidUtf8,  // the body is not valid UTF-8
  tooDeep,      // nested deeper than the limit
  malformed,    // not JSON
  notObject,    // JSON, but not an object
};

struct AnswerFailure {
  AnswerProblem problem = AnswerProblem::transport;
  QString detail;  // English: the transport's text, the parser's text, or what was refused
  int status = 0;  // the status received (0 when none arrived)
  std::optional<FailureKind> transportKind;  // for `transport`
  const Response* response = nullptr;        // the answer as received, when one arrived

  // Whether the body arrived but could not be read as a JSON object.
  bool isInvalidBody() const {
    return problem != AnswerProblem::transport && problem != AnswerProblem::status;
  }
};

// Builds the client's exception for a failure (the exception is thrown by the answer step).
using AnswerErrorMapper = std::function<std::exception_ptr(const AnswerFailure&)>;

// The usual mapping, for a client whose exception E takes (message, code) and whose code enum has
// `unavailable`, `httpStatus` and `invalidAnswer`: a transport failure and a body that is not UTF-8
// or not JSON carry their own text; a status gives "<service> returned HTTP <status>."; anything else
// "<service> returned an invalid response.".
template <typename E>
AnswerErrorMapper answerErrorsOf(QString service) {
  using Code = typename E::CodeType;
  return [service = std::move(service)](const AnswerFailure& failure) {
    switch (failure.problem) {
      case AnswerProblem::transport:
        return std::make_exception_ptr(E(failure.detail, Code::unavailable));
      case AnswerProblem::status:
        return std::make_exception_ptr(
            E(QStringLiteral("%1 returned HTTP %2.").arg(service).arg(failure.status), Code::httpStatus));
      case AnswerProblem::invalidUtf8:
      case AnswerProblem::malformed:
        return std::make_exception_ptr(E(failure.detail, Code::invalidAnswer));
      case AnswerProblem::tooLarge:
      case AnswerProblem::tooDeep:
      case AnswerProblem::notObject:
        break;
    }
    return std::make_exception_ptr(E(service + QStringLiteral(" returned an invalid response."), Code::invalidAnswer));
  };
}

struct AnswerLimits {
  qsizetype maxBytes = kMaxJsonAnswerBytes;
  int maxDepth = json::kMaxNestingDepth;
};

// Awaits the request and returns its answer as a JSON object. A TransportError becomes the client's
// exception; anything else the request throws passes through unchanged.
QCoro::Task<nlohmann::ordered_json> jsonObjectAnswer(QCoro::Task<Response> request, AnswerErrorMapper toError,
                                                     AnswerLimits limits = {});

// Awaits the request and returns the answer as received, a TransportError turned into the client's
// exception as above; for a client that reads a large answer with jsonObjectOf on a worker thread.
QCoro::Task<Response> receivedAnswer(QCoro::Task<Response> request, AnswerErrorMapper toError);

// The same for an answer already received (the transfer itself succeeded). Safe on any thread.
nlohmann::ordered_json jsonObjectOf(const Response& response, const AnswerErrorMapper& toError,
                                    AnswerLimits limits = {});

}  // namespace tessora::http
