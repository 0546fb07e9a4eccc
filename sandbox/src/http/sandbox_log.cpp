/*
 * Formats a message as a line stamped with the current UTC time to milliseconds and writes it
 * straight to standard error.
 */
#include "http/sandbox_log.h"

#include <QDateTime>

#include <cstdio>

namespace tessora::sandbox {

void logLine(const QString& message) {
  // The timestamp is taken when the line is written, not when the event happened, and is always
  // UTC, whatever the machine's time zone.
  const QByteArray line = "[" + QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() +
                          "] " + message.toUtf8() + "\n";
  // The whole line goes out in one write followed by a flush, so lines from different calls are
  // not mixed, and the line shows at once even when standard error is a pipe.
  std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
  std::fflush(stderr);
}

}  // namespace tessora::sandbox
