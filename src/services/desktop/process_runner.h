#pragma once

// Runs a program to completion without a terminal and hands back its exit code and output.

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace tessora {

struct ProcessRunResult {
  enum class Outcome { finished, timedOut, failedToStart };
  Outcome outcome = Outcome::finished;
  int exitCode = 0;       // -1 when the program crashed or was killed
  QString standardOutput;  // decoded in the local 8-bit encoding
  QString standardError;
  QString errorText;       // the system's message when the program could not be started
};

using ProcessRunner = std::function<QCoro::Task<ProcessRunResult>(
    QString program, QStringList arguments, QString workingDirectory, std::chrono::milliseconds timeLimit)>;

// The default runner: a child process with no standard input; killed when the time limit runs out.
QCoro::Task<ProcessRunResult> runProcessToCompletion(QString program, QStringList arguments,
                                                      QString workingDirectory, std::chrono::milliseconds timeLimit);

}  // namespace tessora
