#pragma once

// The startup log: a tiny append-only text log ("launcher-startup.log") used during start-up and for
// errors nothing else caught. Process-wide; works before anything else is ready; never throws.

#include <QString>
#include <QStringList>

#include <exception>

namespace tessora {

class StartupDiagnostics {
 public:
  // Opens the log under <home>/Tessora/logs (or the temporary directory) and writes the process
  // header with the argument summary. A second call does nothing.
  static void initialize(const QStringList& arguments) noexcept;

  // Appends "[<UTC ISO-8601>] <message>\n" and flushes; does nothing when no log is open.
  static void record(const QString& message) noexcept;

  // record(context + ": " + error text + "\n" + stack).
  static void recordError(const QString& context, const QString& errorText, const QString& stack = {}) noexcept;
  static void recordError(const QString& context, std::exception_ptr error, const QString& stack = {}) noexcept;

  // Installs Qt's message handler and the terminate handler once per process (later calls do nothing).
  static void installToolkitHandlers() noexcept;

  // The argument summary: "(none)", or each argument's name only ("--x=v" -> "--x", links -> "(link)").
  static QString argumentSummary(const QStringList& arguments);

  // The folder holding the log for the current environment (HOME, else USERPROFILE, else the temp dir).
  static QString logDirectory();

  // For tests: closes the log and forgets the installed state, so initialize() runs again.
  static void resetForTesting() noexcept;
};

}  // namespace tessora
