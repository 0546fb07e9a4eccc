/*
 * ensureApplication makes one QCoreApplication for the process and first installs a handler that
 * drops Qt's messages. fail reports a broken promise and aborts. spin runs an event loop until a
 * task's flag is set or the limit passes, then frees deferred deletes. argumentsOf turns
 * NUL-separated bytes into strings.
 */
#include "support/fuzz_environment.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace tessora::fuzz {

namespace {
void dropMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  // Fatal messages still print and abort; all other types are dropped.
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "Qt fatal message: %s\n", qPrintable(message));
    std::abort();
  }
}
}  // namespace

void ensureApplication() {
  if (QCoreApplication::instance()) return;
  qInstallMessageHandler(dropMessage);
  // These are static because QCoreApplication keeps using argc and argv for as long as it exists.
  static int argc = 1;
  static char name[] = "tessora-fuzz";
  static char* argv[] = {name, nullptr};
  // Lives until the process ends, as the application of a program does.
  static QCoreApplication* application = new QCoreApplication(argc, argv);
  Q_UNUSED(application);
}

QStringList argumentsOf(QByteArrayView bytes) {
  QStringList arguments;
  // "a\0\0b" gives "a", "" and "b"; an empty input gives one empty string.
  for (const QByteArray& piece : bytes.toByteArray().split('\0')) arguments << QString::fromUtf8(piece);
  return arguments;
}

void fail(const char* what) {
  std::fprintf(stderr, "fuzz target: %s\n", what);
  // Flushed first because abort does not flush stdio.
  std::fflush(stderr);
  std::abort();
}

namespace detail {
void spin(const bool& done, std::chrono::milliseconds limit) {
  // A task that has already ended skips the loop but still gets the deferred deletes.
  if (!done) {
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(limit);
    QTimer poll;  // the task's end is seen at the next turn of the loop
    // A 0-ms timer checks the flag on each turn of the loop; the deadline only quits the loop, and
    // the caller sees that done is still false.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (done) loop.quit();
    });
    poll.start(0);
    loop.exec();
  }
  // This frees objects queued by deleteLater during the task, so they do not pile up from one
  // input to the next.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
}  // namespace detail

}  // namespace tessora::fuzz
