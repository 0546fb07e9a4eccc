#pragma once

// A game's page: the hero block with Play and the favourite button, statistics, description, the
// game's screenshots, the version and developer block and the running servers. The details are
// asked for once per shown game; until they arrive, or when they fail, the catalogue's record is
// shown. A rightward swipe or horizontal scroll closes the page.

#include "models/catalog_records.h"
#include "models/game_screenshot.h"
#include "ui/catalog/network_image_loader.h"
#include "ui/catalog/play_dialogs.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace tessora {
class CatalogController;
class ScreenshotGalleryController;
class LaunchController;
class SettingsController;
}

namespace tessora::ui {

class BusyIndicator;
class GameScreenshotPreview;
class ScreenshotImageLoader;
class ShortMessage;

struct GamePageActions {
  std::function<void()> back;
  UrlOpener openUrl;                     // none: the system's browser
  NetworkImageLoader* loader = nullptr;  // none: the shared loader
  // The player's own screenshots (none: the page shows none) and what opens the gallery on this
  // game's screenshots.
  ScreenshotGalleryController* screenshots = nullptr;
  std::function<void(const LauncherGame&)> openScreenshots;
  ScreenshotImageLoader* screenshotLoader = nullptr;  // none: the shared one
};

class GameDetailPage : public QWidget {
  Q_OBJECT

 public:
  // A drag that ends faster than this to the right closes the page (pixels per second).
  static constexpr qreal kCloseSwipeSpeed = 650;
  // A horizontal scroll to the right of more than this closes it.
  static constexpr int kCloseScrollDelta = 90;

  GameDetailPage(CatalogController& catalog, LaunchController& launch, SettingsController& settings, LauncherGame game,
                 GamePageActions actions, QWidget* parent = nullptr);
  ~GameDetailPage() override;

  // Shows another game; its details are asked for when its id differs from the shown one.
  void setGame(LauncherGame game);
  // What the page shows: the details when they arrived, else the record it was given, with the
  // catalogue's current favourites count.
  LauncherGame shownGame() const;

  void setWideLayout(std::optional<bool> wide);
  bool isWideLayout() const { return wide_; }
  // The block of the player's own screenshots of this game; none when it is not shown.
  GameScreenshotPreview* localScreenshots() const;

  // Play: the version picker for those who may choose, the launch, and the world-type question
  // when the server asks for one. Nothing while any launch runs.
  QCoro::Task<void> playGame();
  void showShortMessage(const QString& text);
  ShortMessage* shortMessage() const { return message_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  struct Shape {
    bool wide = true;
    bool statsInOneRow = true;
    bool versionBesideDeveloper = true;
    bool largeNarrowIcon = true;
    bool operator==(const Shape&) const = default;
  };

  void catalogChanged();
  void requestDetails();
  QCoro::Task<void> loadDetails(LauncherGame game, quint64 request);
  void rebuildIfNeeded();
  void rebuild();
  void updateButtons();
  Shape currentShape() const;
  void openCreatorPage(const QUrl& address);
  void goBack();

  QWidget* makeHero(QWidget* parent, const LauncherGame& game);
  QWidget* makeStatistics(QWidget* parent, const LauncherGame& game);
  QWidget* makeDescription(QWidget* parent, const LauncherGame& game);
  QWidget* makeScreenshots(QWidget* parent, const LauncherGame& game);
  QList<GameScreenshot> localScreenshotsOf(const LauncherGame& game) const;
  QWidget* makeVersionAndDeveloper(QWidget* parent, const LauncherGame& game);
  QWidget* makeServers(QWidget* parent, const LauncherGame& game);

  CatalogController& catalog_;
  LaunchController& launch_;
  SettingsController& settings_;
  GamePageActions actions_;
  NetworkImageLoader* loader_;
  std::optional<bool> forcedWide_;
  bool wide_ = true;
  LauncherGame game_;
  std::optional<LauncherGame> details_;
  quint64 detailRequest_ = 0;

  // What the blocks were built from.
  std::optional<LauncherGame> builtGame_;
  QString builtLanguage_;
  std::optional<Shape> builtShape_;
  bool builtCanEdit_ = false;
  QList<GameScreenshot> builtLocalScreenshots_;

  QScrollArea* scroll_;
  QPointer<QWidget> content_;
  QPointer<QPushButton> play_;
  QPointer<BusyIndicator> playBusy_;
  QPointer<QPushButton> favorite_;
  QPointer<QPushButton> controls_;
  QPointer<QPushButton> edit_;
  QPointer<QPushButton> backLink_;
  QPointer<GameScreenshotPreview> localScreenshots_;
  ShortMessage* message_;

  // The drag being followed for the closing swipe.
  bool dragging_ = false;
  QPointF lastDragPoint_;
  quint64 lastDragTime_ = 0;
  qreal dragSpeed_ = 0;
};

}  // namespace tessora::ui
