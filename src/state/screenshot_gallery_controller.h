#pragma once

// The gallery of the player's screenshots: what the data source listed, grouped by game, whether a
// listing runs and why the last one failed. It belongs to the machine, not to a user, and lives as
// long as the account. A refresh that starts while another runs makes the older one's result
// irrelevant: only the newest listing changes the state and ends the loading. A failed listing
// keeps the screenshots shown before.
//
// Views follow `screenshotsChanged` (the list and the groups), `loadingChanged` and `errorChanged`.

#include "models/game_screenshot.h"
#include "services/desktop/screenshot_gallery_service.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tessora {

class ScreenshotGalleryController : public QObject {
  Q_OBJECT

 public:
  explicit ScreenshotGalleryController(std::shared_ptr<ScreenshotGalleryDataSource> source, QObject* parent = nullptr);
  ~ScreenshotGalleryController() override;

  const QList<GameScreenshot>& screenshots() const { return screenshots_; }
  const QList<ScreenshotGameGroup>& groups() const { return groups_; }
  const std::optional<QString>& error() const { return error_; }
  bool isLoading() const { return isLoading_; }
  bool hasScreenshots() const { return !screenshots_.isEmpty(); }
  bool isDisposed() const { return disposed_; }
  quint64 loadGeneration() const { return loadGeneration_; }

  // Lists the folder again. Never throws: a failure becomes `error`.
  QCoro::Task<void> refresh();
  // The same, for callers that do not wait for it.
  void refreshInBackground();

  // A game's screenshots (by id, or by title for screenshots without id), newest first.
  QList<GameScreenshot> screenshotsForGame(const std::optional<QString>& gameId,
                                           const std::optional<QString>& gameTitle) const;
  std::optional<ScreenshotGameGroup> groupForGame(const std::optional<QString>& gameId,
                                                  const std::optional<QString>& gameTitle) const;

  // No more changes: a running listing is dropped and nothing is signalled any more.
  void dispose();

 signals:
  void screenshotsChanged();
  void loadingChanged();
  void errorChanged();

 private:
  void setLoading(bool loading);
  void setError(std::optional<QString> error);

  const std::shared_ptr<ScreenshotGalleryDataSource> source_;
  QList<GameScreenshot> screenshots_;
  QList<ScreenshotGameGroup> groups_;
  std::optional<QString> error_;
  bool isLoading_ = false;
  bool disposed_ = false;
  quint64 loadGeneration_ = 0;
};

}  // namespace tessora
