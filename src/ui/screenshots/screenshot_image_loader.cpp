#include "ui/screenshots/screenshot_image_loader.h"

#include "services/desktop/screenshot_gallery_service.h"

#include <QFile>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cmath>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace tessora::ui {

namespace {

constexpr int kWidthStep = 32;

// Decoding gives way to the user-interface thread: on a machine with as many busy threads as cores,
// a scroll must not wait for a thumbnail. Ten steps of niceness leave a decoder about a tenth of a core
// it shares with the interface thread (five left it a quarter, enough to stretch a 10 ms layout past a
// frame), while an idle core still decodes at full speed. Linux sets a nice value per thread; elsewhere
// the pool's threads keep the default priority.
void yieldToInterfaceThread() {
#if defined(Q_OS_LINUX)
  thread_local bool lowered = false;
  if (!lowered) {
    lowered = true;
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, thread);
    if (errno == 0) setpriority(PRIO_PROCESS, thread, qMin(19, nice + 10));
  }
#endif
}

}  // namespace

ScreenshotImageLoader::ScreenshotImageLoader(ScreenshotImageLimits limits, QObject* parent)
    : QObject(parent), limits_(limits) {
  pool_.setMaxThreadCount(qMax(1, limits_.workers));
  images_.setMaxCost(qMax<qint64>(1, limits_.cacheBytes / 1024));
}

ScreenshotImageLoader::~ScreenshotImageLoader() {
  queue_.clear();
  pool_.waitForDone();
}

ScreenshotImageLoader& ScreenshotImageLoader::shared() {
  static auto* loader = new ScreenshotImageLoader();
  return *loader;
}

int ScreenshotImageLoader::decodeWidthFor(qreal boxWidth, qreal devicePixelRatio, int maxWidth) {
  const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
  if (!(boxWidth > 0) || std::isinf(boxWidth)) return int(std::lround(maxWidth * ratio));
  const int wanted = int(std::ceil(qMin<qreal>(boxWidth, maxWidth) * ratio));
  const int limit = int(std::lround(maxWidth * ratio));
  return qMin(limit, ((wanted + kWidthStep - 1) / kWidthStep) * kWidthStep);
}

QString ScreenshotImageLoader::keyOf(const GameScreenshot& screenshot, int width) {
  // A file written again under the same name is another picture.
  return screenshot.path() + u'|' + QString::number(screenshot.modifiedAt().toMSecsSinceEpoch()) + u'|' +
         QString::number(screenshot.sizeBytes()) + u'|' + QString::number(width);
}

ScreenshotImageLoader::Result ScreenshotImageLoader::request(const GameScreenshot& screenshot, int decodeWidth) {
  const QString key = keyOf(screenshot, qMax(0, decodeWidth));
  if (const QImage* image = images_.object(key)) return {State::ready, *image};
  if (failed_.contains(key)) return {State::failed, {}};
  if (running_.contains(key)) return {State::loading, {}};
  if (queued_.contains(key)) {
    // Asked for again: it is on screen now, so it goes to the front.
    for (qsizetype i = 0; i < queue_.size(); ++i) {
      if (queue_.at(i).key == key) {
        queue_.move(i, 0);
        break;
      }
    }
    return {State::loading, {}};
  }
  queue_.prepend(Job{key, screenshot.path(), qMax(0, decodeWidth)});
  queued_.insert(key);
  while (queue_.size() > qMax(1, limits_.queueLength)) queued_.remove(queue_.takeLast().key);
  pump();
  return {State::loading, {}};
}

QImage ScreenshotImageLoader::decode(const QString& path, int decodeWidth) {
  yieldToInterfaceThread();
  QFile file;
  if (!screenshot_files::openPicture(path, file)) return {};
  QImageReader reader(&file, "png");
  reader.setAutoTransform(false);
  const QSize declared = reader.size();
  if (!declared.isValid() || declared.width() > screenshot_files::kMaxSide ||
      declared.height() > screenshot_files::kMaxSide ||
      qint64(declared.width()) * declared.height() > screenshot_files::kMaxPixels) {
    return {};
  }
  if (decodeWidth > 0 && declared.width() > decodeWidth) {
    const int height = qMax(1, int(std::lround(qreal(declared.height()) * decodeWidth / declared.width())));
    reader.setScaledSize(QSize(decodeWidth, height));
  }
  QImage image = reader.read();
  if (image.isNull()) return {};
  // Drawn often: the format the screen paints fastest.
  return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

void ScreenshotImageLoader::pump() {
  while (!queue_.isEmpty() && running_.size() < qMax(1, limits_.workers)) {
    const Job job = queue_.takeFirst();
    queued_.remove(job.key);
    running_.insert(job.key, job);
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, job] {
      const QImage image = watcher->future().resultCount() > 0 ? watcher->result() : QImage();
      watcher->deleteLater();
      done(job, image);
    });
    watcher->setFuture(QtConcurrent::run(&pool_, &ScreenshotImageLoader::decode, job.path, job.width));
  }
}

void ScreenshotImageLoader::done(const Job& job, const QImage& image) {
  running_.remove(job.key);
  if (image.isNull()) {
    failed_.insert(job.key);
  } else {
    images_.insert(job.key, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes() / 1024));
  }
  emit finished(job.path);
  pump();
}

void ScreenshotImageLoader::clear() {
  images_.clear();
  failed_.clear();
  queue_.clear();
  queued_.clear();
}

}  // namespace tessora::ui
