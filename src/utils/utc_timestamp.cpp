/*
 * Formats a system-clock time as a UTC ISO-8601 stamp with six fractional digits. QDateTime prints
 * the whole seconds, and the microsecond fraction is appended by hand.
 */
#include "utils/utc_timestamp.h"

#include <QDateTime>
#include <QTimeZone>

namespace tessora {

QString isoUtcTimestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto micros = duration_cast<microseconds>(time.time_since_epoch()).count();
  // Floor division, so that times before 1970 keep a fraction in 0..999999.
  qint64 seconds = micros / 1'000'000;
  qint64 fraction = micros % 1'000'000;
  // Example: one microsecond before the epoch gives seconds 0 and fraction -1. The correction
  // turns this into -1 and 999999, which prints as 1969-12-31T23:59:59.999999Z.
  if (fraction < 0) {
    fraction += 1'000'000;
    seconds -= 1;
  }
  const QDateTime whole = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
  return whole.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('.') +
         QStringLiteral("%1").arg(fraction, 6, 10, QLatin1Char('0')) + QLatin1Char('Z');
}

}  // namespace tessora
