/*
 * Diagnoses why the game client failed. diagnose waits briefly, joins the captured output with the
 * tail of the launch log, and classifies the text together with the exit code. It then appends a
 * diagnosis block to that log. classify checks the phrase tables and the exit codes in a fixed
 * priority order and keeps the first matching phrase as evidence. The name, reason, action and
 * report functions turn a diagnosis into a log name or into user-facing strings from AppStrings.
 */
#include "services/desktop/game_client_failure_diagnostics.h"

#include "l10n/app_strings.h"
#include "services/clock.h"
#include "services/desktop/launch_log.h"

#include <QFile>
#include <QStringList>

#include <initializer_list>

namespace tessora {

namespace {

using Phrases = std::initializer_list<const char*>;

// Every table holds lowercase phrases that are matched against lowercased text, so matching
// ignores case. Some phrases appear in more than one table; the table that classify checks first
// wins.
const Phrases kOutOfMemory = {
    "outofmemoryerror",
    "could not reserve enough space",
    "native memory allocation (malloc) failed",
    "insufficient memory for the java runtime environment",
    "there is insufficient memory for the java runtime environment",
    "cannot allocate memory",
    "out of memory",
};
const Phrases kMissingRuntimeDependency = {
    "unsatisfiedlinkerror",
    "vcruntime140",
    "msvcp140",
    "api-ms-win-crt",
    "the specified module could not be found",
    "a required dll was not found",
    "dll initialization failed",
};
const Phrases kJavaRuntime = {
    "unsupportedclassversionerror",
    "could not create the java virtual machine",
    "a jni error has occurred",
    "java executable not found",
    "could not start java 17",
    "failed to initialize java runtime",
};
const Phrases kCorruptClientFiles = {
    "invalid or corrupt jarfile",
    "error: unable to access jarfile",
    "zip exception",
    "zipexception",
    "invalid loc header",
    "could not find or load main class",
    "client jar not found",
    "checksum mismatch",
};
const Phrases kNetwork = {
    "unknownhostexception",
    "connectexception: connection refused",
    "connection timed out",
    "connect timed out",
    "sockettimeoutexception",
    "sslhandshakeexception",
    "no route to host",
};
const Phrases kAccessDenied = {
    "access is denied",
    "accessdeniedexception",
    "permission denied",
    "operation not permitted",
};
// These phrases also appear in kGraphicsDriver, but this table is checked first, so they always
// yield graphicsUnavailable. The driver kind comes only from the phrases that appear only in the
// driver table.
const Phrases kGraphicsUnavailable = {
    "no suitable graphics adapter",
    "no graphics device",
    "no gpu detected",
    "opengl is not supported",
    "driver does not appear to support opengl",
};
const Phrases kGraphicsDriver = {
    "failed to create display",
    "failed to create window",
    "failed to initialize renderer",
    "failed to initialise renderer",
    "failed to create opengl context",
    "could not create opengl context",
    "couldn't create opengl context",
    "no opengl context",
    "opengl is not supported",
    "driver does not appear to support opengl",
    "no suitable graphics adapter",
    "no graphics device",
    "no gpu detected",
    "wgl:",
    "glfw error",
    "glfwerror",
    "pixel format",
    "lwjgl exception",
};
const Phrases kNativeCrash = {
    "exception_access_violation",
    "problematic frame:",
    "fatal error has been detected by the java runtime environment",
    "sigsegv",
    "segmentation fault",
    "stack buffer overrun",
    "fast fail",
};

// Returns the earliest phrase in table order, not the earliest one in the text, and returns the
// phrase itself rather than the surrounding text. The search is a plain substring match, so "wgl:"
// matches anywhere in the text.
std::optional<QString> firstPhraseIn(const QString& text, const Phrases& phrases) {
  for (const char* phrase : phrases) {
    const QLatin1StringView view(phrase);
    if (text.contains(view)) {
      return QString(view);
    }
  }
  return std::nullopt;
}

}  // namespace

QString gameClientFailureKindName(GameClientFailureKind kind) {
  switch (kind) {
    case GameClientFailureKind::graphicsUnavailable: return QStringLiteral("graphicsUnavailable");
    case GameClientFailureKind::graphicsDriver: return QStringLiteral("graphicsDriver");
    case GameClientFailureKind::outOfMemory: return QStringLiteral("outOfMemory");
    case GameClientFailureKind::missingRuntimeDependency: return QStringLiteral("missingRuntimeDependency");
    case GameClientFailureKind::javaRuntime: return QStringLiteral("javaRuntime");
    case GameClientFailureKind::corruptClientFiles: return QStringLiteral("corruptClientFiles");
    case GameClientFailureKind::network: return QStringLiteral("network");
    case GameClientFailureKind::accessDenied: return QStringLiteral("accessDenied");
    case GameClientFailureKind::nativeCrash: return QStringLiteral("nativeCrash");
    case GameClientFailureKind::unknown: return QStringLiteral("unknown");
  }
  // Reached only for a value outside the listed enumerators.
  return QStringLiteral("unknown");
}

QString gameFailureReason(const AppStrings& strings, GameClientFailureKind kind) {
  switch (kind) {
    case GameClientFailureKind::graphicsUnavailable: return strings.gameFailureGraphicsUnavailableReason();
    case GameClientFailureKind::graphicsDriver: return strings.gameFailureGraphicsDriverReason();
    case GameClientFailureKind::outOfMemory: return strings.gameFailureOutOfMemoryReason();
    case GameClientFailureKind::missingRuntimeDependency: return strings.gameFailureMissingDependencyReason();
    case GameClientFailureKind::javaRuntime: return strings.gameFailureJavaReason();
    case GameClientFailureKind::corruptClientFiles: return strings.gameFailureCorruptClientReason();
    case GameClientFailureKind::network: return strings.gameFailureNetworkReason();
    case GameClientFailureKind::accessDenied: return strings.gameFailureAccessDeniedReason();
    case GameClientFailureKind::nativeCrash: return strings.gameFailureNativeCrashReason();
    case GameClientFailureKind::unknown: break;
  }
  // unknown breaks out of the switch, so it shares this fallback with out-of-range values; the
  // action function below does the same.
  return strings.gameFailureUnknownReason();
}

QString gameFailureAction(const AppStrings& strings, GameClientFailureKind kind) {
  switch (kind) {
    case GameClientFailureKind::graphicsUnavailable: return strings.gameFailureGraphicsUnavailableAction();
    case GameClientFailureKind::graphicsDriver: return strings.gameFailureGraphicsDriverAction();
    case GameClientFailureKind::outOfMemory: return strings.gameFailureOutOfMemoryAction();
    case GameClientFailureKind::missingRuntimeDependency: return strings.gameFailureMissingDependencyAction();
    case GameClientFailureKind::javaRuntime: return strings.gameFailureJavaAction();
    case GameClientFailureKind::corruptClientFiles: return strings.gameFailureCorruptClientAction();
    case GameClientFailureKind::network: return strings.gameFailureNetworkAction();
    case GameClientFailureKind::accessDenied: return strings.gameFailureAccessDeniedAction();
    case GameClientFailureKind::nativeCrash: return strings.gameFailureNativeCrashAction();
    case GameClientFailureKind::unknown: break;
  }
  return strings.gameFailureUnknownAction();
}

QString gameFailureReport(const AppStrings& strings, const GameClientFailureDiagnosis& diagnosis) {
  // The exit text is "137", or with a status code "-1073741819 (0xC0000005)"; it stays empty when
  // there is no exit code.
  QString exitCode;
  if (diagnosis.exitCode) {
    exitCode = QString::number(*diagnosis.exitCode);
    if (diagnosis.statusCode) {
      exitCode += QStringLiteral(" (") + *diagnosis.statusCode + u')';
    }
  }
  // The action is passed first and the reason last, with the exit text and log path between them.
  return strings.gameFailureDetails(gameFailureAction(strings, diagnosis.kind), exitCode, diagnosis.logPath,
                                    gameFailureReason(strings, diagnosis.kind));
}

// A null clock means the system clock.
GameClientFailureDiagnostics::GameClientFailureDiagnostics(Clock* clock) : _clock(clock ? clock : &Clock::system()) {}

QCoro::Task<GameClientFailureDiagnosis> GameClientFailureDiagnostics::diagnose(QString capturedOutput,
                                                                                std::optional<int> exitCode,
                                                                                QString logPath) const {
  // Give the game's last lines a moment to reach the disk.
  co_await _clock->sleep(std::chrono::milliseconds(150));
  // The newline keeps a phrase from matching across the join between captured output and log tail.
  // With no readable log, only the captured output is scanned.
  const QString text = capturedOutput + u'\n' + readLogTail(logPath);
  // windows is passed as false here, so diagnoses from this path never carry a status code, though
  // exit codes are still compared as status values.
  GameClientFailureDiagnosis diagnosis = classify(exitCode, false, logPath, text);
  // Appending is skipped for a blank path, which readLogTail likewise treats as having no log.
  if (!logPath.trimmed().isEmpty()) {
    LaunchLog::append(logPath, diagnosisBlock(diagnosis));
  }
  co_return diagnosis;
}

GameClientFailureDiagnosis GameClientFailureDiagnostics::classify(std::optional<int> exitCode, bool windows,
                                                                  const QString& logPath, const QString& text) {
  const QString lower = text.toLower();
  // Exit codes compared as unsigned 32-bit numbers (Windows status values).
  auto statusIs = [&](std::initializer_list<quint32> codes) {
    // has_value is checked first, so value_or(0) is only there to satisfy the type. The cast turns
    // a negative code into its unsigned form: -1073741819 becomes 0xC0000005, which counts as
    // nativeCrash.
    return exitCode.has_value() &&
           std::find(codes.begin(), codes.end(), static_cast<quint32>(exitCode.value_or(0))) != codes.end();
  };

  GameClientFailureDiagnosis diagnosis;
  diagnosis.exitCode = exitCode;
  diagnosis.logPath = logPath;
  if (windows && exitCode) {
    diagnosis.statusCode = windowsStatusCode(*exitCode);
  }
  // Writes kind and evidence into the shared diagnosis and returns a copy of it, so each branch
  // ends with one call.
  auto decide = [&](GameClientFailureKind kind, std::optional<QString> evidence) {
    diagnosis.kind = kind;
    diagnosis.evidence = std::move(evidence);
    return diagnosis;
  };

  // The order of the checks sets their priority. Memory phrases come first, so a log that contains
  // both "outofmemoryerror" and "sigsegv" is classified outOfMemory, with "outofmemoryerror" as
  // evidence.
  if (auto phrase = firstPhraseIn(lower, kOutOfMemory)) {
    return decide(GameClientFailureKind::outOfMemory, phrase);
  }
  // A match on exit codes alone leaves the evidence empty. 137 and -9 are compared as plain ints;
  // the two status values are matched only through statusIs.
  if (exitCode == 137 || exitCode == -9 || statusIs({0xC0000017u, 0xC000009Au})) {
    return decide(GameClientFailureKind::outOfMemory, std::nullopt);
  }
  if (auto phrase = firstPhraseIn(lower, kMissingRuntimeDependency)) {
    return decide(GameClientFailureKind::missingRuntimeDependency, phrase);
  }
  if (statusIs({0xC0000135u, 0xC0000142u, 0xC000007Bu})) {
    return decide(GameClientFailureKind::missingRuntimeDependency, std::nullopt);
  }
  if (auto phrase = firstPhraseIn(lower, kJavaRuntime)) {
    return decide(GameClientFailureKind::javaRuntime, phrase);
  }
  // Client-file phrases are tested after the Java phrases, so "could not find or load main class"
  // lands here only when no Java runtime phrase matched.
  if (auto phrase = firstPhraseIn(lower, kCorruptClientFiles)) {
    return decide(GameClientFailureKind::corruptClientFiles, phrase);
  }
  if (auto phrase = firstPhraseIn(lower, kNetwork)) {
    return decide(GameClientFailureKind::network, phrase);
  }
  if (auto phrase = firstPhraseIn(lower, kAccessDenied)) {
    return decide(GameClientFailureKind::accessDenied, phrase);
  }
  if (statusIs({0xC0000022u})) {
    return decide(GameClientFailureKind::accessDenied, std::nullopt);
  }
  if (auto phrase = firstPhraseIn(lower, kGraphicsUnavailable)) {
    return decide(GameClientFailureKind::graphicsUnavailable, phrase);
  }
  if (auto phrase = firstPhraseIn(lower, kGraphicsDriver)) {
    return decide(GameClientFailureKind::graphicsDriver, phrase);
  }
  // Native crash phrases are checked last among the tables, so a crash log that also contains a
  // memory, dependency, Java, file, network, access or graphics phrase takes that kind instead.
  if (auto phrase = firstPhraseIn(lower, kNativeCrash)) {
    return decide(GameClientFailureKind::nativeCrash, phrase);
  }
  if (statusIs({0xC0000005u, 0xC0000409u})) {
    return decide(GameClientFailureKind::nativeCrash, std::nullopt);
  }
  // Nothing matched, so the kind is unknown with no evidence.
  return decide(GameClientFailureKind::unknown, std::nullopt);
}

QString GameClientFailureDiagnostics::windowsStatusCode(int exitCode) {
  // The unsigned value in upper-case hexadecimal, padded to eight digits: 5 gives "0x00000005" and
  // -1073741819 gives "0xC0000005".
  return QStringLiteral("0x") +
         QString::number(static_cast<quint32>(exitCode), 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

QString GameClientFailureDiagnostics::readLogTail(const QString& logPath) {
  // A blank path, an unopenable file or a failed seek all yield an empty tail, so a missing log
  // only narrows the text that is classified.
  if (logPath.trimmed().isEmpty()) {
    return {};
  }
  QFile file(logPath);
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  const qint64 size = file.size();
  // For a larger file only the last kLogTailBytes are read; a smaller file is read whole from its
  // start.
  if (size > kLogTailBytes && !file.seek(size - kLogTailBytes)) {
    return {};
  }
  const QByteArray tail = file.read(kLogTailBytes);
  // The cut may split a multi-byte character at the start of the tail; only that first character
  // is affected.
  return QString::fromUtf8(tail);
}

QStringList GameClientFailureDiagnostics::diagnosisBlock(const GameClientFailureDiagnosis& diagnosis) {
  // The empty first entry sets the block apart from the log text before it.
  QStringList lines{QString(), QStringLiteral("--- Tessora launcher diagnosis ---"),
                    QStringLiteral("Failure kind: ") + gameClientFailureKindName(diagnosis.kind)};
  // The exit code and evidence lines appear only when known, so a block for an unknown kind with
  // no exit code holds just the heading and the kind.
  if (diagnosis.exitCode) {
    QString line = QStringLiteral("Exit code: ") + QString::number(*diagnosis.exitCode);
    if (diagnosis.statusCode) {
      line += QStringLiteral(" (") + *diagnosis.statusCode + u')';
    }
    lines << line;
  }
  if (diagnosis.evidence) {
    lines << QStringLiteral("Matched evidence: ") + *diagnosis.evidence;
  }
  return lines;
}

}  // namespace tessora
