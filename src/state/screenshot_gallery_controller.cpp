/*
 * Implements the gallery controller. A refresh lists screenshots through the shared data source,
 * and only the newest listing may replace the list, rebuild the per-game groups, end the loading
 * or set the error; loadGeneration_ decides which listing is newest. The per-game lookups read the
 * cached list and groups. Dispose bumps the generation, so a listing in flight is dropped, and
 * then blocks every signal.
 */
#include "state/screenshot_gallery_controller.h"

#include "utils/detached_task.h"

#include <QPointer>

#include <exception>
#include <stdexcept>

namespace tessora {

ScreenshotGalleryController::ScreenshotGalleryController(std::shared_ptr<ScreenshotGalleryDataSource> source,
                                                         QObject* parent)
    : QObject(parent), source_(std::move(source)) {
  // A null source is refused here, so the rest of the class dereferences source_ without checking
  // it.
  if (!source_) throw std::invalid_argument("The screenshot gallery needs a data source");
}

ScreenshotGalleryController::~ScreenshotGalleryController() = default;

QCoro::Task<void> ScreenshotGalleryController::refresh() {
  if (disposed_) co_return;
  QPointer<ScreenshotGalleryController> self(this);
  // The listing holds its source, so it may end after the controller.
  const std::shared_ptr<ScreenshotGalleryDataSource> source = source_;
  // Each refresh takes a new number. If refreshes 1 and 2 overlap and refresh 1 answers last, it
  // sees 1 != 2 and returns without touching any state; refresh 2 ends the loading.
  const quint64 generation = ++loadGeneration_;
  setError(std::nullopt);
  setLoading(true);

  std::optional<QList<GameScreenshot>> listed;
  std::optional<QString> failure;
  try {
    listed = co_await source->loadScreenshots();
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  } catch (...) {
    failure = QStringLiteral("Unknown error");
  }
  // self is null if the controller was destroyed while the listing ran.
  if (!self || disposed_ || generation != loadGeneration_) co_return;

  if (listed) {
    // An unchanged listing skips the regrouping and the signal.
    const bool changed = *listed != screenshots_;
    if (changed) {
      screenshots_ = std::move(*listed);
      groups_ = buildGameGroups(screenshots_);
    }
    // Loading ends before screenshotsChanged is emitted, so listeners see the finished state.
    setLoading(false);
    if (changed) emit screenshotsChanged();
  } else {
    // The earlier screenshots stay; only the error changes.
    setError(failure);
    setLoading(false);
  }
}

void ScreenshotGalleryController::refreshInBackground() {
  if (!disposed_) startDetached(refresh(), QStringLiteral("Screenshot gallery refresh"));
}

QList<GameScreenshot> ScreenshotGalleryController::screenshotsForGame(const std::optional<QString>& gameId,
                                                                      const std::optional<QString>& gameTitle) const {
  return tessora::screenshotsForGame(screenshots_, gameId, gameTitle);
}

std::optional<ScreenshotGameGroup> ScreenshotGalleryController::groupForGame(
    const std::optional<QString>& gameId, const std::optional<QString>& gameTitle) const {
  return tessora::groupForGame(groups_, gameId, gameTitle);
}

void ScreenshotGalleryController::dispose() {
  if (disposed_) return;
  disposed_ = true;
  ++loadGeneration_;
  blockSignals(true);
}

void ScreenshotGalleryController::setLoading(bool loading) {
  if (isLoading_ == loading) return;
  isLoading_ = loading;
  emit loadingChanged();
}

void ScreenshotGalleryController::setError(std::optional<QString> error) {
  if (error_ == error) return;
  error_ = std::move(error);
  emit errorChanged();
}

}  // namespace tessora
