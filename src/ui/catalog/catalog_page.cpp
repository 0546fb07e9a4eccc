/*
 * The catalogue page widget: a search field, category tiles and a game grid inside a scrolling
 * page frame. Data goes from the catalogue controller into a CatalogIndex, then into the
 * GameListModel. The grid sees that model through a CatalogFilterModel that reads the same index.
 * Catalogue, favourite and language changes rebuild the index. Keystrokes and tile taps only call
 * applyFilter, which sets the filter and rebuilds the tile list. The selected category is kept by
 * key, so it can be found again after a rebuild.
 */
#include "ui/catalog/catalog_page.h"

#include "utils/detached_task.h"
#include "state/catalog_controller.h"
#include "state/settings_controller.h"
#include "ui/catalog/catalog_pictures.h"
#include "ui/catalog/catalog_widgets.h"
#include "ui/catalog/game_grid_view.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessora::ui {

namespace {

// Size of both glyphs in the search field. It is also passed to SideIconStyle so that the field
// lays them out at this size.
constexpr int kSearchIconSize = 22;

// The style of the widget it is set on, with small icons of the given size.
class SideIconStyle : public QProxyStyle {
 public:
  explicit SideIconStyle(int iconSize) : iconSize_(iconSize) {}
  // Only PM_SmallIconSize is changed; every other metric comes from the base style.
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_SmallIconSize) return iconSize_;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

 private:
  int iconSize_;
};

}  // namespace

CatalogPage::CatalogPage(CatalogController& catalog, SettingsController& settings, CatalogPageActions actions,
                         QWidget* parent)
    : QWidget(parent), catalog_(catalog), settings_(settings), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("catalog_page"));
  // The actions' loader when one is given, else the shared loader. The tiles and the grid both use
  // it.
  NetworkImageLoader* loader = actions_.loader ? actions_.loader : &NetworkImageLoader::shared();

  frame_ = buildScrollingPageFrame(this, QStringLiteral("catalog"));
  QWidget* content = frame_.content;
  QVBoxLayout* column = frame_.column;

  search_ = new QLineEdit(content);
  search_->setObjectName(QStringLiteral("catalog_search_field"));
  search_->setProperty("tessoraField", true);
  // The field is 44 high; its icons are drawn in the style's small icon size, which is made larger
  // here so the magnifier and the cross read at the size of the text.
  auto* iconStyle = new SideIconStyle(kSearchIconSize);
  // Parented to the field so that it is deleted with it, since QWidget::setStyle does not take
  // ownership of the style.
  iconStyle->setParent(search_);
  search_->setStyle(iconStyle);
  search_->addAction(LauncherTheme::glyphIcon(Glyph::search, kSearchIconSize, QColor(palette::kFieldHint)),
                     QLineEdit::LeadingPosition);
  clearSearch_ = new QAction(LauncherTheme::glyphIcon(Glyph::clear, kSearchIconSize, QColor(palette::kTextMuted)),
                             QString(), search_);
  clearSearch_->setObjectName(QStringLiteral("catalog_search_clear"));
  // applyFilter shows it whenever the field holds any text, untrimmed.
  clearSearch_->setVisible(false);
  search_->addAction(clearSearch_, QLineEdit::TrailingPosition);
  column->addWidget(search_);

  categoriesTitle_ = makeSectionTitle(QString(), QStringLiteral("catalog_categories_title"), content);
  column->addWidget(categoriesTitle_);
  tiles_ = new CategoryTileGrid(content, loader);
  tiles_->setObjectName(QStringLiteral("catalog_category_tiles"));
  column->addWidget(tiles_);
  noCategories_ = makeMutedLabel(QString(), TextSize::body, content);
  noCategories_->setObjectName(QStringLiteral("catalog_no_categories"));
  column->addWidget(noCategories_);
  gamesTitle_ = makeSectionTitle(QString(), QStringLiteral("catalog_games_title"), content);
  column->addWidget(gamesTitle_);
  grid_ = new GameGridView(content, loader);
  grid_->setObjectName(QStringLiteral("catalog_games_grid"));
  column->addWidget(grid_);
  column->addStretch(1);
  frame_.scroll->setWidget(content);

  // The filter keeps the index's address, so index_ is reassigned in place by rebuildIndex and
  // never replaced by another object.
  filter_.setIndex(&index_);
  filter_.setSourceModel(&model_);
  grid_->setModel(&filter_);

  connect(search_, &QLineEdit::textChanged, this, [this] { applyFilter(); });
  connect(clearSearch_, &QAction::triggered, search_, &QLineEdit::clear);
  connect(tiles_, &CategoryTileGrid::tileActivated, this, &CatalogPage::activateTile);
  connect(grid_, &GameGridView::gameActivated, this, [this](const QString& id) {
    if (actions_.openGame) actions_.openGame(id);
  });
  // The refresh runs detached without the page waiting on it. The button's spinner follows
  // refreshingChanged.
  connect(frame_.refresh, &RefreshButton::clicked, this, [this] {
    startDetached(catalog_.refreshGames(false), QStringLiteral("catalogue refresh"));
  });
  // The favourite counters are part of the games' records.
  connect(&catalog_, &CatalogController::gamesChanged, this, &CatalogPage::rebuildIndex);
  connect(&catalog_, &CatalogController::favoriteChanged, this, &CatalogPage::rebuildIndex);
  connect(&catalog_, &CatalogController::refreshingChanged, this, &CatalogPage::refreshingChanged);
  // The labels and the index both depend on the language: the index's search texts and the
  // category names in the tiles are built for the language code.
  connect(&settings_, &SettingsController::languageChanged, this, [this] {
    retranslate();
    rebuildIndex();
  });

  // Runs the layout, texts and index once so that the page is complete before any signal arrives.
  applyLayout();
  retranslate();
  rebuildIndex();
  frame_.refresh->setRefreshing(catalog_.isRefreshingGames());
}

CatalogPage::~CatalogPage() {
  // The grid paints from the filter; let it go before the models do.
  grid_->setModel(nullptr);
}

void CatalogPage::setWideLayout(std::optional<bool> wide) {
  forcedWide_ = wide;
  applyLayout();
}

void CatalogPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyLayout();
}

void CatalogPage::applyLayout() {
  // A forced value wins over the window check. setWideLayout(std::nullopt) goes back to following
  // isWideWindow on each resize.
  const bool wide = forcedWide_.value_or(isWideWindow(this));
  wide_ = wide;
  frame_.titleBlock->setVisible(wide);
  tiles_->setWideLayout(wide);
  grid_->setWideLayout(wide);
  if (auto* column = qobject_cast<QVBoxLayout*>(frame_.scroll->widget()->layout())) {
    // Margins are 28/24/28 when wide and 16/12/16 when narrow, with a bottom margin of 28 in both
    // cases.
    column->setContentsMargins(wide ? 28 : 16, wide ? 24 : 12, wide ? 28 : 16, 28);
  }
}

void CatalogPage::retranslate() {
  const AppStrings strings = settings_.strings();
  frame_.title->setText(strings.navCatalog());
  frame_.subtitle->setText(strings.catalogSubtitle());
  frame_.refresh->button()->setToolTip(strings.refresh());
  search_->setPlaceholderText(strings.search());
  clearSearch_->setToolTip(strings.clearSearch());
  clearSearch_->setText(strings.clearSearch());
  categoriesTitle_->setText(strings.moderationCategories());
  tiles_->setAccessibleName(strings.moderationCategories());
  noCategories_->setText(strings.catalogNoCategories());
}

void CatalogPage::rebuildIndex() {
  // The filter reads the index when the model's reset reaches it, so the index goes first.
  index_ = CatalogIndex(catalog_.discoverableGames(), catalog_.categories(), settings_.language());
  model_.setGames(index_.games());
  applyFilter();
}

void CatalogPage::refreshingChanged() {
  frame_.refresh->setRefreshing(catalog_.isRefreshingGames());
  // The grid shows loading only while there are no games and a refresh runs. With games listed, a
  // refresh leaves them on screen.
  grid_->setLoading(index_.games().isEmpty() && catalog_.isRefreshingGames());
}

void CatalogPage::applyFilter() {
  const AppStrings strings = settings_.strings();
  const QString search = normalizeSearch(search_->text());
  // The key is resolved against the current index on every call. If a rebuild dropped that
  // category, this gives nullopt and no category filters the grid, while selectedKey_ itself is
  // kept.
  const std::optional<int> selected = index_.categoryWithKey(selectedKey_);
  filter_.setFilter(search, selected);
  clearSearch_->setVisible(!search_->text().isEmpty());

  const bool emptyCatalogue = index_.games().isEmpty();
  visibleCategories_ = index_.visibleCategories(selected, search);
  QList<CategoryTile> tiles;
  if (!emptyCatalogue) {
    // With games present, tile 0 is "All games", highlighted when nothing is selected. Tile
    // position p > 0 stands for visibleCategories_[p-1], which activateTile relies on.
    tiles.append(CategoryTile{strings.catalogAllGames(), int(index_.games().size()), !selected, true, std::nullopt});
    for (int category : visibleCategories_) {
      const LauncherGameCategory& c = index_.categories()[category];
      tiles.append(CategoryTile{c.localizedName(index_.languageCode()), index_.gameCount(category), selected == category,
                                false, c.imageUrl()});
    }
  }
  tiles_->setTiles(tiles);
  categoriesTitle_->setVisible(!emptyCatalogue);
  tiles_->setVisible(!emptyCatalogue);
  // The note shows only when a non-empty search hides every category tile.
  noCategories_->setVisible(!emptyCatalogue && visibleCategories_.isEmpty() && !search.isEmpty());

  gamesTitle_->setText(selected ? index_.categories()[*selected].localizedName(index_.languageCode())
                                : strings.gamesTitle());
  grid_->setAccessibleName(gamesTitle_->text());
  grid_->setStrings(strings);
  // An empty catalogue gets a title and a hint; otherwise the grid gets the single text for a
  // filter that leaves no game.
  if (emptyCatalogue) {
    grid_->setEmptyTexts(strings.catalogEmptyTitle(), strings.catalogEmptyHint());
  } else {
    grid_->setEmptyTexts(strings.catalogNoGames());
  }
  grid_->setLoading(emptyCatalogue && catalog_.isRefreshingGames());
}

void CatalogPage::activateTile(int position) {
  // Position 0 or below clears the selection. A position past the list changes nothing but still
  // re-filters. Tapping the selected tile again clears it, so tapping position 2 twice selects
  // visibleCategories_[1] and then deselects it.
  if (position <= 0) {
    selectedKey_.reset();
  } else if (position - 1 < visibleCategories_.size()) {
    const int category = visibleCategories_[position - 1];
    const QString key = categoryKey(index_.categories()[category]);
    if (selectedKey_ == key) {
      selectedKey_.reset();
    } else {
      selectedKey_ = key;
    }
  }
  applyFilter();
}

QStringList CatalogPage::shownGameIds() const {
  QStringList ids;
  // Reads the ids from the filter, not the source model, so both the order and the set are what
  // the grid shows after search and category filtering.
  for (int row = 0; row < filter_.rowCount(); ++row) ids << filter_.index(row, 0).data(GameListModel::IdRole).toString();
  return ids;
}

}  // namespace tessora::ui
