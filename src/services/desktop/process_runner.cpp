/*
 * Runs one child program in a coroutine and resumes once the program has ended, failed to start or
 * been killed at the time limit. Both output streams are appended to buffers as data arrives and
 * drained again after the wait. The finished handler and the failed-to-start handler both go
 * through end, which completes the awaited promise once. All handlers capture locals of the
 * coroutine frame, which stay alive until co_return.
 */
#include "services/desktop/process_runner.h"

#include <QCoroFuture>
#include <QFuture>
#include <QProcess>
#include <QPromise>
#include <QTimer>

#include <memory>

namespace tessora {

QCoro::Task<ProcessRunResult> runProcessToCompletion(QString program, QStringList arguments,
                                                      QString workingDirectory, std::chrono::milliseconds timeLimit) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setWorkingDirectory(workingDirectory);
  process.setStandardInputFile(QProcess::nullDevice());

  QByteArray standardOutput;
  QByteArray standardError;
  ProcessRunResult result;
  bool ended = false;
  QPromise<void> done;
  QFuture<void> whenDone = done.future();
  // Started so the future stays unfinished until end calls finish.
  done.start();
  auto end = [&] {
    if (ended) return;
    ended = true;
    done.finish();
  };
  QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] { standardOutput += process.readAllStandardOutput(); });
  QObject::connect(&process, &QProcess::readyReadStandardError, [&] { standardError += process.readAllStandardError(); });
  QObject::connect(&process, &QProcess::finished, [&](int, QProcess::ExitStatus) { end(); });
  QObject::connect(&process, &QProcess::errorOccurred, [&](QProcess::ProcessError error) {
    // Other errors do not end the wait; it ends on finished.
    if (error != QProcess::FailedToStart) return;
    result.outcome = ProcessRunResult::Outcome::failedToStart;
    result.errorText = process.errorString();
    end();
  });
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, [&] {
    result.outcome = ProcessRunResult::Outcome::timedOut;
    process.kill();  // finished follows
  });

  process.start();
  limit.start(timeLimit);
  co_await whenDone;
  limit.stop();

  if (result.outcome == ProcessRunResult::Outcome::failedToStart) co_return result;
  standardOutput += process.readAllStandardOutput();
  standardError += process.readAllStandardError();
  result.standardOutput = QString::fromLocal8Bit(standardOutput);
  result.standardError = QString::fromLocal8Bit(standardError);
  // A crash, including the kill at the time limit, gives -1.
  result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  co_return result;
}

}  // namespace tessora
