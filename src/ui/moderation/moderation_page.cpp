/*
 * Builds the moderation page as a fixed frame (title, subtitle, pending count, refresh button)
 * around a body whose content rebuild throws away and recreates from the controllers' current
 * state. With no review open the body shows the queue of cards, or a message in its place; with
 * one open it shows the detail with a launch banner. Opening a review shows the queue's record at
 * once and loads the full review in a detached task, and a serial number drops answers to requests
 * that were superseded or closed. Launching asks the controller, then maybe a world type, then
 * launches again with the choice, while updateBanner keeps the banner in step with the launch
 * controller.
 */
#include "ui/moderation/moderation_page.h"

#include "state/launch_controller.h"
#include "state/moderation_controller.h"
#include "state/settings_controller.h"
#include "ui/catalog/catalog_widgets.h"
#include "ui/moderation/moderation_review_widgets.h"
#include "ui/widgets/launcher_widgets.h"
#include "utils/detached_task.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace tessora::ui {


ModerationPage::ModerationPage(ModerationController& moderation, LaunchController& launch, SettingsController& settings,
                               ModerationPageActions actions, QWidget* parent)
    : QWidget(parent), moderation_(moderation), launch_(launch), settings_(settings), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("moderation_page"));
  // The page keeps the labels and refresh button the shared frame made. The scroll area is given
  // its content widget here, and body_ goes into the frame's column above a stretch that keeps
  // short content at the top.
  ScrollingPageFrame frame = buildScrollingPageFrame(this, QStringLiteral("moderation"));
  title_ = frame.title;
  subtitle_ = frame.subtitle;
  refresh_ = frame.refresh;
  frame.scroll->setWidget(frame.content);
  pending_ = makeMutedLabel(QString(), TextSize::small, frame.titleBlock);
  pending_->setObjectName(QStringLiteral("moderation_pending_count"));
  // The pending count sits in the title block under the subtitle, outside the rebuilt body, so
  // rebuild only changes its text.
  frame.titleBlock->layout()->addWidget(pending_);
  body_ = new QWidget(frame.content);
  body_->setObjectName(QStringLiteral("moderation_body"));
  auto* bodyColumn = new QVBoxLayout(body_);
  bodyColumn->setContentsMargins(0, 0, 0, 0);
  frame.column->addWidget(body_);
  frame.column->addStretch();
  message_ = new ShortMessage(this);

  connect(refresh_, &RefreshButton::clicked, this, &ModerationPage::refresh);
  // Each of these four signals can change which view is shown, so each rebuilds the whole body.
  for (auto signal : {&ModerationController::queueChanged, &ModerationController::loadingChanged,
                      &ModerationController::accessChanged, &ModerationController::errorChanged}) {
    connect(&moderation_, signal, this, &ModerationPage::rebuild);
  }
  // Launch state changes only touch the banner's busy and enabled state, not the rest of the page.
  connect(&launch_, &LaunchController::launchingGameChanged, this, &ModerationPage::updateBanner);
  connect(&launch_, &LaunchController::runningGameChanged, this, &ModerationPage::updateBanner);
  // A language change needs both steps: retranslate for the fixed frame, and rebuild for the
  // content, which reads its strings when it is built.
  connect(&settings_, &SettingsController::languageChanged, this, [this] {
    retranslate();
    rebuild();
  });
  retranslate();
  // This first rebuild records the layout class; builtFor_ starts at -1 so nothing counts as built
  // before it.
  rebuild();
}

ModerationPage::~ModerationPage() = default;

void ModerationPage::setWideLayout(bool wide) {
  if (wide_ == wide) return;
  wide_ = wide;
  rebuild();
}

void ModerationPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Recreating every widget on each resize step is avoided; only crossing one of the width
  // thresholds rebuilds.
  if (layoutClass() != builtFor_) rebuild();
}

// The width thresholds the layout changes at; a resize within one class keeps what is built.
int ModerationPage::layoutClass() const {
  // Counts the thresholds the width reaches, doubles the count and adds 1 for the wide layout. At
  // 700 pixels in the wide layout, 650 and 680 are reached, giving 2 * 2 + 1 = 5. At 1100 pixels
  // in the narrow layout, all five are reached, giving 10.
  int value = 0;
  for (const int threshold : {kBannerButtonBelowUnder, 680, 720, 900, kTwoColumnsFrom}) {
    if (width() >= threshold) ++value;
  }
  return value * 2 + (wide_ ? 1 : 0);
}

void ModerationPage::retranslate() {
  const AppStrings strings = settings_.strings();
  title_->setText(strings.moderationTitle());
  subtitle_->setText(strings.moderationSubtitle());
  refresh_->setToolTip(strings.refresh());
  refresh_->button()->setToolTip(strings.refresh());
}

void ModerationPage::refresh() {
  // Without the moderation right no request is started; rebuild shows the access-denied message in
  // that case.
  if (!moderation_.canModerate()) return;
  // The task runs on its own. Its outcome reaches the page only through the controller's queue,
  // loading and error signals connected in the constructor.
  startDetached(moderation_.refreshModerationQueue(false), QStringLiteral("Moderation queue refresh"));
}

void ModerationPage::showShortMessage(const QString& text) {
  // A notice callback from the owner takes precedence. The page's own ShortMessage is used only
  // when none was given.
  if (actions_.showNotice) {
    actions_.showNotice(text, NoticeKind::error);
  } else {
    message_->showText(text);
  }
}

// --- One review ----------------------------------------------------------------------------------

const ModerationReview& ModerationPage::shownReview() const { return fullReview_ ? *fullReview_ : *openReview_; }

void ModerationPage::openReview(const ModerationReview& review) {
  // The queue's record is kept so the detail can show at once. A full review of an earlier one is
  // dropped before the new load starts.
  openReview_ = review;
  fullReview_.reset();
  retryReview();
}

void ModerationPage::closeReview() {
  ++reviewSerial_;  // a request still on its way is forgotten
  openReview_.reset();
  fullReview_.reset();
  reviewError_.reset();
  reviewLoading_ = false;
  rebuild();
}

void ModerationPage::retryReview() {
  // Without an open review there is nothing to load.
  if (!openReview_) return;
  reviewError_.reset();
  reviewLoading_ = true;
  // The rebuild comes before the request so the progress bar shows while it runs.
  rebuild();
  // The incremented serial belongs to this request. Any later open, retry or close increments it
  // again, which makes this request's answer ignored.
  startDetached(loadReview(++reviewSerial_), QStringLiteral("Moderation review load"));
}

QCoro::Task<void> ModerationPage::loadReview(quint64 serial) {
  // The QPointer tells, after the await, whether the page was destroyed while the request ran.
  QPointer<ModerationPage> self(this);
  // Copied before the await, because openReview_ may be reset or replaced while the request runs.
  const ModerationReview requested = *openReview_;
  std::optional<ModerationReview> loaded;
  std::optional<QString> error;
  try {
    loaded = co_await moderation_.fetchModerationReview(requested);
  } catch (const std::exception& e) {
    error = cleanModerationError(QString::fromUtf8(e.what()));  // a service error's what() is its message
  } catch (...) {
    // Any other exception still counts as a failure, with an empty message, so the failed view
    // replaces the loading one. makeMessage then shows no body text.
    error = QString();
  }
  // A destroyed page or a newer serial means the answer belongs to nothing shown now, so it is
  // dropped without touching any state.
  if (!self || serial != reviewSerial_) co_return;
  reviewLoading_ = false;
  // On failure loaded stays empty, so shownReview falls back to the queue's record.
  fullReview_ = std::move(loaded);
  reviewError_ = std::move(error);
  rebuild();
}

QCoro::Task<void> ModerationPage::launchReview() {
  // A second press while a launch runs, or a press with no open review, does nothing.
  if (launching_ || !openReview_) co_return;
  QPointer<ModerationPage> self(this);
  launching_ = true;
  // The banner turns busy before the first await.
  updateBanner();
  // Copied so the whole launch uses the review as it was when pressed, even if the page rebuilds
  // or closes the review meanwhile.
  const ModerationReview review = shownReview();
  try {
    std::optional<LauncherWorldGenerationRequest> request = co_await moderation_.launchModerationReview(review);
    // A world type is asked for only when the first call returns a request and the page still
    // exists and is visible; otherwise the launch ends after that call.
    if (self && request && self->isVisible()) {
      const QStringList worldTypes = request->worldTypes;
      std::optional<QString> chosen;
      // The owner's question replaces the page's own dialog when given.
      if (actions_.askWorldType) {
        chosen = co_await actions_.askWorldType(this, worldTypes);
      } else {
        chosen = co_await askReviewWorldType(this, settings_.strings(), worldTypes);
      }
      // No chosen type, or a destroyed page, ends without the second call. The second call passes
      // the choice and the id of the first call's request.
      if (self && chosen) {
        co_await moderation_.launchModerationReview(review, *chosen, request->requestId);
      }
    }
  } catch (const std::exception& e) {
    // Errors are shown only while the page exists. Exceptions of any other type end the launch
    // without a message.
    if (self) showShortMessage(cleanModerationError(QString::fromUtf8(e.what())));
  } catch (...) {
  }
  // Once the page is destroyed, no member may be touched.
  if (!self) co_return;
  launching_ = false;
  updateBanner();
}

// --- Building ------------------------------------------------------------------------------------

void ModerationPage::rebuild() {
  // Recorded first, so resizeEvent compares later widths against the class this build was made
  // for.
  builtFor_ = layoutClass();
  const AppStrings strings = settings_.strings();
  pending_->setText(strings.moderationPendingCount(moderation_.moderationPendingCount()));
  refresh_->setRefreshing(moderation_.isLoadingModerationQueue());

  auto* column = static_cast<QVBoxLayout*>(body_->layout());
  // Every item of the body column is taken out, the previous content widget among them.
  while (QLayoutItem* item = column->takeAt(0)) {
    // Out of the page at once, deleted once the event that led here (a click inside it) is over.
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    // The layout item itself is deleted right away; only its widget waits for deleteLater.
    delete item;
  }
  // banner_ pointed into the old content. Clearing it makes updateBanner do nothing until
  // buildDetail creates a new one.
  banner_ = nullptr;
  // The new content goes into one fresh widget under body_, so the next rebuild has a single
  // widget to take out.
  auto* content = new QWidget(body_);
  auto* inner = new QVBoxLayout(content);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(spacing::kRegular);
  // An open review always wins over the queue, whatever state the queue is in.
  if (openReview_) {
    buildDetail(inner);
  } else {
    buildQueue(inner);
  }
  column->addWidget(content);
}

QWidget* ModerationPage::makeMessage(Glyph glyph, const QString& title, const QString& body, bool withRefresh,
                                     const QString& name) {
  // Parented to body_ here; adding it to the content's layout reparents it.
  auto* box = new QWidget(body_);
  box->setObjectName(name);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(spacing::kExtraWide, 48, spacing::kExtraWide, 48);
  column->setSpacing(spacing::kMedium);
  column->addWidget(makeGlyphLabel(glyph, 48, QColor(palette::kTextFaint), box), 0, Qt::AlignHCenter);
  auto* heading = makeReviewText(title, box);
  heading->setObjectName(name + QStringLiteral("_title"));
  heading->setAlignment(Qt::AlignCenter);
  heading->setFont(LauncherTheme::font(TextSize::title, QFont::Bold));
  column->addWidget(heading);
  if (!body.isEmpty()) {
    auto* text = makeReviewText(body, box);
    text->setObjectName(name + QStringLiteral("_body"));
    text->setAlignment(Qt::AlignCenter);
    LauncherTheme::setRole(text, role::kPlainTextMuted);
    column->addWidget(text);
  }
  if (withRefresh) {
    auto* again = new QPushButton(settings_.strings().refresh(), box);
    again->setObjectName(name + QStringLiteral("_refresh"));
    LauncherTheme::setRole(again, role::kOutlined);
    // One button serves both views: with a review open it reloads the review, otherwise it
    // refreshes the queue.
    connect(again, &QPushButton::clicked, this, [this] { openReview_ ? retryReview() : refresh(); });
    column->addWidget(again, 0, Qt::AlignHCenter);
  }
  return box;
}

void ModerationPage::buildQueue(QVBoxLayout* column) {
  const AppStrings strings = settings_.strings();
  const QList<ModerationReview>& queue = moderation_.moderationQueue();
  const std::optional<QString>& error = moderation_.moderationError();
  QWidget* parent = column->parentWidget();
  // The checks run in order of precedence: no right, then loading with an empty queue, then an
  // error with an empty queue, then an empty queue. A refresh that is loading or has failed over a
  // non-empty queue still shows the queue.
  if (!moderation_.canModerate()) {
    view_ = View::accessDenied;
    column->addWidget(makeMessage(Glyph::lock, strings.moderationAccessDenied(), QString(), false,
                                  QStringLiteral("moderation_access_denied")));
    return;
  }
  if (moderation_.isLoadingModerationQueue() && queue.isEmpty()) {
    view_ = View::loading;
    column->addWidget(new BusyIndicator(QColor(palette::kTopBar), 36, parent), 0, Qt::AlignHCenter);
    return;
  }
  if (error && queue.isEmpty()) {
    view_ = View::failed;
    column->addWidget(makeMessage(Glyph::cloudOff, *error, QString(), true, QStringLiteral("moderation_load_failed")));
    return;
  }
  if (queue.isEmpty()) {
    view_ = View::empty;
    column->addWidget(makeMessage(Glyph::checklist, strings.moderationEmptyTitle(), strings.moderationEmptyBody(), true,
                                  QStringLiteral("moderation_empty")));
    return;
  }
  view_ = View::queue;
  // With a queue on screen, an error becomes a banner above the cards instead of replacing them.
  if (error) {
    auto* banner = new QFrame(parent);
    banner->setObjectName(QStringLiteral("moderation_inline_error"));
    LauncherTheme::setRole(banner, role::kWarningBox);
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(spacing::kLarge, spacing::kMedium, spacing::kLarge, spacing::kMedium);
    row->addWidget(makeGlyphLabel(Glyph::errorOutline, 20, QColor(palette::kError), banner));
    auto* text = makeReviewText(*error, banner);
    LauncherTheme::setRole(text, role::kBannerText);
    LauncherTheme::setTone(text, Tone::danger);
    row->addWidget(text, 1);
    auto* retry = new QPushButton(strings.refresh(), banner);
    retry->setObjectName(QStringLiteral("moderation_inline_retry"));
    LauncherTheme::setRole(retry, role::kLink);
    connect(retry, &QPushButton::clicked, this, &ModerationPage::refresh);
    row->addWidget(retry);
    column->addWidget(banner);
  }
  auto* grid = new QGridLayout();
  grid->setSpacing(spacing::kRegular);
  // Two columns need both the wide layout and at least 1050 pixels. Their cards get a fixed height
  // so the two cards of a row line up.
  const bool twoColumns = wide_ && width() >= kTwoColumnsFrom;
  for (int i = 0; i < queue.size(); ++i) {
    auto* card = new ReviewQueueCard(strings, queue[i], actions_.loader, parent);
    if (twoColumns) card->setFixedHeight(kCardHeight);
    const ModerationReview review = queue[i];
    // The review is captured by value, so the lambda does not refer into the controller's list.
    connect(card, &ReviewQueueCard::openRequested, this, [this, review] { openReview(review); });
    // In two columns card 3 goes to row 1, column 1; in one column it goes to row 3, column 0.
    grid->addWidget(card, twoColumns ? i / 2 : i, twoColumns ? i % 2 : 0);
  }
  column->addLayout(grid);
}

void ModerationPage::buildDetail(QVBoxLayout* column) {
  const AppStrings strings = settings_.strings();
  QWidget* parent = column->parentWidget();
  // The back button heads every detail view, including the failed one.
  auto* back = new QPushButton(strings.moderationBackToQueue(), parent);
  back->setObjectName(QStringLiteral("moderation_back_to_queue"));
  back->setIcon(LauncherTheme::glyphIcon(Glyph::arrowBack, 18, QColor(palette::kSeed)));
  LauncherTheme::setRole(back, role::kLink);
  connect(back, &QPushButton::clicked, this, &ModerationPage::closeReview);
  column->addWidget(back, 0, Qt::AlignLeft);

  // A load error replaces the whole detail. Its refresh button retries the review, not the queue.
  if (reviewError_) {
    view_ = View::reviewFailed;
    column->addWidget(makeMessage(Glyph::errorOutline, strings.moderationReviewLoadFailed(), *reviewError_, true,
                                  QStringLiteral("moderation_review_failed")));
    return;
  }
  // While loading, the queue's record is shown under a progress bar whose range 0 to 0 makes it
  // indeterminate.
  view_ = reviewLoading_ ? View::reviewLoading : View::review;
  if (reviewLoading_) {
    auto* progress = new QProgressBar(parent);
    progress->setObjectName(QStringLiteral("moderation_review_progress"));
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedHeight(4);
    LauncherTheme::setRole(progress, role::kProgress);
    column->addWidget(progress);
  }
  banner_ = new ReviewLaunchBanner(strings, parent);
  // Under 650 pixels the launch button goes below the banner's text.
  banner_->setNarrow(width() < kBannerButtonBelowUnder);
  connect(banner_, &ReviewLaunchBanner::launchRequested, this,
          [this] { startDetached(launchReview(), QStringLiteral("Moderation review launch")); });
  column->addWidget(banner_);
  // The banner's state is set here once, and after that by updateBanner on launch changes.
  updateBanner();
  // The box is laid out for the page's current width; a resize across a threshold rebuilds it.
  column->addWidget(makeReviewDetailBox(strings, shownReview(), width(), actions_.loader, parent));
}

void ModerationPage::updateBanner() {
  // On the queue, or before a detail has been built, there is no banner to update.
  if (!banner_ || !openReview_) return;
  const ModerationReview& review = shownReview();
  ReviewLaunchState state;
  state.canLaunch = review.canLaunch();
  state.snapshotAvailable = review.snapshotAvailable;
  // Busy while this page launches, or while the launch controller is launching this review's game.
  state.busy = launching_ || launch_.isLaunchingGame(review.gameId);
  // Enabled only when nothing is busy, no game is launching or running, the review can launch and
  // the moderation right is held. For example, another game running disables the button without
  // showing it busy.
  state.enabled = !state.busy && !launch_.launchingGameId() && !launch_.runningProcess() && state.canLaunch &&
                  moderation_.canModerate();
  banner_->setState(state);
}

}  // namespace tessora::ui
