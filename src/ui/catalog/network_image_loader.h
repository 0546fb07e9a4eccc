#pragma once

// Pictures from the network (game icons, screenshots, creator avatars, category icons). Only http
// and https addresses are fetched, through the launcher's HTTP transport; the body is bounded in
// bytes while it arrives, the picture in pixels before it is decoded, and decoding runs on a worker
// thread at the width the box needs. Decoded pictures are kept in a memory cache bounded in bytes;
// a picture that cannot be had is remembered as failed, so its box shows the fallback at once, and is
// tried again when it is asked for after a back-off (10 seconds, doubling with each failure up to
// 10 minutes): a network blip at start-up does not leave a fallback for the whole session.
//
// Widgets ask `request()` while painting: a cached picture comes back at once; otherwise the load
// starts (once per address and width, however often it is asked for) and `finished()` tells when
// to paint again.

#include "services/clock.h"
#include "services/http_transport.h"

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoroTask>

namespace tessora::ui {

struct NetworkImageLimits {
  qint64 maxBytes = 8 * 1024 * 1024;       // a longer body is cut off and the picture fails
  qint64 maxPixels = 6000LL * 6000LL;      // width x height as the file declares it
  qint64 cacheBytes = 96LL * 1024 * 1024;  // decoded pictures kept in memory
  qint64 fileCacheBytes = 16LL * 1024 * 1024;  // fetched files kept to decode again at another width
  http::TimeLimits timeLimits = http::TimeLimits::uniform(std::chrono::seconds(20));
  // When a failed picture may be tried again; the process clock when none.
  Clock* clock = nullptr;
};

class NetworkImageLoader : public QObject {
  Q_OBJECT

 public:
  // The widest decode a box asks for.
  static constexpr int kMaxDecodeWidth = 4096;
  // How long a failed picture stays failed: the first back-off, doubled with each further failure.
  static constexpr std::chrono::seconds kFirstRetryAfter{10};
  static constexpr std::chrono::seconds kLongestRetryAfter{600};

  enum class State { loading, ready, failed };
  struct Result {
    State state = State::failed;
    QImage image;  // set when ready
  };

  explicit NetworkImageLoader(NetworkImageLimits limits = {}, QObject* parent = nullptr);
  ~NetworkImageLoader() override;

  // The loader the screens share (one for the user-interface thread, made on first use).
  static NetworkImageLoader& shared();

  // Only absolute http and https addresses with a host are fetched.
  static bool isLoadableAddress(const QString& address);
  // The decode width of a box: its width times the pixel ratio, rounded up, between 1 and 4096;
  // 0 (decode at the picture's own width) for a box without a width bound (0 or less, infinite).
  static int decodeWidthFor(qreal boxWidth, qreal devicePixelRatio);

  // The picture of `address` decoded at most `decodeWidth` wide (0: its own width): from the cache,
  // else `loading` while it is fetched and decoded; `failed` for an address that cannot be loaded
  // or a picture that failed before and whose back-off has not passed.
  Result request(const QString& address, int decodeWidth);

  // The same, awaited: a null image when the picture cannot be had.
  QCoro::Task<QImage> load(QString address, int decodeWidth);

  const NetworkImageLimits& limits() const { return limits_; }
  // Pictures being fetched or decoded now.
  int pendingLoads() const { return int(pending_.size()); }

  // Decodes `bytes` at most `decodeWidth` wide (0: full width); a null image when it is not a
  // picture or declares more than `maxPixels` pixels. Safe on any thread.
  static QImage decode(const QByteArray& bytes, int decodeWidth, qint64 maxPixels);

 signals:
  // A load of this address ended, with a picture or without one.
  void finished(const QString& address);

 private:
  static int widthBucket(int decodeWidth);
  static QString keyOf(const QString& address, int bucket);
  QCoro::Task<void> run(QString address, int bucket);
  QCoro::Task<QByteArray> fetch(QString address);
  void markFailed(const QString& address);
  // Failed, and not to be tried again yet.
  bool isFailedNow(const QString& address) const;
  Clock& clock() const { return limits_.clock ? *limits_.clock : Clock::system(); }

  struct Failure {
    int count = 0;
    Clock::TimePoint retryAt;
  };

  NetworkImageLimits limits_;
  QCache<QString, QImage> images_;
  QCache<QString, QByteArray> files_;
  QHash<QString, Failure> failed_;
  QSet<QString> pending_;  // keys being loaded
};

}  // namespace tessora::ui
