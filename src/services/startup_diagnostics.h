#pragma once

// The startup log: a tiny append-only text log ("launcher-startup.log") used during start-up and for
// errors nothing else caught. Process-wide; works before anything else is ready; never throws.

#include <QString>
#include <QStringList>

#include <exception>

namespace tessora {

class StartupDiagnostics {
 public:
  // Opens the log in logDirectory() and writes the process header (start line, process id, operating
  // system, argument summary). A second call while a log is open does nothing; when the folder or the
  // file cannot be made, logging stays off and every record() does nothing.
  static void initialize(const QStringList& arguments) noexcept;

  // Appends "[<UTC ISO-8601 with microseconds>] <message>\n" and flushes; does nothing when no log is
  // open. Safe from any thread.
  static void record(const QString& message) noexcept;

  // record(context + ": " + error text + "\n" + stack). Addresses in the error text lose their query
  // and tokens or passwords in it are blanked out (see utils/secret_redaction.h).
  static void recordError(const QString& context, const QString& errorText, const QString& stack = {}) noexcept;
  // The text of a std::exception is its what(); anything else is "unknown error".
  static void recordError(const QString& context, std::exception_ptr error, const QString& stack = {}) noexcept;

  // Once per process (later calls do nothing): Qt warnings, critical and fatal messages are recorded as
  // "Toolkit framework error" and handed on to the message handler that was installed before;
  // std::terminate records the escaping exception as "Unhandled platform error" and then runs the
  // previous terminate handler, so the usual report and abort still happen.
  static void installToolkitHandlers() noexcept;

  // Called once the first frame has been drawn (main/first_frame.h arranges that): records "First
  // Toolkit frame rendered" and, when "--bootstrap-ready-file=" has a non-blank value, writes the
  // readiness file there (see services/launch_arguments.h) and records "Bootstrap readiness signal
  // written", or the failure as "Unable to write bootstrap readiness signal".
  static void recordFirstFrame(const QStringList& arguments) noexcept;

  // The argument summary: "(none)", or each argument's name only ("--x=v" -> "--x", links -> "(link)").
  static QString argumentSummary(const QStringList& arguments);

  // The folder of the log: HOME, or USERPROFILE when HOME is not set at all, trimmed, then
  // "Tessora/logs". With no usable home the base is the user's private folder in the temporary
  // directory (utils/safe_directory.h); empty when even that is unavailable (logging stays off).
  static QString logDirectory();

  // The path of the open log file, empty when logging is off.
  static QString logFilePath();

  // For tests: closes the log and takes the handlers out again, so initialize() and
  // installToolkitHandlers() run again.
  static void resetForTesting() noexcept;
};

}  // namespace tessora
