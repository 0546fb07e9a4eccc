/*
 * Builds the games page: a scrolling frame with one title and one game grid for each section, in
 * the order the player's games, favourites, new games and popular games. Each section has its own
 * GameListModel, and fillSections refills every one of them from the CatalogController when the
 * catalogue's games or favourites change, hiding the sections left empty. Activating a card passes
 * the game's id to the page's openGame action, and the refresh button starts a catalogue refresh
 * that runs detached from the page. The layout follows the window's width unless setWideLayout
 * forces it, and the texts follow the settings' language.
 */
#include "ui/catalog/games_page.h"

#include "utils/detached_task.h"
#include "state/catalog_controller.h"
#include "state/settings_controller.h"
#include "ui/catalog/catalog_widgets.h"
#include "ui/catalog/game_grid_view.h"
#include "ui/catalog/game_list_model.h"
#include "ui/theme/launcher_theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessora::ui {

namespace {

// Sets the order of the sections on the page and in shownSections.
constexpr GamesPage::Section kSections[] = {GamesPage::Section::myGames, GamesPage::Section::favorites,
                                            GamesPage::Section::newGames, GamesPage::Section::popularGames};

// Section keys name the titles' and grids' objects, with "_title" or "_grid" added.
QString sectionKey(GamesPage::Section section) {
  switch (section) {
    case GamesPage::Section::myGames: return QStringLiteral("games_my_games");
    case GamesPage::Section::favorites: return QStringLiteral("games_favorites");
    case GamesPage::Section::newGames: return QStringLiteral("games_new_games");
    case GamesPage::Section::popularGames: return QStringLiteral("games_popular_games");
  }
  // Reached only by a value outside the four sections.
  return {};
}

}  // namespace

GamesPage::GamesPage(CatalogController& catalog, SettingsController& settings, CatalogPageActions actions,
                     QWidget* parent)
    : QWidget(parent), catalog_(catalog), settings_(settings), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("games_page"));
  NetworkImageLoader* loader = actions_.loader ? actions_.loader : &NetworkImageLoader::shared();

  frame_ = buildScrollingPageFrame(this, QStringLiteral("games"));
  QWidget* content = frame_.content;
  QVBoxLayout* column = frame_.column;

  for (Section section : kSections) {
    // sections_ is indexed by the section's enum value.
    SectionParts& part = sections_[int(section)];
    part.title = makeSectionTitle(QString(), sectionKey(section) + QStringLiteral("_title"), content);
    // The models belong to the page, while the grids sit in the scrolling content.
    part.model = new GameListModel(this);
    part.grid = new GameGridView(content, loader);
    part.grid->setObjectName(sectionKey(section) + QStringLiteral("_grid"));
    part.grid->setModel(part.model);
    column->addWidget(part.title);
    column->addWidget(part.grid);
    column->addSpacing(8);
    connect(part.grid, &GameGridView::gameActivated, this, [this](const QString& id) {
      if (actions_.openGame) actions_.openGame(id);
    });
  }
  column->addStretch(1);
  frame_.scroll->setWidget(content);

  // The refresh runs detached, so the click handler returns at once.
  connect(frame_.refresh, &RefreshButton::clicked, this, [this] {
    startDetached(catalog_.refreshGames(false), QStringLiteral("catalogue refresh"));
  });
  connect(&catalog_, &CatalogController::gamesChanged, this, &GamesPage::fillSections);
  connect(&catalog_, &CatalogController::favoriteChanged, this, &GamesPage::fillSections);
  connect(&catalog_, &CatalogController::refreshingChanged, this,
          [this] { frame_.refresh->setRefreshing(catalog_.isRefreshingGames()); });
  connect(&settings_, &SettingsController::languageChanged, this, &GamesPage::retranslate);
  // The width is applied before the first fill, and the refresh button's state is read once at the
  // end because the signal reports only later changes.
  applyLayout();
  retranslate();
  fillSections();
  frame_.refresh->setRefreshing(catalog_.isRefreshingGames());
}

GamesPage::~GamesPage() {
  // Each grid drops its model and the model's connections to it before the page's children are
  // destroyed.
  for (SectionParts& part : sections_) part.grid->setModel(nullptr);
}

void GamesPage::setWideLayout(std::optional<bool> wide) {
  forcedWide_ = wide;
  applyLayout();
}

void GamesPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyLayout();
}

void GamesPage::applyLayout() {
  // A forced value wins; otherwise the window's width decides.
  wide_ = forcedWide_.value_or(isWideWindow(this));
  frame_.titleBlock->setVisible(wide_);
  for (SectionParts& part : sections_) part.grid->setWideLayout(wide_);
  if (auto* column = qobject_cast<QVBoxLayout*>(frame_.scroll->widget()->layout())) {
    // The wide layout uses larger side and top margins; the bottom margin is 28 px either way.
    column->setContentsMargins(wide_ ? 28 : 16, wide_ ? 24 : 12, wide_ ? 28 : 16, 28);
  }
}

void GamesPage::retranslate() {
  const AppStrings strings = settings_.strings();
  frame_.title->setText(strings.gamesTitle());
  frame_.subtitle->setText(strings.gamesSubtitle());
  frame_.refresh->button()->setToolTip(strings.refresh());
  parts(Section::myGames).title->setText(strings.myGames());
  parts(Section::favorites).title->setText(strings.favorites());
  parts(Section::newGames).title->setText(strings.newGames());
  parts(Section::popularGames).title->setText(strings.popularGames());
  // Only the player's own games show publication pills, with labels in the order published,
  // private, unpublished.
  parts(Section::myGames).grid->setShowPublication(
      true, {strings.gamePublished(), strings.gamePrivate(), strings.gameUnpublished()});
  for (SectionParts& part : sections_) {
    // Each grid is named for accessibility after its section's title, so the titles must be set
    // first.
    part.grid->setAccessibleName(part.title->text());
    part.grid->setStrings(strings);
  }
}

void GamesPage::fillSections() {
  const QList<LauncherGame> discoverable = catalog_.discoverableGames();
  const QList<LauncherGame> fresh = catalog_.newGames();
  parts(Section::myGames).model->setGames(catalog_.myGames());
  parts(Section::favorites).model->setGames(catalog_.favoriteGames());
  // With no new games, the new-games section shows the discoverable games, the same list as the
  // popular section.
  parts(Section::newGames).model->setGames(fresh.isEmpty() ? discoverable : fresh);
  parts(Section::popularGames).model->setGames(discoverable);
  for (const SectionParts& part : sections_) {
    // A section with no games hides both its title and its grid.
    const bool shown = part.model->rowCount() > 0;
    part.title->setVisible(shown);
    part.grid->setVisible(shown);
  }
}

QList<GamesPage::Section> GamesPage::shownSections() const {
  QList<Section> shown;
  for (Section section : kSections) {
    // Reads the same row counts that fillSections used to show or hide each section.
    if (parts(section).model->rowCount() > 0) shown.append(section);
  }
  return shown;
}

QStringList GamesPage::gameIds(Section section) const {
  QStringList ids;
  // Ids in the model's row order, which is the order of the catalogue's list.
  for (const LauncherGame& game : parts(section).model->games()) ids << game.id();
  return ids;
}

GameGridView* GamesPage::grid(Section section) const { return parts(section).grid; }

}  // namespace tessora::ui
