/*
 * Builds the panels that float over the bottom of the main screen: one for the download chosen by
 * primaryDownloadTask and one for the running game. DownloadOverlayHost reparents the given
 * content widget to fill itself and keeps a column holding both panels above it. refresh reads the
 * downloads and launch controllers, fills each panel, shows or hides it, then calls place. place
 * sizes and positions the column from the layout mode given to setLayoutMode. The host refreshes
 * on download list, progress, language and running-game changes, and places the column again on
 * every resize.
 */
#include "ui/settings/download_panels.h"

#include "state/game_launch_rules.h"
#include "state/downloads_controller.h"
#include "state/launch_controller.h"
#include "state/settings_controller.h"
#include "ui/theme/launcher_theme.h"
#include "ui/widgets/launcher_widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessora::ui {

namespace {

// Shared panel background: a rounded rectangle inset by half a pixel, so the antialiased edge is
// not clipped at the widget bounds.
void paintPanel(QWidget* panel) {
  QPainter painter(panel);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(panel->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius::kTile, radius::kTile);
  painter.fillPath(path, QColor(palette::kNotificationCard));
}

QLabel* panelLabel(const QString& key, TextSize size, QFont::Weight weight, const char* roleName, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(key);
  label->setFont(LauncherTheme::font(size, weight));
  LauncherTheme::setRole(label, roleName);
  return label;
}

// Joins label and value as "label: value". An empty or whitespace-only value shows as "-", so an
// empty speed reads "Speed: -".
QString labelled(const QString& label, const QString& value) {
  return label + QStringLiteral(": ") + (value.trimmed().isEmpty() ? QStringLiteral("-") : value);
}

}  // namespace

// Returns the first downloading task that is not the launcher update as soon as it is found. A
// downloading launcher update is only remembered and is returned if the loop ends without another.
// With [update, game A, game B] all downloading, the result is game A.
std::optional<DownloadTask> primaryDownloadTask(const QList<DownloadTask>& downloads) {
  std::optional<DownloadTask> update;
  for (const DownloadTask& task : downloads) {
    if (task.status != DownloadStatus::downloading) continue;
    if (task.id != download_ids::launcherUpdate) return task;
    if (!update) update = task;
  }
  return update;
}

QString progressPercentText(double progress) {
  // Non-finite progress counts as 0. A progress of 0.456 becomes 45.6 and is rounded to "46%",
  // while 1.3 is clamped to "100%".
  const double percent = std::clamp(std::isfinite(progress) ? progress * 100.0 : 0.0, 0.0, 100.0);
  return QString::number(qRound(percent)) + QStringLiteral("%");
}

// --- PinnedDownloadPanel -------------------------------------------------------------------------

PinnedDownloadPanel::PinnedDownloadPanel(DownloadsController& downloads, SettingsController& settings, QWidget* parent)
    : QWidget(parent), downloads_(downloads), settings_(settings) {
  setObjectName(QStringLiteral("download_panel"));
  installPaintedAccessibility();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 14, 18, 14);
  column->setSpacing(8);

  auto* top = new QHBoxLayout();
  top->setSpacing(12);
  top->addWidget(makeGlyphLabel(Glyph::download, 26, QColor(palette::kNotificationBadge), this));
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  title_ = panelLabel(QStringLiteral("download_panel_title"), TextSize::bodyLarge, QFont::Bold, role::kTextOnDark, this);
  item_ = panelLabel(QStringLiteral("download_panel_item"), TextSize::small, QFont::Normal, role::kTextOnDarkMuted, this);
  texts->addWidget(title_);
  texts->addWidget(item_);
  top->addLayout(texts, 1);
  percent_ = panelLabel(QStringLiteral("download_panel_percent"), TextSize::title, QFont::Bold, role::kAccentOnDark, this);
  top->addWidget(percent_);
  cancel_ = new QPushButton(this);
  cancel_->setObjectName(QStringLiteral("download_panel_cancel"));
  cancel_->setCursor(Qt::PointingHandCursor);
  LauncherTheme::setRole(cancel_, role::kPanelButton);
  // Cancels the task from the last setTask call. Before any setTask the id is empty, and a click
  // does nothing.
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (!taskId_.isEmpty()) downloads_.cancelDownload(taskId_);
  });
  top->addWidget(cancel_);
  column->addLayout(top);

  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("download_panel_progress"));
  // The 0..1000 range gives the bar per-mille steps; setTask maps progress 0..1 onto it.
  bar_->setRange(0, 1000);
  bar_->setTextVisible(false);
  bar_->setFixedHeight(6);
  LauncherTheme::setRole(bar_, role::kPanelProgress);
  column->addWidget(bar_);

  auto* values = new QGridLayout();
  values->setHorizontalSpacing(16);
  values->setVerticalSpacing(2);
  version_ = panelLabel(QStringLiteral("download_panel_version"), TextSize::caption, QFont::Normal, role::kTextOnDarkMuted, this);
  status_ = panelLabel(QStringLiteral("download_panel_status"), TextSize::caption, QFont::Normal, role::kTextOnDarkMuted, this);
  speed_ = panelLabel(QStringLiteral("download_panel_speed"), TextSize::caption, QFont::Normal, role::kTextOnDarkMuted, this);
  remaining_ = panelLabel(QStringLiteral("download_panel_remaining"), TextSize::caption, QFont::Normal, role::kTextOnDarkMuted, this);
  values->addWidget(version_, 0, 0);
  values->addWidget(status_, 0, 1);
  values->addWidget(speed_, 0, 2);
  values->addWidget(remaining_, 0, 3);
  column->addLayout(values);
}

// title_ stays null until the constructor creates it, so an empty name is returned before then.
QString PinnedDownloadPanel::paintedAccessibleName() const { return title_ ? title_->text() : QString(); }

// Strings are read fresh on every call, so a language change shows on the next refresh. Cancel is
// visible only when the downloads controller reports that this task can be cancelled.
void PinnedDownloadPanel::setTask(const DownloadTask& task) {
  const AppStrings strings = settings_.strings();
  taskId_ = task.id;
  title_->setText(strings.downloadSheetTitle());
  item_->setText(strings.downloadSheetItem() + QStringLiteral(": ") + task.title);
  percent_->setText(progressPercentText(task.progress));
  cancel_->setText(strings.downloadSheetCancel());
  cancel_->setVisible(downloads_.canCancelDownload(task));
  // The same clamping as progressPercentText but on the 0..1 scale, so 0.456 sets the bar to 456.
  const double progress = std::clamp(std::isfinite(task.progress) ? task.progress : 0.0, 0.0, 1.0);
  bar_->setValue(qRound(progress * 1000));
  version_->setText(labelled(strings.downloadSheetVersion(), task.version));
  // The status text is looked up by the enum's integer value.
  status_->setText(labelled(strings.downloadSheetStatus(), strings.downloadStatus(int(task.status))));
  speed_->setText(labelled(strings.downloadSheetSpeed(), task.speedLabel));
  remaining_->setText(labelled(strings.downloadSheetRemaining(), task.remainingLabel));
}

void PinnedDownloadPanel::paintEvent(QPaintEvent*) { paintPanel(this); }

// --- RunningGamePanel ----------------------------------------------------------------------------

QString RunningGamePanel::paintedAccessibleName() const { return title_ ? title_->text() : QString(); }

RunningGamePanel::RunningGamePanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("running_game_panel"));
  installPaintedAccessibility();
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(18, 12, 18, 12);
  row->setSpacing(12);
  row->addWidget(makeGlyphLabel(Glyph::gamepad, 26, QColor(palette::kSuccess).lighter(130), this));
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  title_ = panelLabel(QStringLiteral("running_game_title"), TextSize::bodyLarge, QFont::Bold, role::kTextOnDark, this);
  action_ = panelLabel(QStringLiteral("running_game_action"), TextSize::small, QFont::Normal, role::kLinkOnDark, this);
  texts->addWidget(title_);
  texts->addWidget(action_);
  row->addLayout(texts, 1);
  row->addWidget(makeGlyphLabel(Glyph::chevronRight, 22, QColor(palette::kTextOnDarkMuted), this));
}

void RunningGamePanel::setGame(const AppStrings& strings, const QString& gameTitle, std::optional<qint64> processId) {
  title_->setText(strings.runningGameBannerTitle(gameTitle));
  QString action = strings.runningGameBannerAction();
  // The process id is appended only when known, e.g. " · PID 4242".
  if (processId) action += QStringLiteral(" · PID ") + QString::number(*processId);
  action_->setText(action);
}

void RunningGamePanel::paintEvent(QPaintEvent*) { paintPanel(this); }

void RunningGamePanel::mouseReleaseEvent(QMouseEvent* event) {
  // Emits clicked only for a left-button release that ends inside the panel. Moving off the panel
  // before releasing cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
  QWidget::mouseReleaseEvent(event);
}

// --- DownloadOverlayHost -------------------------------------------------------------------------

DownloadOverlayHost::DownloadOverlayHost(DownloadsController& downloads, SettingsController& settings,
                                         LaunchController* launch, QWidget* content, QWidget* parent)
    : QWidget(parent), downloads_(downloads), settings_(settings), launch_(launch), content_(content) {
  setObjectName(QStringLiteral("download_overlay_host"));
  // The host takes ownership of content, and resizeEvent stretches it over the whole host.
  content_->setParent(this);
  column_ = new QWidget(this);
  column_->setObjectName(QStringLiteral("download_overlay_column"));
  auto* stack = new QVBoxLayout(column_);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(kPanelGap);
  downloadPanel_ = new PinnedDownloadPanel(downloads_, settings_, column_);
  runningPanel_ = new RunningGamePanel(column_);
  stack->addWidget(downloadPanel_);
  stack->addWidget(runningPanel_);
  // Opens the running game's page. The callback, controller and game are checked again at click
  // time, since the game may have ended or the controller may be gone.
  connect(runningPanel_, &RunningGamePanel::clicked, this, [this] {
    if (openGame_ && launch_ && launch_->runningGame()) openGame_(launch_->runningGame()->id());
  });
  connect(&downloads_, &DownloadsController::downloadsChanged, this, &DownloadOverlayHost::refresh);
  connect(&downloads_, &DownloadsController::downloadProgress, this, &DownloadOverlayHost::refresh);
  connect(&settings_, &SettingsController::languageChanged, this, &DownloadOverlayHost::refresh);
  // launch_ may be null, and then no running-game change is connected.
  if (launch_) connect(launch_, &LaunchController::runningGameChanged, this, &DownloadOverlayHost::refresh);
  refresh();
}

void DownloadOverlayHost::setLayoutMode(bool wide, bool bottomMenuShown, int leftInset) {
  // Does nothing when no value changed, so repeated calls cost no relayout.
  if (wide_ == wide && bottomMenuShown_ == bottomMenuShown && leftInset_ == leftInset) return;
  wide_ = wide;
  bottomMenuShown_ = bottomMenuShown;
  leftInset_ = leftInset;
  place();
}

void DownloadOverlayHost::setOpenGame(std::function<void(const QString&)> openGame) {
  openGame_ = std::move(openGame);
  // Refreshes, because openGame_ decides whether the running-game panel may show.
  refresh();
}

// Empty while no panel is visible.
QRect DownloadOverlayHost::panelsGeometry() const { return column_->isHidden() ? QRect() : column_->geometry(); }

void DownloadOverlayHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The content always fills the host; the column is then placed over it.
  content_->setGeometry(rect());
  place();
}

void DownloadOverlayHost::refresh() {
  const std::optional<DownloadTask> featured = primaryDownloadTask(downloads_.downloads());
  // The game panel needs a callback to open the game, a live launch controller and a running game.
  const bool showGame = openGame_ && launch_ && launch_->runningGame().has_value();
  // A panel that is not shown keeps its last text; only its visibility changes.
  if (featured) downloadPanel_->setTask(*featured);
  if (showGame) runningPanel_->setGame(settings_.strings(), launch_->runningGame()->title(), launch_->runningProcessId());
  downloadPanel_->setVisible(featured.has_value());
  runningPanel_->setVisible(showGame);
  // A hidden column makes place return early and panelsGeometry return an empty rect.
  column_->setVisible(featured || showGame);
  place();
}

void DownloadOverlayHost::place() {
  // A hidden column is not positioned; refresh calls place again when the column shows.
  if (column_->isHidden()) return;
  const int side = wide_ ? kWideSideMargin : kNarrowSideMargin;
  const int bottom = bottomMenuShown_ ? kAboveBottomMenu : kBottomMargin;
  // The width between the side margins after the left inset, never negative.
  const int available = qMax(0, width() - leftInset_ - 2 * side);
  // Capped at kMaxPanelWidth. A 1200-wide host with a 240 inset and wide margins of 28 has 904
  // available, so the panel is 720 wide at x = 240 + 28 + 92 = 360.
  const int panelWidth = qMin(available, kMaxPanelWidth);
  // Activating the layout first makes heightForWidth reflect the panels' current visibility and
  // text.
  column_->layout()->activate();
  // Uses the height for the chosen width when the layout gives one, otherwise the size hint's
  // height.
  const int height = column_->layout()->heightForWidth(panelWidth) > 0 ? column_->layout()->heightForWidth(panelWidth)
                                                                      : column_->sizeHint().height();
  // Centred when the window is wider than a panel may be.
  column_->setGeometry(leftInset_ + side + (available - panelWidth) / 2, this->height() - bottom - height, panelWidth, height);
  // Raised so the column is drawn above its sibling, the content widget.
  column_->raise();
}

}  // namespace tessora::ui
