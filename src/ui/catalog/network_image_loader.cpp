/*
 * Fetches, decodes and caches network pictures for painted boxes. `request()` answers at once from
 * the decoded-picture cache, or starts one coroutine run per address and width bucket. Each run
 * takes the body from the kept-file cache or streams it through `fetch()` within the byte limit,
 * then decodes it on a separate two-thread pool. The run stores the picture or records the
 * failure, and then emits `finished`. `load()` awaits that signal and asks again. `pending_`,
 * `failed_` and both caches are shared by these steps, which the signal and the coroutine
 * resumptions drive in turn.
 */
#include "ui/catalog/network_image_loader.h"

#include "ui/catalog/avif_picture.h"
#include "utils/detached_task.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroSignal>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

namespace tessora::ui {

namespace {

// Widths are rounded up to steps of this size, so a box that grows by a few pixels keeps its picture.
constexpr int kWidthStep = 64;
// Addresses remembered as failed before the list starts afresh.
constexpr int kMaxFailedAddresses = 4096;

class PictureRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decoding has its own small pool: pictures never wait behind the file checks of the downloads.
QThreadPool& decodePool() {
  // Made once and never deleted, so the pool and its threads outlive every loader; idle threads
  // end after 10000 ms.
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool();
    p->setMaxThreadCount(2);
    p->setExpiryTimeout(10000);
    return p;
  }();
  return *pool;
}

}  // namespace

NetworkImageLoader::NetworkImageLoader(NetworkImageLimits limits, QObject* parent)
    : QObject(parent), limits_(limits) {
  // Both caches get a budget of at least 1, however small or negative the limits are; insertions
  // below also cost at least 1, so an empty body or image still counts against the budget.
  images_.setMaxCost(qMax<qint64>(1, limits_.cacheBytes));
  files_.setMaxCost(qMax<qint64>(1, limits_.fileCacheBytes));
}

NetworkImageLoader::~NetworkImageLoader() = default;

NetworkImageLoader& NetworkImageLoader::shared() {
  static QPointer<NetworkImageLoader> loader;
  if (!loader) loader = new NetworkImageLoader();  // lives until the process ends
  return *loader;
}

bool NetworkImageLoader::isLoadableAddress(const QString& address) {
  // Parsed in strict mode after trimming; a relative address or one without a host is refused
  // before the scheme is checked, and the scheme is compared in lower case.
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

int NetworkImageLoader::decodeWidthFor(qreal boxWidth, qreal devicePixelRatio) {
  // Zero, negative, NaN (the `!(x > 0)` form catches it) and infinite widths all mean "own width".
  // For example, a 100-wide box at ratio 1.5 gives ceil(150) = 150.
  if (!(boxWidth > 0) || std::isinf(boxWidth)) return 0;
  const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
  const qreal wanted = std::ceil(boxWidth * ratio);
  if (wanted >= kMaxDecodeWidth) return kMaxDecodeWidth;
  return qMax(1, int(wanted));
}

int NetworkImageLoader::widthBucket(int decodeWidth) {
  if (decodeWidth <= 0) return 0;
  // Rounds up to a multiple of 64 and caps at 4096: 130 becomes 192, 192 stays 192, and 4100
  // becomes 4096.
  const int rounded = ((decodeWidth + kWidthStep - 1) / kWidthStep) * kWidthStep;
  return qMin(rounded, int(kMaxDecodeWidth));
}

QString NetworkImageLoader::keyOf(const QString& address, int bucket) {
  // The key is the address, then '#', then the bucket, so one address at buckets 192 and 256 gives
  // two separate cache entries and two separate pending loads.
  return address + QLatin1Char('#') + QString::number(bucket);
}

NetworkImageLoader::Result NetworkImageLoader::request(const QString& address, int decodeWidth) {
  const QString trimmed = address.trimmed();
  // The failed check comes before the cache lookup, so a picture still inside its back-off is
  // answered as failed without starting a fetch.
  if (!isLoadableAddress(trimmed) || isFailedNow(trimmed)) return {State::failed, {}};
  const int bucket = widthBucket(decodeWidth);
  const QString key = keyOf(trimmed, bucket);
  if (const QImage* cached = images_.object(key)) return {State::ready, *cached};
  // `pending_` holds the key until the run ends, so repeated paints of the same box start only one
  // load.
  if (!pending_.contains(key)) {
    pending_.insert(key);
    startDetached(run(trimmed, bucket), QStringLiteral("network picture"));
    // A kept file whose decoding is done before the run awaits it ends the run here, `finished`
    // included: answer with its outcome, or a caller waiting for `finished` would wait forever.
    if (const QImage* cached = images_.object(key)) return {State::ready, *cached};
    if (isFailedNow(trimmed)) return {State::failed, {}};
  }
  return {State::loading, {}};
}

QCoro::Task<QImage> NetworkImageLoader::load(QString address, int decodeWidth) {
  QPointer<NetworkImageLoader> self(this);
  const QString trimmed = address.trimmed();
  Result result = request(trimmed, decodeWidth);
  // Loops because `finished` carries only the address: a load of the same address at another width
  // also wakes this wait, and the new request may still be loading.
  while (result.state == State::loading) {
    // Wait for a load of this address to end, then ask again (it may have been another width).
    QString done;
    do {
      done = co_await qCoro(this, &NetworkImageLoader::finished);
      // The loader may be destroyed while this coroutine waits; a null image is returned then.
      if (!self) co_return QImage();
    } while (done != trimmed);
    result = request(trimmed, decodeWidth);
  }
  co_return result.image;
}

QCoro::Task<void> NetworkImageLoader::run(QString address, int bucket) {
  QPointer<NetworkImageLoader> self(this);
  const QString key = keyOf(address, bucket);
  const qint64 maxPixels = limits_.maxPixels;
  QImage image;
  try {
    QByteArray bytes;
    // A kept body is decoded again at the new width without a second download.
    if (const QByteArray* kept = files_.object(address)) {
      bytes = *kept;
    } else {
      bytes = co_await fetch(address);
      if (!self) co_return;
      files_.insert(address, new QByteArray(bytes), qMax<qsizetype>(1, bytes.size()));
    }
    // The lambda captures the bytes, the bucket and the pixel limit by value, so the worker never
    // touches loader state.
    QFuture<QImage> decoded = QtConcurrent::run(&decodePool(), [bytes, bucket, maxPixels] {
      return decode(bytes, bucket, maxPixels);
    });
    image = co_await decoded;
  } catch (...) {
    image = QImage();
  }
  if (!self) co_return;
  // The key is removed before `finished` is emitted, so a listener that asks again gets the cached
  // picture or the failure instead of `loading`.
  pending_.remove(key);
  if (image.isNull()) {
    markFailed(address);
  } else {
    // A success clears the failure record, so the next failure starts again from the first
    // back-off.
    failed_.remove(address);
    images_.insert(key, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes()));
  }
  emit finished(address);
}

QCoro::Task<QByteArray> NetworkImageLoader::fetch(QString address) {
  const qint64 maxBytes = limits_.maxBytes;
  http::Request request;
  request.url = QUrl(address);
  request.acceptJson = false;
  request.limits = limits_.timeLimits;
  // The body is shared so that the chunk handler, which is moved into the transport, and this
  // coroutine append to and read the same buffer.
  auto body = std::make_shared<QByteArray>();
  http::StreamHandlers handlers;
  // A declared length over the limit is refused only on a 2xx status; a missing or smaller length
  // is still bounded chunk by chunk below.
  handlers.onHead = [maxBytes](int status, qint64 contentLength) {
    if (status >= 200 && status <= 299 && contentLength > maxBytes) throw PictureRefused("picture too large");
  };
  handlers.onChunk = [body, maxBytes](const QByteArray& chunk) {
    if (body->size() + chunk.size() > maxBytes) throw PictureRefused("picture too large");
    body->append(chunk);
  };
  http::Transport transport;
  const http::Response response = co_await transport.sendStreamed(std::move(request), std::move(handlers));
  if (!response.ok()) throw PictureRefused("picture not served");
  co_return *body;
}

void NetworkImageLoader::markFailed(const QString& address) {
  // At the limit the whole record is dropped rather than one entry; a known address just updates
  // its own entry.
  if (failed_.size() >= kMaxFailedAddresses && !failed_.contains(address)) failed_.clear();
  Failure& failure = failed_[address];
  failure.count = qMin(failure.count + 1, 16);
  // The back-off is 10 s times 2^(count-1), capped at 600 s: 10, 20, 40, 80, 160, 320, then 600
  // from the seventh failure on. Capping the count at 16 keeps the shift small.
  const auto backOff = std::min<std::chrono::seconds>(kFirstRetryAfter * (1 << (failure.count - 1)), kLongestRetryAfter);
  failure.retryAt = clock().now() + backOff;
  // The kept body is dropped, so a retry downloads the file again.
  files_.remove(address);
}

bool NetworkImageLoader::isFailedNow(const QString& address) const {
  const auto found = failed_.constFind(address);
  return found != failed_.cend() && clock().now() < found->retryAt;
}

QImage NetworkImageLoader::decode(const QByteArray& bytes, int decodeWidth, qint64 maxPixels) {
  if (bytes.isEmpty()) return {};
  // AVIF is recognised from the bytes and takes its own decoder; everything else goes through
  // `QImageReader` below.
  if (looksLikeAvif(bytes)) return decodeAvif(bytes, decodeWidth, maxPixels);
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  // Only the raster formats the services serve, told from the content: a vector picture (SVG) or
  // any other format an installed plugin happens to read is never decoded.
  static const QList<QByteArray> kRasterFormats{"png", "jpeg", "jpg", "gif", "webp"};
  const QByteArray format = QImageReader::imageFormat(&buffer).toLower();
  if (!kRasterFormats.contains(format)) return {};
  QImageReader reader(&buffer, format);
  // Auto-detection is turned off so that the reader uses only the format sniffed and checked
  // above.
  reader.setAutoDetectImageFormat(false);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return {};
  // The declared size is checked in 64-bit before any pixels are decoded.
  if (qint64(size.width()) * qint64(size.height()) > maxPixels) return {};
  if (decodeWidth > 0 && size.width() > decodeWidth) {
    // The aspect ratio is kept: a 1000×500 picture at width 256 gives 256×128. A narrower picture
    // is never scaled up.
    const int height = qMax(1, int(std::lround(double(size.height()) * decodeWidth / size.width())));
    reader.setScaledSize(QSize(decodeWidth, height));
  }
  QImage image = reader.read();
  if (image.isNull()) return {};
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace tessora::ui
