/*
 * Turns a transfer into a JSON object or the client's exception. receivedAnswer maps a
 * TransportError to an AnswerFailure, jsonObjectOf checks the status and then parses the body, and
 * jsonObjectAnswer chains the two; every failure goes through the caller's mapper and is thrown by
 * fail.
 */
#include "services/json_answer.h"

#include <utility>

namespace tessora::http {

namespace {

[[noreturn]] void fail(const AnswerErrorMapper& toError, const AnswerFailure& failure) {
  // The mapper only builds the exception; throwing it here lets callers use fail like a throw.
  std::rethrow_exception(toError(failure));
}

AnswerProblem problemOf(json::ParseProblem problem) {
  switch (problem) {
    case json::ParseProblem::tooLarge: return AnswerProblem::tooLarge;
    case json::ParseProblem::invalidUtf8: return AnswerProblem::invalidUtf8;
    case json::ParseProblem::tooDeep: return AnswerProblem::tooDeep;
    case json::ParseProblem::malformed: return AnswerProblem::malformed;
    case json::ParseProblem::notObject: return AnswerProblem::notObject;
  }
  // Reached only for a value outside the listed enumerators.
  return AnswerProblem::malformed;
}

}  // namespace

nlohmann::ordered_json jsonObjectOf(const Response& response, const AnswerErrorMapper& toError, AnswerLimits limits) {
  AnswerFailure failure;
  failure.status = response.status;
  // Points at the caller's response, so it is valid only while the mapper runs.
  failure.response = &response;
  if (!response.ok()) {
    failure.problem = AnswerProblem::status;
    fail(toError, failure);
  }
  json::ParseOutcome outcome = json::parseObject(response.body, {.maxBytes = limits.maxBytes, .maxDepth = limits.maxDepth});
  if (!outcome.ok()) {
    failure.problem = problemOf(*outcome.problem);
    // Fixed text replaces the parser's detail for bad UTF-8.
    failure.detail = outcome.problem == json::ParseProblem::invalidUtf8
                         ? QStringLiteral("The server's answer is not valid UTF-8 text.")
                         : outcome.detail;
    fail(toError, failure);
  }
  return std::move(outcome.value);
}

QCoro::Task<Response> receivedAnswer(QCoro::Task<Response> request, AnswerErrorMapper toError) {
  try {
    co_return co_await std::move(request);
  } catch (const TransportError& error) {
    AnswerFailure failure;
    // A collected body over the cap becomes tooLarge, so answerErrorsOf reports it as an invalid
    // answer rather than unavailable; status stays 0.
    failure.problem = error.kind() == FailureKind::tooLarge ? AnswerProblem::tooLarge : AnswerProblem::transport;
    failure.detail = error.message();
    failure.transportKind = error.kind();
    fail(toError, failure);
  }
}

QCoro::Task<nlohmann::ordered_json> jsonObjectAnswer(QCoro::Task<Response> request, AnswerErrorMapper toError,
                                                     AnswerLimits limits) {
  // Kept in a local so that failure.response stays valid while jsonObjectOf maps an error.
  const Response response = co_await receivedAnswer(std::move(request), toError);
  co_return jsonObjectOf(response, toError, limits);
}

}  // namespace tessora::http
