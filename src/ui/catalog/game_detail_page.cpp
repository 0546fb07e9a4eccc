/*
 * Builds a scrollable detail page for one catalogue game and rebuilds its whole content widget
 * whenever an input it was built from changes: the shown game, the language, the width-derived
 * layout shape, edit permission or the player's local screenshots. The constructor connects
 * catalogue, launch, settings and screenshot signals to rebuildIfNeeded or updateButtons. It then
 * builds once from the listed game and starts a detail fetch, whose result replaces that game only
 * if it is still current. rebuild stores every input in the built* fields before the make* helpers
 * run, because they read builtShape_ and builtCanEdit_. An event filter on the viewport and
 * content turns a fast rightward drag or a rightward wheel scroll into the back action.
 */
#include "ui/catalog/game_detail_page.h"

#include "utils/detached_task.h"
#include "state/catalog_controller.h"
#include "state/launch_controller.h"
#include "state/screenshot_gallery_controller.h"
#include "state/settings_controller.h"
#include "tessora/build_config.h"
#include "ui/catalog/catalog_pictures.h"
#include "ui/catalog/catalog_widgets.h"
#include "ui/catalog/game_list_model.h"
#include "ui/catalog/network_picture.h"
#include "ui/screenshots/game_screenshot_preview.h"
#include "ui/widgets/launcher_widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace tessora::ui {

namespace {

// Viewport widths in pixels at which the layout changes. currentShape compares each with >=, so a
// viewport exactly 620 wide already puts all four statistics in one row.
constexpr int kStatsOneRowFrom = 620;
constexpr int kVersionBesideDeveloperFrom = 760;
constexpr int kLargeNarrowIconFrom = 350;

QWidget* block(QWidget* parent, const QString& key) {
  auto* card = new QFrame(parent);
  card->setObjectName(key);
  LauncherTheme::setRole(card, role::kCard);
  return card;
}

// A grey chip, or one in the colour of `tone`.
QLabel* chip(const QString& text, QWidget* parent, std::optional<Tone> tone = std::nullopt) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);  // category names come from the service
  label->setFont(LauncherTheme::font(TextSize::caption, QFont::DemiBold));
  LauncherTheme::setRole(label, role::kChip);
  if (tone) LauncherTheme::setTone(label, *tone);
  // A fixed size policy keeps each chip at its text width, so the trailing stretch in a chip row
  // takes the spare space.
  label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return label;
}

// Unpublished and any other status not handled by an early return fall through to the unpublished
// label.
QString publicationLabel(const AppStrings& strings, GamePublicationStatus status) {
  switch (status) {
    case GamePublicationStatus::published: return strings.gamePublished();
    case GamePublicationStatus::isPrivate: return strings.gamePrivate();
    case GamePublicationStatus::unpublished: break;
  }
  return strings.gameUnpublished();
}

// Titles, descriptions and developer names come from the service: never read as rich text.
QLabel* plainLabel(const QString& text, TextSize size, QFont::Weight weight, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(LauncherTheme::font(size, weight));
  LauncherTheme::setRole(label, role::kPlainText);
  return label;
}

QLabel* blockTitle(const QString& text, QWidget* parent) { return plainLabel(text, TextSize::title, QFont::Bold, parent); }

// Prefers the main version's string when there is one, else the game's own version field. The hero
// chip, the tag row and the latest-version title all use it, so they always show the same version.
QString versionLabel(const LauncherGame& game) {
  return game.mainVersion() ? game.mainVersion()->version() : game.version();
}

QPushButton* pageButton(const QString& key, const char* roleName, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setObjectName(key);
  LauncherTheme::setRole(button, roleName);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace

// loader_ reads actions_.loader, so it depends on actions_ being declared, and therefore
// initialised, before it. A null loader in the actions falls back to the shared loader.
GameDetailPage::GameDetailPage(CatalogController& catalog, LaunchController& launch, SettingsController& settings,
                               LauncherGame game, GamePageActions actions, QWidget* parent)
    : QWidget(parent),
      catalog_(catalog),
      launch_(launch),
      settings_(settings),
      actions_(std::move(actions)),
      loader_(actions_.loader ? actions_.loader : &NetworkImageLoader::shared()),
      game_(std::move(game)),
      scroll_(new QScrollArea(this)),
      message_(nullptr) {
  setObjectName(QStringLiteral("game_page"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The viewport filter serves two purposes: the deferred rebuild on width changes and the swipe
  // and wheel gestures that go back.
  scroll_->viewport()->installEventFilter(this);
  outer->addWidget(scroll_);
  // The message is a child of the page rather than of the swapped content, so it survives
  // rebuilds; rebuild raises it again after each swap.
  message_ = new ShortMessage(this);

  // Favourite and language changes go through catalogChanged, so both the content and the button
  // states follow them.
  connect(&catalog_, &CatalogController::gamesChanged, this, &GameDetailPage::catalogChanged);
  connect(&catalog_, &CatalogController::favoriteChanged, this, &GameDetailPage::catalogChanged);
  connect(&launch_, &LaunchController::launchingGameChanged, this, &GameDetailPage::updateButtons);
  connect(&settings_, &SettingsController::languageChanged, this, &GameDetailPage::catalogChanged);
  // The signal is connected only when a screenshot controller is given; without one,
  // localScreenshotsOf returns an empty list and the preview never appears.
  if (actions_.screenshots) {
    connect(actions_.screenshots, &ScreenshotGalleryController::screenshotsChanged, this,
            &GameDetailPage::rebuildIfNeeded);
  }
  wide_ = forcedWide_.value_or(isWideWindow(this));
  rebuild();
  // The page is first built from the listed game, so listing data shows until the details arrive
  // and trigger another rebuild.
  requestDetails();
}

GameDetailPage::~GameDetailPage() = default;

// Only a change of id drops the fetched details and requests new ones. A fresh copy of the same
// game keeps details_, and because shownGame prefers details_, only its favourites count is then
// visible.
void GameDetailPage::setGame(LauncherGame game) {
  const bool otherGame = game.id() != game_.id();
  game_ = std::move(game);
  if (otherGame) {
    details_.reset();
    requestDetails();
  }
  rebuildIfNeeded();
}

// Takes the fetched details if present, else the listed game, then takes the favourites count from
// the catalogue list entry with the same id. For example, details saying 10 and a list entry
// saying 11 after a tap give a copy with 11. With no list entry, or equal counts, the game is
// returned unchanged.
LauncherGame GameDetailPage::shownGame() const {
  const LauncherGame& shown = details_ ? *details_ : game_;
  // Favourites change in the catalogue's lists (a tap on the favourite button); the count follows them.
  for (const LauncherGame& listed : catalog_.games()) {
    if (listed.id() == shown.id()) return listed.favorites() == shown.favorites() ? shown : shown.copyWith(listed.favorites());
  }
  return shown;
}

// Passing nullopt returns to deciding wide or narrow from the window.
void GameDetailPage::setWideLayout(std::optional<bool> wide) {
  forcedWide_ = wide;
  rebuildIfNeeded();
}

// Each call takes a new number, and loadDetails applies a result only if its number is still the
// latest. Requests 3 then 4 mean that when 3 answers late, 3 != 4 and it is dropped.
void GameDetailPage::requestDetails() {
  const quint64 request = ++detailRequest_;
  startDetached(loadDetails(game_, request), QStringLiteral("game details"));
}

// The game is taken by value, so the coroutine keeps its own copy across the suspension.
QCoro::Task<void> GameDetailPage::loadDetails(LauncherGame game, quint64 request) {
  QPointer<GameDetailPage> self(this);
  QPointer<CatalogController> catalog(&catalog_);
  LauncherGame detailed = co_await catalog_.fetchGameDetail(game);
  // The QPointer checks ensure the page and catalogue outlived the await before any member is
  // read. The id check also drops a result whose id no longer matches the current game.
  if (!self || !catalog || request != detailRequest_ || detailed.id() != game_.id()) co_return;
  details_ = std::move(detailed);
  rebuildIfNeeded();
}

// updateButtons runs even when rebuildIfNeeded returns early, so a favourite flag change with an
// unchanged count still reaches the favourite button.
void GameDetailPage::catalogChanged() {
  rebuildIfNeeded();
  updateButtons();
}

// The width flags come from the viewport, so a visible vertical scroll bar narrows them. For
// example, a viewport of 700 gives stats in one row (>= 620), version stacked above developer (<
// 760) and the large narrow icon (>= 350).
GameDetailPage::Shape GameDetailPage::currentShape() const {
  Shape shape;
  shape.wide = forcedWide_.value_or(isWideWindow(this));
  const int width = scroll_->viewport()->width();
  shape.statsInOneRow = width >= kStatsOneRowFrom;
  shape.versionBesideDeveloper = width >= kVersionBesideDeveloperFrom;
  shape.largeNarrowIcon = width >= kLargeNarrowIconFrom;
  return shape;
}

void GameDetailPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  rebuildIfNeeded();
}

// Rebuilding only when one of the five captured inputs differs keeps repeated signals and resize
// events from recreating every widget and resetting button state.
void GameDetailPage::rebuildIfNeeded() {
  const LauncherGame shown = shownGame();
  if (builtGame_ == shown && builtLanguage_ == settings_.language() && builtShape_ == currentShape() &&
      builtCanEdit_ == catalog_.canEditGameInfo(shown) && builtLocalScreenshots_ == localScreenshotsOf(shown)) {
    return;
  }
  rebuild();
}

// The inputs are recorded before anything is built, since makeHero, makeStatistics and
// makeVersionAndDeveloper read builtShape_ and builtCanEdit_.
void GameDetailPage::rebuild() {
  const LauncherGame game = shownGame();
  const Shape shape = currentShape();
  builtGame_ = game;
  builtLanguage_ = settings_.language();
  builtShape_ = shape;
  builtCanEdit_ = catalog_.canEditGameInfo(game);
  builtLocalScreenshots_ = localScreenshotsOf(game);
  wide_ = shape.wide;

  // The scroll position is read before the content is replaced and restored afterwards, so a
  // rebuild does not jump to the top. If the new content is shorter, the scroll bar clamps the
  // value to its range.
  const int scrolled = scroll_->verticalScrollBar()->value();
  auto* content = new QWidget(scroll_);
  content->setObjectName(QStringLiteral("game_page_content"));
  auto* column = new QVBoxLayout(content);
  // Wide uses margins of 28, 20, 28 and 28; narrow uses 14, 12, 14 and 28, keeping the same bottom
  // margin.
  column->setContentsMargins(wide_ ? 28 : 14, wide_ ? 20 : 12, wide_ ? 28 : 14, 28);
  column->setSpacing(16);

  const AppStrings strings = settings_.strings();
  // In the narrow layout there is no back link; the gestures in eventFilter still call goBack.
  if (wide_) {
    backLink_ = pageButton(QStringLiteral("game_back_button"), role::kLink, content);
    backLink_->setText(strings.goBack());
    backLink_->setIcon(LauncherTheme::glyphIcon(Glyph::arrowBack, 18, QColor(palette::kSeed)));
    connect(backLink_, &QPushButton::clicked, this, &GameDetailPage::goBack);
    column->addWidget(backLink_, 0, Qt::AlignLeft);
  }
  column->addWidget(makeHero(content, game));
  column->addWidget(makeStatistics(content, game));
  column->addWidget(makeDescription(content, game));
  // Reset before it may be recreated, so localScreenshots() returns null whenever the current
  // content has no preview.
  localScreenshots_ = nullptr;
  // The player's own screenshots of this game: the wide layout only.
  if (wide_ && !builtLocalScreenshots_.isEmpty()) {
    localScreenshots_ = new GameScreenshotPreview(
        builtLocalScreenshots_, strings,
        [this, game] {
          if (actions_.openScreenshots) actions_.openScreenshots(game);
        },
        actions_.openUrl, actions_.screenshotLoader, content);
    column->addWidget(localScreenshots_);
  }
  if (!game.screenshots().isEmpty()) column->addWidget(makeScreenshots(content, game));
  column->addWidget(makeVersionAndDeveloper(content, game));
  if (!game.servers().isEmpty()) column->addWidget(makeServers(content, game));
  column->addStretch(1);

  // The old content is taken out before the new one is set. deleteLater lets any event or signal
  // still running on an old child finish before that child is destroyed.
  QWidget* old = scroll_->takeWidget();
  scroll_->setWidget(content);
  // Presses over the content arrive at the content widget rather than the viewport, so both are
  // watched for the swipe.
  content->installEventFilter(this);
  content_ = content;
  if (old) old->deleteLater();
  scroll_->verticalScrollBar()->setValue(scrolled);
  // The buttons were just recreated with default labels and states; this applies the current
  // launch and favourite state to them.
  updateButtons();
  if (message_) message_->raise();
}

QWidget* GameDetailPage::makeHero(QWidget* parent, const LauncherGame& game) {
  const AppStrings strings = settings_.strings();
  const QString language = settings_.language();
  QWidget* hero = block(parent, QStringLiteral("game_hero"));
  auto* row = new QHBoxLayout(hero);
  row->setContentsMargins(18, 18, 18, 18);
  row->setSpacing(18);

  // Wide layout gives 150. Narrow gives 116 when the viewport is at least 350 wide, otherwise 100;
  // a 300-pixel viewport therefore gets 100.
  const int iconSide = wide_ ? 150 : (builtShape_->largeNarrowIcon ? 116 : 100);
  auto* icon = new NetworkPicture(NetworkPicture::Fallback::game, hero, loader_);
  icon->setObjectName(QStringLiteral("game_icon"));
  icon->setFixedSize(iconSide, iconSide);
  icon->setCornerRadius(18);
  icon->setAddress(gamePictureAddress(game));
  icon->setAccessibleName(game.title());
  row->addWidget(icon, 0, Qt::AlignTop);

  auto* column = new QVBoxLayout();
  column->setSpacing(8);
  auto* title = plainLabel(game.title(), wide_ ? TextSize::display : TextSize::headlineLarge, QFont::Bold, hero);
  title->setObjectName(QStringLiteral("game_title"));
  title->setWordWrap(true);
  column->addWidget(title);

  auto* chips = new QHBoxLayout();
  chips->setSpacing(6);
  const GamePublicationStatus publication = game.publicationStatus();
  auto* pill = chip(publicationLabel(strings, publication), hero, publicationTone(publication));
  pill->setObjectName(QStringLiteral("game_publication_pill"));
  chips->addWidget(pill);
  auto* version = chip(QStringLiteral("v") + versionLabel(game), hero);
  version->setObjectName(QStringLiteral("game_version_chip"));
  chips->addWidget(version);
  if (!game.categories().isEmpty()) {
    auto* category = chip(game.categories().first().localizedName(language), hero);
    category->setObjectName(QStringLiteral("game_category_chip"));
    chips->addWidget(category);
  }
  // In the narrow layout the favourites and online counts also appear as chips, beside the
  // statistics block shown in both layouts.
  if (!wide_) {
    chips->addWidget(chip(QStringLiteral("★ ") + QString::number(game.favorites()), hero));
    chips->addWidget(chip(strings.onlinePlayersCount(game.onlinePlayers()), hero));
  }
  chips->addStretch();
  column->addLayout(chips);

  const QString small = game.localizedSmallDescription(language).trimmed();
  if (!small.isEmpty()) {
    auto* description = plainLabel(small, TextSize::body, QFont::Normal, hero);
    description->setObjectName(QStringLiteral("game_small_description"));
    description->setWordWrap(true);
    // Limits the short description to 5 lines when wide and 3 when narrow, plus 2 pixels. With a
    // line spacing of 20 that is 102 or 62 pixels, and longer text is cut off.
    description->setMaximumHeight(description->fontMetrics().lineSpacing() * (wide_ ? 5 : 3) + 2);
    LauncherTheme::setRole(description, role::kPlainTextMuted);
    column->addWidget(description);
  }

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(10);
  play_ = pageButton(QStringLiteral("game_play_button"), role::kFilled, hero);
  play_->setText(strings.play());
  play_->setIcon(LauncherTheme::glyphIcon(Glyph::play, 22, Qt::white));
  // The busy indicator is a child of the play button. It stays hidden until updateButtons shows it
  // and centres it while this game launches.
  playBusy_ = new BusyIndicator(Qt::white, 20, play_);
  playBusy_->setObjectName(QStringLiteral("game_play_progress"));
  playBusy_->move(14, 14);
  playBusy_->hide();
  // A click starts playGame detached; playGame returns at once if any launch is already running.
  connect(play_, &QPushButton::clicked, this, [this] { startDetached(playGame(), QStringLiteral("play")); });
  buttons->addWidget(play_);

  favorite_ = pageButton(QStringLiteral("game_favorite_button"), role::kOutlined, hero);
  connect(favorite_, &QPushButton::clicked, this, [this] {
    // Toggles the game as shown at click time, including fetched details, not the one captured
    // when the button was built.
    startDetached(catalog_.toggleFavorite(shownGame()), QStringLiteral("favourite"));
  });
  buttons->addWidget(favorite_);
  // Cleared first, so updateButtons skips them whenever the user cannot edit this game.
  controls_ = nullptr;
  edit_ = nullptr;
  if (builtCanEdit_) {
    controls_ = pageButton(QStringLiteral("game_controls_button"), role::kOutlined, hero);
    controls_->setText(strings.controls());
    controls_->setIcon(LauncherTheme::glyphIcon(Glyph::settings, 18, QColor(palette::kText)));
    connect(controls_, &QPushButton::clicked, this,
            [this] { openCreatorPage(catalog_.creatorGameVersionsUri(shownGame())); });
    buttons->addWidget(controls_);
    edit_ = pageButton(QStringLiteral("game_edit_button"), role::kOutlined, hero);
    edit_->setText(wide_ ? strings.editGameInfo() : strings.edit());
    edit_->setIcon(LauncherTheme::glyphIcon(Glyph::edit, 18, QColor(palette::kText)));
    connect(edit_, &QPushButton::clicked, this, [this] { openCreatorPage(catalog_.creatorGameEditUri(shownGame())); });
    buttons->addWidget(edit_);
  }
  buttons->addStretch();
  column->addLayout(buttons);
  row->addLayout(column, 1);
  return hero;
}

QWidget* GameDetailPage::makeStatistics(QWidget* parent, const LauncherGame& game) {
  const AppStrings strings = settings_.strings();
  QWidget* stats = block(parent, QStringLiteral("game_statistics"));
  auto* grid = new QGridLayout(stats);
  grid->setContentsMargins(18, 14, 18, 14);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(12);
  // Shows a dash when the game has no first publish date.
  const QString created = game.firstPublishDate() ? formatCatalogDate(*game.firstPublishDate()) : QStringLiteral("—");
  const QList<std::tuple<QString, QString, QString>> figures{
      {QStringLiteral("favorites"), QString::number(game.favorites()), strings.favorites()},
      {QStringLiteral("online"), QString::number(game.onlinePlayers()), strings.online()},
      {QStringLiteral("visits"), QString::number(game.visits()), strings.visits()},
      {QStringLiteral("created"), created, strings.created()},
  };
  // Four cells per row or a 2×2 grid. Cell i goes to row i / perRow and column i % perRow, so the
  // fourth cell (i = 3) lands at row 0, column 3 or at row 1, column 1.
  const int perRow = builtShape_->statsInOneRow ? 4 : 2;
  for (int i = 0; i < figures.size(); ++i) {
    const auto& [key, value, caption] = figures[i];
    auto* cell = new QVBoxLayout();
    cell->setSpacing(2);
    auto* number = plainLabel(value, TextSize::headlineLarge, QFont::Bold, stats);
    number->setObjectName(QStringLiteral("game_stat_") + key);
    cell->addWidget(number);
    auto* label = plainLabel(caption, TextSize::small, QFont::Normal, stats);
    LauncherTheme::setRole(label, role::kPlainTextMuted);
    cell->addWidget(label);
    grid->addLayout(cell, i / perRow, i % perRow);
  }
  return stats;
}

QWidget* GameDetailPage::makeDescription(QWidget* parent, const LauncherGame& game) {
  const AppStrings strings = settings_.strings();
  const QString language = settings_.language();
  QWidget* box = block(parent, QStringLiteral("game_description"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(18, 16, 18, 16);
  column->setSpacing(10);
  column->addWidget(blockTitle(strings.gameDescription(), box));
  auto* text = plainLabel(game.localizedFullDescription(language), TextSize::body, QFont::Normal, box);
  text->setObjectName(QStringLiteral("game_full_description"));
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(text);

  // The tags are every category name, then the status, then "v" plus the version. removeDuplicates
  // keeps the first occurrence, so a category named like the status appears once, in its category
  // position.
  QStringList tags;
  for (const LauncherGameCategory& category : game.categories()) tags << category.localizedName(language);
  tags << strings.gameStatus(int(game.status())) << QStringLiteral("v") + versionLabel(game);
  tags.removeDuplicates();
  auto* row = new QHBoxLayout();
  row->setSpacing(6);
  for (const QString& tag : tags) {
    auto* label = chip(tag, box);
    label->setProperty("tag", true);
    row->addWidget(label);
  }
  row->addStretch();
  column->addLayout(row);
  return box;
}

GameScreenshotPreview* GameDetailPage::localScreenshots() const { return localScreenshots_.data(); }

// Screenshots are looked up by both id and title. rebuildIfNeeded compares this list with the one
// captured at the last build, so a change in it triggers a rebuild.
QList<GameScreenshot> GameDetailPage::localScreenshotsOf(const LauncherGame& game) const {
  if (!actions_.screenshots) return {};
  return actions_.screenshots->screenshotsForGame(game.id(), game.title());
}

QWidget* GameDetailPage::makeScreenshots(QWidget* parent, const LauncherGame& game) {
  auto* strip = new QScrollArea(parent);
  strip->setObjectName(QStringLiteral("game_screenshots"));
  strip->setFrameShape(QFrame::NoFrame);
  strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  strip->setFixedHeight(190 + 14);
  auto* row = new QWidget(strip);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  const QString screenshots = settings_.strings().screenshots();
  const QList<LauncherGameImage> images = game.screenshots();
  for (qsizetype index = 0; index < images.size(); ++index) {
    const LauncherGameImage& image = images.at(index);
    auto* picture = new NetworkPicture(NetworkPicture::Fallback::game, row, loader_);
    picture->setObjectName(QStringLiteral("game_screenshot"));
    // Names each picture with a 1-based position, for example "<screenshots text> 2/5".
    picture->setAccessibleName(QStringLiteral("%1 %2/%3").arg(screenshots).arg(index + 1).arg(images.size()));
    // 16:9 at a height of 190; integer arithmetic gives 3040 / 9 = 337 pixels wide.
    picture->setFixedSize(190 * 16 / 9, 190);
    picture->setCornerRadius(14);
    // Uses the original URL unless it is blank after trimming, then falls back to the thumbnail.
    picture->setAddress(image.originalUrl().trimmed().isEmpty() ? image.thumbnailUrl() : image.originalUrl());
    line->addWidget(picture);
  }
  line->addStretch();
  strip->setWidget(row);
  return strip;
}

QWidget* GameDetailPage::makeVersionAndDeveloper(QWidget* parent, const LauncherGame& game) {
  const AppStrings strings = settings_.strings();
  auto* holder = new QWidget(parent);
  // The two blocks sit side by side from a viewport width of 760 and are stacked below that.
  QBoxLayout* layout = builtShape_->versionBesideDeveloper ? static_cast<QBoxLayout*>(new QHBoxLayout(holder))
                                                           : static_cast<QBoxLayout*>(new QVBoxLayout(holder));
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(16);

  QWidget* versionBox = block(holder, QStringLiteral("game_version_block"));
  auto* column = new QVBoxLayout(versionBox);
  column->setContentsMargins(18, 16, 18, 16);
  column->setSpacing(8);
  const std::optional<LauncherGameVersion>& main = game.mainVersion();
  auto* title = blockTitle(strings.latestVersion(versionLabel(game)), versionBox);
  title->setObjectName(QStringLiteral("game_latest_version"));
  column->addWidget(title);
  column->addWidget(plainLabel(strings.changes(), TextSize::body, QFont::DemiBold, versionBox));
  // Shows the main version's description when it is not blank, otherwise a status line built from
  // the game status.
  const QString changes = main && !main->description().trimmed().isEmpty()
                              ? main->description()
                              : strings.statusLine(strings.gameStatus(int(game.status())));
  auto* changesLabel = plainLabel(changes, TextSize::body, QFont::Normal, versionBox);
  changesLabel->setObjectName(QStringLiteral("game_version_changes"));
  changesLabel->setWordWrap(true);
  column->addWidget(changesLabel);
  auto* id = plainLabel(strings.gameId() + QStringLiteral(": ") + game.id(), TextSize::small, QFont::Normal, versionBox);
  id->setObjectName(QStringLiteral("game_id"));
  id->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(id);
  if (main && main->coreVersion()) {
    auto* core = plainLabel(strings.gameCoreVersion() + QStringLiteral(": ") + *main->coreVersion(), TextSize::small, QFont::Normal,
                            versionBox);
    core->setObjectName(QStringLiteral("game_core_version"));
    column->addWidget(core);
  }
  // Takes the main version's date first, then the first publish date. With neither, the date line
  // is omitted.
  const std::optional<QDateTime> when = main && main->date() ? main->date() : game.firstPublishDate();
  if (when) {
    auto* line = new QHBoxLayout();
    line->addWidget(makeGlyphLabel(Glyph::calendar, 16, QColor(palette::kTextMuted), versionBox));
    auto* date = plainLabel(formatCatalogDate(*when), TextSize::small, QFont::Normal, versionBox);
    date->setObjectName(QStringLiteral("game_version_date"));
    line->addWidget(date);
    line->addStretch();
    column->addLayout(line);
  }
  layout->addWidget(versionBox, 1);

  QWidget* developer = block(holder, QStringLiteral("game_developer_block"));
  // Side by side, the developer block has a fixed width of 280 and stretch 0, so the version block
  // takes the rest. When stacked, both stretch equally.
  if (builtShape_->versionBesideDeveloper) developer->setFixedWidth(280);
  auto* devColumn = new QVBoxLayout(developer);
  devColumn->setContentsMargins(18, 16, 18, 16);
  devColumn->setSpacing(10);
  devColumn->addWidget(blockTitle(strings.moderationDeveloperDetails(), developer));
  auto* who = new QHBoxLayout();
  who->setSpacing(12);
  const std::optional<LauncherGameCreator>& creator = game.creator();
  // The letter avatar appears only for a creator without an avatar URL; an empty login gives an
  // empty letter. With no creator at all, the picture is created without an address.
  if (creator && !creator->avatarUrl()) {
    auto* letter = plainLabel(creator->login().left(1).toUpper(), TextSize::headline, QFont::Bold, developer);
    letter->setObjectName(QStringLiteral("game_developer_letter"));
    letter->setAlignment(Qt::AlignCenter);
    letter->setFixedSize(48, 48);
    LauncherTheme::setRole(letter, role::kLetterAvatar);
    who->addWidget(letter);
  } else {
    auto* avatar = new NetworkPicture(NetworkPicture::Fallback::developer, developer, loader_);
    avatar->setObjectName(QStringLiteral("game_developer_avatar"));
    avatar->setFixedSize(48, 48);
    avatar->setCircular(true);
    avatar->setAddress(creator ? creator->avatarUrl() : std::nullopt);
    if (creator) avatar->setAccessibleName(creator->login());
    who->addWidget(avatar);
  }
  auto* names = new QVBoxLayout();
  names->setSpacing(2);
  // With no creator, a fixed team name is shown instead of a login.
  auto* login = plainLabel(creator ? creator->login() : QStringLiteral("Tessora Team"), TextSize::bodyLarge, QFont::Bold, developer);
  login->setObjectName(QStringLiteral("game_developer_login"));
  names->addWidget(login);
  if (creator && creator->realName()) {
    auto* realName = plainLabel(*creator->realName(), TextSize::small, QFont::Normal, developer);
    realName->setObjectName(QStringLiteral("game_developer_real_name"));
    names->addWidget(realName);
  }
  who->addLayout(names, 1);
  devColumn->addLayout(who);
  devColumn->addStretch();
  layout->addWidget(developer, builtShape_->versionBesideDeveloper ? 0 : 1);
  return holder;
}

QWidget* GameDetailPage::makeServers(QWidget* parent, const LauncherGame& game) {
  const AppStrings strings = settings_.strings();
  QWidget* box = block(parent, QStringLiteral("game_servers"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(18, 16, 18, 16);
  column->setSpacing(8);
  column->addWidget(blockTitle(strings.runningServers(), box));
  for (const LauncherGameServer& server : game.servers()) {
    auto* row = new QWidget(box);
    row->setObjectName(QStringLiteral("game_server_row"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->addWidget(makeGlyphLabel(Glyph::server, 18, QColor(palette::kSeed), row));
    line->addWidget(plainLabel(strings.serverNumber(server.id()), TextSize::body, QFont::DemiBold, row));
    line->addWidget(plainLabel(strings.serverOnline(server.onlinePlayers(), server.slotCount()), TextSize::body, QFont::Normal, row));
    // A server's address is shown only when it has an endpoint, and the text can be selected for
    // copying.
    if (const auto endpoint = server.endpoint()) {
      auto* address = plainLabel(*endpoint, TextSize::small, QFont::Normal, row);
      address->setTextInteractionFlags(Qt::TextSelectableByMouse);
      line->addWidget(address);
    }
    line->addStretch();
    column->addWidget(row);
  }
  return box;
}

// Any running launch disables every action button. Only the game being launched replaces its play
// label and icon with the busy indicator; while another game launches, this page's play button is
// disabled but keeps its text.
void GameDetailPage::updateButtons() {
  const AppStrings strings = settings_.strings();
  const LauncherGame game = shownGame();
  const bool anyLaunch = launch_.launchingGameId().has_value();
  const bool thisLaunching = launch_.isLaunchingGame(game.id());
  if (play_) {
    play_->setEnabled(!anyLaunch);
    play_->setText(thisLaunching ? QString() : strings.play());
    play_->setIcon(thisLaunching ? QIcon() : LauncherTheme::glyphIcon(Glyph::play, 22, Qt::white));
    if (playBusy_) {
      playBusy_->setVisible(thisLaunching);
      // Centres the indicator inside the button using the button's current size and the
      // indicator's size hint.
      playBusy_->move((play_->width() - playBusy_->sizeHint().width()) / 2,
                      (play_->height() - playBusy_->sizeHint().height()) / 2);
    }
  }
  if (favorite_) {
    const bool isFavorite = catalog_.isFavoriteGame(game.id());
    favorite_->setText(isFavorite ? strings.favorited() : strings.favorites());
    favorite_->setIcon(LauncherTheme::glyphIcon(isFavorite ? Glyph::heart : Glyph::heartOutline, 18,
                                                QColor(isFavorite ? palette::kError : palette::kText)));
    favorite_->setEnabled(!anyLaunch);
  }
  if (controls_) controls_->setEnabled(!anyLaunch);
  if (edit_) edit_->setEnabled(!anyLaunch);
}

// Runs up to two launch calls. The first, without a request id, either finishes or returns a
// world-generation request. In that case the player picks a world type, and a second call passes
// the request id and chosen type. A missing version, request or world type means a cancellation
// and ends the flow.
QCoro::Task<void> GameDetailPage::playGame() {
  if (launch_.launchingGameId()) co_return;
  QPointer<GameDetailPage> self(this);
  QPointer<CatalogController> catalog(&catalog_);
  QPointer<LaunchController> launch(&launch_);
  const LauncherGame game = shownGame();
  std::optional<LauncherGameVersion> version;
  if (catalog_.canSelectGameVersion(game)) {
    PlayDialogHooks hooks;
    hooks.openUrl = actions_.openUrl;
    // The hook holds a QPointer, so a message arriving after the page is gone is dropped.
    hooks.showMessage = [self](const QString& text) {
      if (self) self->showShortMessage(text);
    };
    version = co_await showGameVersionDialog(this, catalog_, settings_.strings(), game, hooks);
    // After each await, the page and launch controller are checked again before they are used.
    if (!self || !launch || !version) co_return;
  }
  const std::optional<LauncherWorldGenerationRequest> request = co_await launch_.launchGame(game, version);
  if (!self || !launch || !request) co_return;
  const std::optional<QString> worldType = co_await showWorldTypeDialog(this, settings_.strings(), request->worldTypes);
  if (!self || !launch || !worldType) co_return;
  co_await launch_.launchGame(game, version, request->requestId, worldType);
}

void GameDetailPage::showShortMessage(const QString& text) { message_->showText(text); }

void GameDetailPage::openCreatorPage(const QUrl& address) {
  // Uses the system opener when no opener is given. If opening fails, a technical-problems message
  // with the support address appended is shown instead.
  const UrlOpener open = actions_.openUrl ? actions_.openUrl : systemUrlOpener();
  if (!open(address)) {
    showShortMessage(settings_.strings().technicalProblems() + QString::fromUtf8(build::kSupportUrl));
  }
}

void GameDetailPage::goBack() {
  if (actions_.back) actions_.back();
}

bool GameDetailPage::eventFilter(QObject* watched, QEvent* event) {
  // The blocks' shape follows the viewport's width, which also changes when the scroll bar comes or
  // goes; the blocks are rebuilt once that change has settled.
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize) {
    // A zero-delay single shot runs the rebuild after the current resize has been handled,
    // including any scroll bar appearing or disappearing because of it.
    QTimer::singleShot(0, this, &GameDetailPage::rebuildIfNeeded);
  }
  if (watched == scroll_->viewport() || watched == content_) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
          // A left press starts a drag, recording the point and time in milliseconds and clearing
          // the speed.
          dragging_ = true;
          lastDragPoint_ = mouse->globalPosition();
          lastDragTime_ = mouse->timestamp();
          dragSpeed_ = 0;
        }
        break;
      }
      case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (dragging_ && mouse->timestamp() > lastDragTime_) {
          // Horizontal speed is in pixels per second. A 60-pixel move in 50 ms gives 60 / 0.05 =
          // 1200. Moves with a timestamp no later than the last are skipped, so the division never
          // uses zero.
          const qreal seconds = qreal(mouse->timestamp() - lastDragTime_) / 1000.0;
          dragSpeed_ = (mouse->globalPosition().x() - lastDragPoint_.x()) / seconds;
          lastDragPoint_ = mouse->globalPosition();
          lastDragTime_ = mouse->timestamp();
        }
        break;
      }
      case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (dragging_ && mouse->button() == Qt::LeftButton) {
          dragging_ = false;
          // The final segment is added only when time advanced and the pointer moved; otherwise
          // the speed of the last move stands. Only a rightward speed above kCloseSwipeSpeed goes
          // back, and returning true consumes the release.
          if (mouse->timestamp() > lastDragTime_ && mouse->globalPosition() != lastDragPoint_) {
            const qreal seconds = qreal(mouse->timestamp() - lastDragTime_) / 1000.0;
            dragSpeed_ = (mouse->globalPosition().x() - lastDragPoint_.x()) / seconds;
          }
          if (dragSpeed_ > kCloseSwipeSpeed) {
            goBack();
            return true;
          }
        }
        break;
      }
      case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // A scroll to the right: the wheel or touchpad moves the content leftwards (negative x in Qt).
        const int delta = -(wheel->pixelDelta().isNull() ? wheel->angleDelta().x() : wheel->pixelDelta().x());
        if (delta > kCloseScrollDelta) {
          goBack();
          return true;
        }
        break;
      }
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Applies the same rightward-scroll test to wheel events that reach the page itself. Other wheel
// events get the default handling.
void GameDetailPage::wheelEvent(QWheelEvent* event) {
  const int delta = -(event->pixelDelta().isNull() ? event->angleDelta().x() : event->pixelDelta().x());
  if (delta > kCloseScrollDelta) {
    goBack();
    event->accept();
    return;
  }
  QWidget::wheelEvent(event);
}

}  // namespace tessora::ui
