/*
 * Builds the gallery section: a scrolling page frame (title, folder label, refresh button), a game
 * filter, a hidden error panel, and a column with a GroupHeading and a ScreenshotGridView for each
 * game group shown. Every trigger runs rebuild: changed screenshots, a changed error, a language
 * change, a filter choice or a new initial game. rebuild rereads the groups from the controller,
 * refills the filter, and discards and recreates every heading and grid. chosenGroupKey picks the
 * groups to show. It uses the initial game while useInitialGameFilter_ is set and the player's
 * selection otherwise, and it returns nothing (all groups) when the key no longer names a group.
 * Grid clicks open one viewer dialog at a time on that grid's screenshots.
 */
#include "ui/screenshots/screenshot_gallery_page.h"

#include "state/screenshot_gallery_controller.h"
#include "state/settings_controller.h"
#include "ui/catalog/catalog_pictures.h"
#include "ui/catalog/catalog_widgets.h"
#include "ui/screenshots/screenshot_grid_view.h"
#include "ui/screenshots/screenshot_image_loader.h"
#include "ui/screenshots/screenshot_tiles.h"
#include "ui/screenshots/screenshot_viewer_dialog.h"
#include "ui/theme/launcher_theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessora::ui {

namespace {

// A group's heading: the game's name and, muted, how many screenshots it has. One widget that draws both
// (the page shows a heading per game, and every widget and layout costs time when the section opens).
class GroupHeading : public QWidget {
 public:
  // The count is turned into text once, since both sizeHint and paintEvent measure it.
  GroupHeading(QString name, int count, QWidget* parent)
      : QWidget(parent), name_(std::move(name)), count_(QString::number(count)) {
    setObjectName(QStringLiteral("screenshots_group_heading"));
    setAccessibleName(name_ + QStringLiteral(", ") + count_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }

  QSize sizeHint() const override {
    const QFontMetrics name(nameFont_), count(countFont_);
    // The width is both texts plus the gap between them. The height is kTop plus the taller of the
    // two font lines.
    return {name.horizontalAdvance(name_) + kGap + count.horizontalAdvance(count_),
            kTop + qMax(name.height(), count.height())};
  }
  // A zero minimum width lets the layout squeeze the heading; paintEvent then elides the name to
  // fit.
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect area = rect().adjusted(0, kTop, 0, 0);
    const QFontMetrics nameMetrics(nameFont_), countMetrics(countFont_);
    const int countWidth = countMetrics.horizontalAdvance(count_);
    // The name gets whatever width remains after the gap and the count, clamped to 0 when narrow.
    // The count itself is never elided.
    const QString name = nameMetrics.elidedText(name_, Qt::ElideRight, qMax(0, area.width() - kGap - countWidth));
    painter.setFont(nameFont_);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, name);
    painter.setFont(countFont_);
    painter.setPen(QColor(palette::kTextMuted));
    // The count starts right after the drawn, possibly elided, name plus the gap.
    painter.drawText(area.adjusted(nameMetrics.horizontalAdvance(name) + kGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     count_);
  }

 private:
  static constexpr int kTop = spacing::kCompact;
  static constexpr int kGap = spacing::kSmall;
  QString name_;
  QString count_;
  // The fonts are built once per heading, not on each paint or size query.
  QFont nameFont_ = LauncherTheme::font(TextSize::title, QFont::Bold);
  QFont countFont_ = LauncherTheme::font(TextSize::body);
};

}  // namespace

ScreenshotGalleryPage::ScreenshotGalleryPage(ScreenshotGalleryController& gallery, SettingsController& settings,
                                             std::function<bool(const QUrl&)> openUrl, ScreenshotImageLoader* loader,
                                             QWidget* parent)
    : QWidget(parent),
      gallery_(gallery),
      settings_(settings),
      openUrl_(std::move(openUrl)),
      loader_(loader ? loader : &ScreenshotImageLoader::shared()) {
  setObjectName(QStringLiteral("screenshot_gallery_page"));
  // scroll_, title_, folder_ and refresh_ all come from the shared frame; only the filter, the
  // error panel and the group column are built here.
  const ScrollingPageFrame frame = buildScrollingPageFrame(this, QStringLiteral("screenshots"));
  scroll_ = frame.scroll;
  title_ = frame.title;
  folder_ = frame.subtitle;
  folder_->setObjectName(QStringLiteral("screenshots_folder"));
  refresh_ = frame.refresh;

  filter_ = new QComboBox(frame.content);
  filter_->setObjectName(QStringLiteral("screenshots_filter"));
  LauncherTheme::setRole(filter_, role::kFieldPicker);
  filter_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // AdjustToContents widens the filter to its longest entry, but never below 240.
  filter_->setMinimumWidth(240);
  auto* filterRow = new QHBoxLayout();
  filterRow->addWidget(filter_);
  filterRow->addStretch();
  frame.column->addLayout(filterRow);

  errorPanel_ = new QFrame(frame.content);
  errorPanel_->setObjectName(QStringLiteral("screenshots_error"));
  LauncherTheme::setRole(errorPanel_, role::kErrorPanel);
  auto* errorRow = new QHBoxLayout(errorPanel_);
  errorRow->setContentsMargins(spacing::kLarge, spacing::kRegular, spacing::kLarge, spacing::kRegular);
  auto* errorIcon = new QLabel(errorPanel_);
  errorIcon->setPixmap(LauncherTheme::glyphPixmap(Glyph::errorOutline, 22, QColor(palette::kError), devicePixelRatioF()));
  errorText_ = new QLabel(errorPanel_);
  errorText_->setObjectName(QStringLiteral("screenshots_error_text"));
  errorText_->setFont(LauncherTheme::font(TextSize::body, QFont::DemiBold));
  LauncherTheme::setRole(errorText_, role::kTextDanger);
  errorRow->addWidget(errorIcon);
  errorRow->addWidget(errorText_, 1);
  // The panel stays hidden until rebuild finds an error on the controller.
  errorPanel_->hide();
  frame.column->addWidget(errorPanel_);

  groupsBox_ = new QWidget(frame.content);
  groupsColumn_ = new QVBoxLayout(groupsBox_);
  groupsColumn_->setContentsMargins(0, 0, 0, 0);
  groupsColumn_->setSpacing(spacing::kRegular);
  frame.column->addWidget(groupsBox_);
  // The trailing stretch keeps a short list of groups at the top of the page.
  frame.column->addStretch(1);
  scroll_->setWidget(frame.content);

  // The refresh goes to the controller; the button's spinner follows the controller's loading flag
  // through loadingChanged.
  connect(refresh_, &RefreshButton::clicked, this, [this] { gallery_.refreshInBackground(); });
  connect(filter_, &QComboBox::activated, this, &ScreenshotGalleryPage::filterChosen);
  connect(&gallery_, &ScreenshotGalleryController::screenshotsChanged, this, &ScreenshotGalleryPage::rebuild);
  connect(&gallery_, &ScreenshotGalleryController::errorChanged, this, &ScreenshotGalleryPage::rebuild);
  connect(&gallery_, &ScreenshotGalleryController::loadingChanged, this, &ScreenshotGalleryPage::loadingChanged);
  connect(&settings_, &SettingsController::languageChanged, this, &ScreenshotGalleryPage::rebuild);
  // Both are called once here so the page matches the controller's state at construction, before
  // any signal arrives.
  loadingChanged();
  rebuild();
}

ScreenshotGalleryPage::~ScreenshotGalleryPage() {
  if (viewer_) delete viewer_.data();
}

void ScreenshotGalleryPage::setInitialGame(const std::optional<QString>& gameId,
                                           const std::optional<QString>& gameTitle) {
  // A new initial game drops the player's earlier filter choice. The initial filter applies only
  // when a game id is left after normalizedValue.
  initialGameId_ = normalizedValue(gameId);
  initialGameTitle_ = normalizedValue(gameTitle);
  selectedGroupKey_.reset();
  useInitialGameFilter_ = initialGameId_.has_value();
  rebuild();
}

std::optional<QString> ScreenshotGalleryPage::chosenGroupKey() const {
  const QList<ScreenshotGameGroup>& groups = gallery_.groups();
  std::optional<QString> key;
  if (useInitialGameFilter_) {
    // A missing id is passed as an empty string, along with the title; groupForGame decides which
    // group matches.
    const auto group = tessora::groupForGame(groups, initialGameId_.value_or(QString()), initialGameTitle_);
    if (group) key = group->key();
  }
  // The player's own selection is the fallback when the initial game matches no group or is off.
  if (!key) key = selectedGroupKey_;
  if (!key) return std::nullopt;
  // The key must still name a current group. If the filtered game's screenshots are gone after a
  // refresh, the page shows all groups.
  for (const ScreenshotGameGroup& group : groups) {
    if (group.key() == *key) return key;
  }
  return std::nullopt;
}

QStringList ScreenshotGalleryPage::shownGroupKeys() const {
  QStringList keys;
  // grids_ is filled in group order by rebuild, so the keys come back in display order.
  for (const auto& [key, grid] : grids_) keys << key;
  return keys;
}

ScreenshotGridView* ScreenshotGalleryPage::grid(const QString& groupKey) const {
  for (const auto& [key, grid] : grids_) {
    if (key == groupKey) return grid;
  }
  return nullptr;
}

// isHidden reads the panel's own flag, so the answer holds even while the page itself is not on
// screen.
bool ScreenshotGalleryPage::showsError() const { return !errorPanel_->isHidden(); }

void ScreenshotGalleryPage::setWideLayout(bool) {}

void ScreenshotGalleryPage::loadingChanged() {
  refresh_->setRefreshing(gallery_.isLoading());
}

void ScreenshotGalleryPage::rebuild() {
  const AppStrings strings = settings_.strings();
  title_->setText(strings.screenshots());
  // The folder label is fixed text and is not translated.
  folder_->setText(QString::fromLatin1(kFolderLabel));
  refresh_->button()->setToolTip(strings.refresh());
  errorText_->setText(strings.failed());
  // Only the panel depends on the error; the groups below are still built from whatever the
  // controller lists.
  errorPanel_->setVisible(gallery_.error().has_value());

  const QList<ScreenshotGameGroup>& groups = gallery_.groups();
  const std::optional<QString> chosen = chosenGroupKey();
  // The filter is refilled first, so its current entry matches the groups built below.
  fillFilter(groups, chosen);

  // One heading and one grid per shown group; the grids paint their own cards.
  while (QLayoutItem* item = groupsColumn_->takeAt(0)) {
    // Old widgets are hidden at once and destroyed only when control returns to the event loop;
    // the layout item is deleted right away.
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  // The old entries pointed at widgets just queued for deletion.
  grids_.clear();
  for (const ScreenshotGameGroup& group : groups) {
    // With a chosen key, only that group gets a heading and a grid.
    if (chosen && group.key() != *chosen) continue;
    groupsColumn_->addWidget(new GroupHeading(screenshotGroupName(strings, group), int(group.screenshots().size()), groupsBox_));

    auto* grid = new ScreenshotGridView(loader_, groupsBox_);
    grid->setScreenshots(group.screenshots(), strings);
    const QString key = group.key();
    // The key is captured by value, so each grid's clicks reach openViewer with its own group key.
    connect(grid, &ScreenshotGridView::activated, this, [this, key](int index) { openViewer(key, index); });
    groupsColumn_->addWidget(grid);
    grids_.append({key, grid});
  }
}

void ScreenshotGalleryPage::fillFilter(const QList<ScreenshotGameGroup>& groups, const std::optional<QString>& chosen) {
  const AppStrings strings = settings_.strings();
  // filling_ marks the refill, and filterChosen ignores any activation during it.
  filling_ = true;
  filter_->clear();
  // The first entry carries kAllGames as its data, which filterChosen tells apart from group keys.
  filter_->addItem(strings.catalogAllGames(), QString::fromLatin1(kAllGames));
  for (const ScreenshotGameGroup& group : groups) {
    // Entries read like "Name (3)" and carry the group key as their data.
    filter_->addItem(screenshotGroupName(strings, group) + QStringLiteral(" (") +
                         QString::number(group.screenshots().size()) + u')',
                     group.key());
  }
  // findData gives -1 when the key is not listed, and qMax turns that into row 0, "All games". No
  // choice at all also selects row 0.
  const int shown = chosen ? filter_->findData(*chosen) : 0;
  filter_->setCurrentIndex(qMax(0, shown));
  filling_ = false;
}

void ScreenshotGalleryPage::filterChosen(int row) {
  if (filling_ || row < 0) return;
  const QString key = filter_->itemData(row).toString();
  // Any choice by the player ends the initial-game filter, even choosing that same game again.
  useInitialGameFilter_ = false;
  if (key == QLatin1String(kAllGames)) {
    selectedGroupKey_.reset();
  } else {
    selectedGroupKey_ = key;
  }
  rebuild();
}

void ScreenshotGalleryPage::openViewer(const QString& groupKey, int index) {
  const ScreenshotGridView* shown = grid(groupKey);
  // Only grids currently shown are considered; an unknown key or an empty grid opens nothing.
  if (!shown || shown->screenshots().isEmpty()) return;
  // At most one viewer is open from this page; the previous one is deleted first.
  if (viewer_) delete viewer_.data();
  viewer_ = showScreenshotViewer(this, shown->screenshots(), index, settings_.strings(), openUrl_);
}

ScreenshotViewerDialog* ScreenshotGalleryPage::viewer() const { return viewer_.data(); }

}  // namespace tessora::ui
