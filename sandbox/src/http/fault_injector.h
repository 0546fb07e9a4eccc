#pragma once

// Faults injected on request paths, for tests and for trying the launcher's error handling:
// a status answer, a stall before the answer, a dropped connection, a body cut short, a corrupted
// body, a body without a declared length and a throttled body. Rules are set through the control
// endpoint (see control_service.h) and live as long as the process.

#include "http/sandbox_http.h"

#include <QList>
#include <QString>

#include <optional>

namespace tessora::sandbox {

struct FaultRule {
  enum class Kind { status, stall, drop, truncate, corrupt, noLength, slow };

  QString path;         // full request path; a trailing "*" matches every path with that beginning
  Kind kind = Kind::status;
  int status = 503;     // status: the answer's status
  int delayMs = 0;      // stall: the wait before answering (0: never answer)
  int bytesPerSecond = 65536;  // slow: the body's pace
  int remaining = -1;   // how many more requests it applies to; -1: every request

  bool matches(const QString& fullPath) const;
  Json toJson() const;
  static std::optional<FaultRule> fromJson(const Json& object, QString* error);
  static QString kindName(Kind kind);
};

class FaultInjector {
 public:
  void add(FaultRule rule) { rules_.append(std::move(rule)); }
  void clear() { rules_.clear(); }
  Json toJson() const;
  // The first rule matching the path, counted as used (a rule whose count runs out is removed).
  std::optional<FaultRule> take(const QString& fullPath);

 private:
  QList<FaultRule> rules_;
};

}  // namespace tessora::sandbox
