#pragma once

// The games page: the player's library in sections (my games, favourites, new games, popular
// games); a section without games is left out.

#include "models/catalog_records.h"
#include "ui/catalog/catalog_page.h"

#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;

namespace tessora {
class CatalogController;
class SettingsController;
}

namespace tessora::ui {

class GameGridView;
class GameListModel;
class RefreshButton;

class GamesPage : public QWidget {
  Q_OBJECT

 public:
  enum class Section { myGames, favorites, newGames, popularGames };

  GamesPage(CatalogController& catalog, SettingsController& settings, CatalogPageActions actions,
            QWidget* parent = nullptr);
  ~GamesPage() override;

  void setWideLayout(std::optional<bool> wide);
  bool isWideLayout() const { return wide_; }

  // The sections shown, in order, and the games of one.
  QList<Section> shownSections() const;
  QStringList gameIds(Section section) const;
  GameGridView* grid(Section section) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct SectionParts {
    QLabel* title = nullptr;
    GameGridView* grid = nullptr;
    GameListModel* model = nullptr;
  };

  void fillSections();
  void retranslate();
  void applyLayout();
  const SectionParts& parts(Section section) const { return sections_[int(section)]; }

  CatalogController& catalog_;
  SettingsController& settings_;
  CatalogPageActions actions_;
  std::optional<bool> forcedWide_;
  bool wide_ = true;

  ScrollingPageFrame frame_;
  SectionParts sections_[4];
};

}  // namespace tessora::ui
