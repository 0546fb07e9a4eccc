#pragma once

// The player's own screenshots of one game, as the game's page shows them: the heading "Your
// screenshots from this game" with a button that opens the gallery, and below it a strip of pictures
// 240 wide (the version label in a corner when there is one) that scrolls sideways. A picture opens
// the viewer on the strip's screenshots.

#include "l10n/app_strings.h"
#include "models/game_screenshot.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QFrame>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace tessora::ui {

class ScreenshotImageLoader;
class ScreenshotViewerDialog;

// The painted strip of pictures.
class ScreenshotStripView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTileWidth = 240;
  static constexpr int kSpacing = 10;
  static constexpr int kTileHeight = kTileWidth * 9 / 16;
  static constexpr int kMaxDecodeWidth = 960;  // times the pixel ratio

  explicit ScreenshotStripView(ScreenshotImageLoader* loader, QWidget* parent = nullptr);

  void setScreenshots(QList<GameScreenshot> screenshots);
  const QList<GameScreenshot>& screenshots() const { return screenshots_; }
  QRect tileRect(int index) const;
  int indexAt(const QPoint& point) const;

 signals:
  void activated(int index);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ScreenshotImageLoader* loader_;
  QList<GameScreenshot> screenshots_;
  int pressed_ = -1;
};

class GameScreenshotPreview : public QFrame {
  Q_OBJECT

 public:
  GameScreenshotPreview(QList<GameScreenshot> screenshots, const AppStrings& strings, std::function<void()> openGallery,
                        std::function<bool(const QUrl&)> openUrl, ScreenshotImageLoader* loader = nullptr,
                        QWidget* parent = nullptr);
  ~GameScreenshotPreview() override;

  const QList<GameScreenshot>& screenshots() const { return strip_->screenshots(); }
  ScreenshotStripView* strip() const { return strip_; }
  ScreenshotViewerDialog* viewer() const;
  void openViewer(int index);

 private:
  AppStrings strings_;
  std::function<bool(const QUrl&)> openUrl_;
  ScreenshotStripView* strip_;
  QPointer<ScreenshotViewerDialog> viewer_;
};

}  // namespace tessora::ui
