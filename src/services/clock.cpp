#include "services/clock.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QFuture>
#include <QPromise>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace tessora {

namespace {

class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::system_clock::now(); }

  void callAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) override {
    if (context) {
      QTimer::singleShot(delay, context, std::move(action));
    } else {
      QTimer::singleShot(delay, std::move(action));
    }
  }
};

}  // namespace

Clock& Clock::system() {
  static SystemClock clock;
  return clock;
}

QCoro::Task<void> Clock::sleep(std::chrono::milliseconds delay) {
  auto alarm = std::make_shared<QPromise<void>>();
  alarm->start();
  QFuture<void> rung = alarm->future();
  callAfter(delay, nullptr, [alarm] { alarm->finish(); });
  co_await rung;
}

qint64 microsecondsSinceEpoch(Clock::TimePoint time) {
  return std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
}

QString isoUtcTimestamp(Clock::TimePoint time) {
  const qint64 micros = microsecondsSinceEpoch(time);
  qint64 seconds = micros / 1000000;
  qint64 fraction = micros % 1000000;
  if (fraction < 0) {
    fraction += 1000000;
    seconds -= 1;
  }
  const QDateTime utc = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
  return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'.' +
         QStringLiteral("%1").arg(fraction, 6, 10, QLatin1Char('0')) + u'Z';
}

}  // namespace tessora
