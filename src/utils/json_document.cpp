/*
 * Checks JSON from outside in order of cost before the parser runs: the size cap, then UTF-8
 * validity, then a bracket-depth scan, and only then nlohmann's parser. Each refusal is built by
 * failed, so a failed outcome always holds a discarded value, a problem and an English detail.
 * parseObject and objectOrNothing only narrow what parseDocument returns.
 */
#include "utils/json_document.h"

#include <QStringDecoder>

namespace tessora::json {

namespace {

bool isValidUtf8(QByteArrayView bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString decoded = decoder.decode(bytes);
  // The decoded text is only produced to drive the decoder; its error flag is the answer.
  Q_UNUSED(decoded);
  return !decoder.hasError();
}

ParseOutcome failed(ParseProblem problem, QString detail) {
  ParseOutcome outcome;
  outcome.value = nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
  outcome.problem = problem;
  outcome.detail = std::move(detail);
  return outcome;
}

}  // namespace

// A minimal lexer: outside strings each { or [ adds a level and each } or ] removes one; inside
// strings only an unescaped quote matters, so "\"[" inside a string counts nothing. With maxDepth
// 2, [[1]] passes and [[[ fails at its third byte.
bool nestingWithin(QByteArrayView text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '{':
      case '[':
        if (++depth > maxDepth) return false;
        break;
      case '}':
      case ']':
        // Depth never drops below zero, so in "]][[" the two openers still count as depth 2.
        if (depth > 0) --depth;  // a stray closer is the parser's to refuse
        break;
      default:
        break;
    }
  }
  return true;
}

ParseOutcome parseDocument(QByteArrayView bytes, ParseLimits limits) {
  // A negative maxBytes turns the cap off; the size is checked first so an oversized document is
  // never decoded or scanned.
  if (limits.maxBytes >= 0 && bytes.size() > limits.maxBytes) {
    return failed(ParseProblem::tooLarge,
                  QStringLiteral("The document is larger than %1 bytes.").arg(limits.maxBytes));
  }
  if (!isValidUtf8(bytes)) return failed(ParseProblem::invalidUtf8, QStringLiteral("The document is not valid UTF-8 text."));
  // The scan only counts brackets, so a malformed document can pass it and is then refused by the
  // parser as malformed.
  if (!nestingWithin(bytes, limits.maxDepth)) {
    return failed(ParseProblem::tooDeep,
                  QStringLiteral("The document is nested more than %1 levels deep.").arg(limits.maxDepth));
  }
  ParseOutcome outcome;
  try {
    // Only nlohmann's own exceptions are caught; each becomes `malformed` with the parser's
    // message as the detail.
    outcome.value = nlohmann::ordered_json::parse(bytes.begin(), bytes.end());
  } catch (const nlohmann::ordered_json::exception& error) {
    return failed(ParseProblem::malformed, QString::fromUtf8(error.what()));
  }
  return outcome;
}

ParseOutcome parseObject(QByteArrayView bytes, ParseLimits limits) {
  ParseOutcome outcome = parseDocument(bytes, limits);
  // A failed parse keeps its own problem; only a parsed value that is not an object becomes
  // notObject.
  if (outcome.ok() && !outcome.value.is_object()) {
    return failed(ParseProblem::notObject, QStringLiteral("The document is not a JSON object."));
  }
  return outcome;
}

std::optional<nlohmann::ordered_json> objectOrNothing(QByteArrayView bytes, ParseLimits limits) {
  ParseOutcome outcome = parseObject(bytes, limits);
  if (!outcome.ok()) return std::nullopt;
  // The value is moved out of the local outcome rather than copied.
  return std::move(outcome.value);
}

}  // namespace tessora::json
