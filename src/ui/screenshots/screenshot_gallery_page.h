#pragma once

// The screenshot gallery: the player's screenshots grouped by game, each group a heading with its
// count and a grid of cards, with a game filter above them. Opened from a game's page it starts
// filtered to that game; choosing an entry of the filter (or "All games") takes over from there. A
// card opens the viewer on its group's screenshots. A failed listing shows a red panel above what was
// listed before.

#include "l10n/app_strings.h"
#include "models/game_screenshot.h"
#include "ui/home/home_section.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tessora {
class ScreenshotGalleryController;
class SettingsController;
}

namespace tessora::ui {

class RefreshButton;
class ScreenshotGridView;
class ScreenshotImageLoader;
class ScreenshotViewerDialog;

class ScreenshotGalleryPage : public QWidget, public HomeSectionPage {
  Q_OBJECT

 public:
  static constexpr char kAllGames[] = "all-games";
  // What the header shows under the title: where the screenshots are kept.
  static constexpr char kFolderLabel[] = "~/Tessora/screenshots";

  ScreenshotGalleryPage(ScreenshotGalleryController& gallery, SettingsController& settings,
                        std::function<bool(const QUrl&)> openUrl, ScreenshotImageLoader* loader = nullptr,
                        QWidget* parent = nullptr);
  ~ScreenshotGalleryPage() override;

  // The game the page starts filtered to (both may be absent: no filter). A change clears the
  // player's own choice of filter.
  void setInitialGame(const std::optional<QString>& gameId, const std::optional<QString>& gameTitle);

  // The key of the group the page is filtered to; none: all groups.
  std::optional<QString> chosenGroupKey() const;
  // Keys of the groups shown, in order.
  QStringList shownGroupKeys() const;
  ScreenshotGridView* grid(const QString& groupKey) const;
  QComboBox* filter() const { return filter_; }
  RefreshButton* refreshButton() const { return refresh_; }
  bool showsError() const;
  ScreenshotViewerDialog* viewer() const;

  // Opens the viewer on a shown group's screenshots at `index`.
  void openViewer(const QString& groupKey, int index);

  void setWideLayout(bool wide) override;

 private:
  void rebuild();
  void fillFilter(const QList<ScreenshotGameGroup>& groups, const std::optional<QString>& chosen);
  void filterChosen(int row);
  void loadingChanged();

  ScreenshotGalleryController& gallery_;
  SettingsController& settings_;
  std::function<bool(const QUrl&)> openUrl_;
  ScreenshotImageLoader* loader_;

  std::optional<QString> initialGameId_;
  std::optional<QString> initialGameTitle_;
  bool useInitialGameFilter_ = false;
  std::optional<QString> selectedGroupKey_;
  bool filling_ = false;

  QScrollArea* scroll_;
  QLabel* title_;
  QLabel* folder_;
  RefreshButton* refresh_;
  QComboBox* filter_;
  QWidget* errorPanel_;
  QLabel* errorText_;
  QWidget* groupsBox_;
  QVBoxLayout* groupsColumn_;
  QList<QPair<QString, ScreenshotGridView*>> grids_;
  QPointer<ScreenshotViewerDialog> viewer_;
};

}  // namespace tessora::ui
