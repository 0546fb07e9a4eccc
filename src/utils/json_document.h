#pragma once

// Reading a JSON document from bytes that came from outside (a service's answer, a file on disk)
// without trusting its shape: the bytes must be within a size cap, valid UTF-8 and nested no deeper
// than a limit before anything is built from them. The depth is checked by a scan of the bytes ahead
// of the parser, so a document of a few hundred kilobytes nested thousands of levels deep is refused
// cheaply instead of exhausting the stack in the recursive code that copies, compares or prints a
// parsed value.

#include <QByteArrayView>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace tessora::json {

// Deeper than any document the launcher reads or writes (they stay below ten levels).
inline constexpr int kMaxNestingDepth = 64;
// The launcher's own files: settings, the saved session, a notification.
inline constexpr qsizetype kMaxFileBytes = 4 * 1024 * 1024;

enum class ParseProblem {
  tooLarge,     // more bytes than the cap
  invalidUtf8,  // not valid UTF-8
  tooDeep,      // objects and lists nested deeper than the limit
  malformed,    // not JSON
  notObject,    // JSON, but not an object (only where an object is required)
};

struct ParseOutcome {
  nlohmann::ordered_json value;           // discarded unless ok()
  std::optional<ParseProblem> problem;    // none when the document was read
  QString detail;                         // why, in English (the parser's own text for `malformed`)

  bool ok() const { return !problem.has_value(); }
};

struct ParseLimits {
  qsizetype maxBytes = kMaxFileBytes;
  int maxDepth = kMaxNestingDepth;
};

// One JSON value of any kind. A leading UTF-8 byte order mark is skipped.
ParseOutcome parseDocument(QByteArrayView bytes, ParseLimits limits = {});

// One JSON object; any other value is the problem `notObject`.
ParseOutcome parseObject(QByteArrayView bytes, ParseLimits limits = {});

// The object, or nothing for any problem (for readers that treat every problem alike).
std::optional<nlohmann::ordered_json> objectOrNothing(QByteArrayView bytes, ParseLimits limits = {});

// Whether no object or list in the text is nested deeper than `maxDepth` (a top-level object is
// depth 1). Brackets inside strings do not count. Stops scanning as soon as the limit is passed.
bool nestingWithin(QByteArrayView text, int maxDepth);

}  // namespace tessora::json
