#pragma once

// Explains a failed game start: reads the end of the launch log, adds the output the launcher captured,
// names the likely cause by fixed phrase lists and exit codes, and appends its verdict to the log.

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tessora {

class AppStrings;
class Clock;

enum class GameClientFailureKind {
  graphicsUnavailable,
  graphicsDriver,
  outOfMemory,
  missingRuntimeDependency,
  javaRuntime,
  corruptClientFiles,
  network,
  accessDenied,
  nativeCrash,
  unknown,
};

// The kind's name as written to logs ("outOfMemory").
QString gameClientFailureKindName(GameClientFailureKind kind);

struct GameClientFailureDiagnosis {
  GameClientFailureKind kind = GameClientFailureKind::unknown;
  std::optional<int> exitCode;
  QString logPath;
  std::optional<QString> statusCode;  // "0xC0000005"; only when classified as a Windows failure
  std::optional<QString> evidence;    // the phrase that decided the kind

  bool operator==(const GameClientFailureDiagnosis&) const = default;
};

// The kind's likely cause and what the player can do, in the strings' language.
QString gameFailureReason(const AppStrings& strings, GameClientFailureKind kind);
QString gameFailureAction(const AppStrings& strings, GameClientFailureKind kind);

// The report shown to the player: cause, what to do, and the exit code (with its status form when
// there is one) and the log path.
QString gameFailureReport(const AppStrings& strings, const GameClientFailureDiagnosis& diagnosis);

class GameClientFailureDiagnostics {
 public:
  static constexpr qint64 kLogTailBytes = 262144;

  explicit GameClientFailureDiagnostics(Clock* clock = nullptr);

  // Never fails: an unreadable log counts as empty, a log that cannot be appended to is left alone.
  QCoro::Task<GameClientFailureDiagnosis> diagnose(QString capturedOutput, std::optional<int> exitCode,
                                                   QString logPath) const;

  static GameClientFailureDiagnosis classify(std::optional<int> exitCode, bool windows, const QString& logPath,
                                             const QString& text);

  static QString windowsStatusCode(int exitCode);

  // The last kLogTailBytes bytes of the file, decoded as UTF-8; empty when there is no such file.
  static QString readLogTail(const QString& logPath);

  // The verdict block appended to the launch log.
  static QStringList diagnosisBlock(const GameClientFailureDiagnosis& diagnosis);

 private:
  Clock* _clock;
};

}  // namespace tessora
