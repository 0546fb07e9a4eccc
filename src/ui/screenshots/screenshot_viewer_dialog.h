#pragma once

// One screenshot shown large on a dark dialog, with the previous and next pictures of the list it
// was opened on. The picture is fitted to the dialog and can be zoomed (wheel) and moved (drag);
// another picture starts unzoomed. Left and right arrows page, Escape closes. The game and file
// name are at the top with buttons that open the picture in the system's image viewer and show it in
// its folder; the time and the position ("3 / 12") at the bottom.
//
// The dialog keeps its own copy of the list: a gallery refresh does not move it. A picture deleted
// while it is shown becomes a broken-picture symbol.

#include "l10n/app_strings.h"
#include "models/game_screenshot.h"

#include <QDialog>
#include <QList>
#include <QPointF>
#include <QUrl>

#include <functional>

class QLabel;
class QPushButton;

namespace tessora::ui {

class ScreenshotImageLoader;

// The picture of the viewer: fitted, zoomable and movable.
class ScreenshotPictureView : public QWidget {
  Q_OBJECT

 public:
  static constexpr qreal kMaxZoom = 6.0;

  explicit ScreenshotPictureView(ScreenshotImageLoader* loader, QWidget* parent = nullptr);

  void setScreenshot(const GameScreenshot& screenshot);
  qreal zoom() const { return zoom_; }
  QPointF offset() const { return offset_; }
  void setZoom(qreal zoom);
  // What the box shows now: true when the picture could not be read.
  bool showsBrokenPicture() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  int decodeWidth() const;

  ScreenshotImageLoader* loader_;
  std::optional<GameScreenshot> screenshot_;
  qreal zoom_ = 1.0;
  QPointF offset_;
  bool dragging_ = false;
  QPointF lastDrag_;
};

class ScreenshotViewerDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kScreenInset = 48;

  // `index` is clamped to the list; an empty list shows nothing (see showScreenshotViewer).
  ScreenshotViewerDialog(QList<GameScreenshot> screenshots, int index, const AppStrings& strings,
                         std::function<bool(const QUrl&)> openUrl, ScreenshotImageLoader* loader = nullptr,
                         QWidget* parent = nullptr);

  const QList<GameScreenshot>& screenshots() const { return screenshots_; }
  // The shown picture's place in the list; -1 for an empty list.
  int index() const { return index_; }
  ScreenshotPictureView* pictureView() const { return picture_; }

  void showPrevious();
  void showNext();
  void showIndex(int index);
  // Hands the picture to the system's image viewer, or its folder to the file manager.
  bool openInSystemViewer();
  bool showInFolder();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void showCurrent();
  void fitToWindow();

  QList<GameScreenshot> screenshots_;
  int index_ = -1;
  AppStrings strings_;
  std::function<bool(const QUrl&)> openUrl_;
  ScreenshotPictureView* picture_;
  QLabel* title_;
  QLabel* fileName_;
  QLabel* timestamp_;
  QLabel* position_;
  QLabel* problem_;
  QPushButton* previous_;
  QPushButton* next_;
  QPushButton* open_;
  QPushButton* folder_;
  QPushButton* close_;
};

// Opens the viewer on `screenshots` at `index` (clamped) over `parent`'s window; nothing for an
// empty list. The dialog deletes itself when closed.
ScreenshotViewerDialog* showScreenshotViewer(QWidget* parent, const QList<GameScreenshot>& screenshots, int index,
                                             const AppStrings& strings, std::function<bool(const QUrl&)> openUrl);

}  // namespace tessora::ui
