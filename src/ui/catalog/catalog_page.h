#pragma once

// The catalogue page: the discoverable games with a search over their localized texts and the
// category tiles with their counts. The page works out its index once per catalogue (and language);
// a keystroke or a tile tap only re-filters the grid's model.

#include "ui/catalog/catalog_index.h"
#include "ui/catalog/catalog_widgets.h"
#include "ui/catalog/game_list_model.h"
#include "ui/catalog/network_image_loader.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QScrollArea;

namespace tessora {
class CatalogController;
class SettingsController;
}

namespace tessora::ui {

class CategoryTileGrid;
class GameGridView;
class RefreshButton;

// What the home shell hands to a catalogue page beside the controllers.
struct CatalogPageActions {
  std::function<void(const QString& gameId)> openGame;
  NetworkImageLoader* loader = nullptr;  // none: the shared loader
};

class CatalogPage : public QWidget {
  Q_OBJECT

 public:
  CatalogPage(CatalogController& catalog, SettingsController& settings, CatalogPageActions actions,
              QWidget* parent = nullptr);
  ~CatalogPage() override;

  // The layout follows the window (wide from 900 pixels) unless set here.
  void setWideLayout(std::optional<bool> wide);
  bool isWideLayout() const { return wide_; }

  QLineEdit* searchField() const { return search_; }
  CategoryTileGrid* categoryTiles() const { return tiles_; }
  GameGridView* gamesGrid() const { return grid_; }
  // The games the grid shows, in order.
  QStringList shownGameIds() const;
  const std::optional<QString>& selectedCategoryKey() const { return selectedKey_; }
  // Taps the tile at this position (0 is "All games").
  void activateTile(int position);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuildIndex();
  void refreshingChanged();
  void retranslate();
  void applyFilter();
  void applyLayout();

  CatalogController& catalog_;
  SettingsController& settings_;
  CatalogPageActions actions_;
  std::optional<bool> forcedWide_;
  bool wide_ = true;

  CatalogIndex index_;
  GameListModel model_;
  CatalogFilterModel filter_;
  QList<int> visibleCategories_;
  std::optional<QString> selectedKey_;

  ScrollingPageFrame frame_;
  QLineEdit* search_;
  QAction* clearSearch_;
  QLabel* categoriesTitle_;
  CategoryTileGrid* tiles_;
  QLabel* noCategories_;
  QLabel* gamesTitle_;
  GameGridView* grid_;
};

}  // namespace tessora::ui
