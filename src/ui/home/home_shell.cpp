/*
 * Runs the signed-in main screen: a sidebar for the wide layout, a header and bottom menu for the
 * narrow one, and a stack that holds one page per section plus at most one game page, all wrapped
 * in a download overlay and a route stack for pages pushed on top. Navigation requests set
 * `section_` and `openedGameId_`, `showCurrentPage` switches the stack, and `rebuild` recomputes
 * the navigation state for sidebar, menu and header before `applyLayout` picks chrome and swipe
 * strip by width. Controller signals and section watchers call `rebuild` whenever anything shown
 * could change. Notices are drained from the account's centre into a queue and shown one at a
 * time, while failure reports open a dialog. When the session ends, every page bound to it is
 * deleted.
 */
#include "ui/home/home_shell.h"

#include "state/profile_controller.h"
#include "ui/profile/profile_settings_dialog.h"
#include "ui/home/invite_questions.h"

#include "utils/detached_task.h"
#include "state/account.h"
#include "state/account_security_controller.h"
#include "state/catalog_controller.h"
#include "state/downloads_controller.h"
#include "state/launch_controller.h"
#include "state/screenshot_gallery_controller.h"
#include "state/settings_controller.h"
#include "state/user_session.h"
#include "state/wallet_controller.h"
#include "ui/home/back_swipe.h"
#include "ui/home/floating_notice.h"
#include "ui/home/game_failure_dialog.h"
#include "ui/home/home_navigation.h"
#include "ui/home/page_header.h"
#include "ui/screenshots/screenshot_gallery_page.h"
#include "ui/profile/app_settings_page.h"
#include "ui/settings/download_panels.h"
#include "ui/settings/game_settings_dialog.h"
#include "ui/theme/launcher_theme.h"
#include "ui/wallet/top_up_screens.h"
#include "ui/wallet/wallet_widgets.h"
#include "ui/widgets/auth_widgets.h"
#include "ui/widgets/sheet_host.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace tessora::ui {

namespace {

// Throws when the account has no session, so a shell can only be built for a signed-in account,
// and it fails before any widget exists.
UserSession& signedInSession(Account& account) {
  if (!account.session()) throw std::invalid_argument("The home shell needs a signed-in user");
  return *account.session();
}

}  // namespace

// `sections_` is built from the moved-in `pages_` member, not the parameter. It uses the pages'
// own registry factory when one is set, else the launcher's sections. `context_` hands pages
// callbacks that route their requests back into this shell's methods.
HomeShell::HomeShell(Account& account, HomePages pages, HomeEnvironment environment, QWidget* parent)
    : QWidget(parent),
      account_(account),
      session_(&signedInSession(account)),
      pages_(std::move(pages)),
      sections_(pages_.sections ? pages_.sections(pages_) : launcherHomeSections(pages_)),
      environment_(environment.withSystemDefaults()),
      context_{account,
               signedInSession(account),
               account.settings(),
               environment_,
               [this](const QString& gameId) { openGame(gameId); },
               [this] { closeGame(); },
               [this](HomeSection section) { openSection(section); },
               [this](const QString& text, NoticeKind kind) { showNotice(text, kind); },
               [this] { showGameSettings(); },
               [this] { openAppSettings(); },
               [this](const std::optional<QString>& gameId, const std::optional<QString>& gameTitle) {
                 openGameScreenshots(gameId, gameTitle);
               }} {
  setObjectName(QStringLiteral("home_shell"));
  // Fills the area behind the pages with the page colour rather than leaving it to the parent.
  setAutoFillBackground(true);
  QPalette background = palette();
  background.setColor(QPalette::Window, QColor(palette::kPageBackground));
  setPalette(background);

  // Sidebar and bottom menu are built from the same registry, so both list the same sections in
  // their declared places.
  sidebar_ = new HomeSidebar(sections_, this);
  header_ = new NarrowHeader(this);
  // Tile and pill show the same wallet. Both top-up requests go to `showTopUp`, which picks its
  // presentation by the current layout.
  auto* balanceTile = new BalanceTile(session_->wallet(), account_.settings());
  sidebar_->setBalanceTile(balanceTile);
  auto* balancePill = new BalancePill(session_->wallet(), account_.settings());
  header_->setBalancePill(balancePill);
  connect(balanceTile, &BalanceTile::topUpRequested, this, &HomeShell::showTopUp);
  connect(balancePill, &BalancePill::topUpRequested, this, &HomeShell::showTopUp);
  menu_ = new BottomMenu(sections_, this);
  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("home_body"));
  stack_ = new QStackedWidget(body_);
  stack_->setObjectName(QStringLiteral("home_pages"));
  auto* bodyLayout = new QVBoxLayout(body_);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->addWidget(stack_);
  // The strip is a child of `body_` but not in its layout, so it floats over the page.
  // `applyLayout` sizes, shows and raises it, and it stays hidden until then.
  swipeStrip_ = new BackSwipeStrip(body_);
  swipeStrip_->hide();

  // Header above, menu below, and only the body stretches, so header and menu keep their own
  // heights.
  auto* column = new QVBoxLayout();
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(header_);
  column->addWidget(body_, 1);
  column->addWidget(menu_);
  auto* content = new QWidget();
  content->setObjectName(QStringLiteral("home_content"));
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(sidebar_);
  row->addLayout(column, 1);
  // The downloads and the running game float over everything; pages opened "as a new page" go
  // over that.
  overlay_ = new DownloadOverlayHost(account_.downloads(), account_.settings(), &session_->launch(), content);
  // A game opened from the downloads goes through `openGame` like any other.
  overlay_->setOpenGame([this](const QString& gameId) { openGame(gameId); });
  // Pushed pages such as the app settings sit above the overlay on this stack. `handleSystemBack`
  // pops them before any in-shell back.
  routes_ = new PageStack(overlay_, this);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->addWidget(routes_);

  connect(sidebar_, &HomeSidebar::sectionRequested, this, &HomeShell::openSection);
  connect(sidebar_, &HomeSidebar::signOutRequested, this, &HomeShell::signOut);
  connect(sidebar_, &HomeSidebar::gameSettingsRequested, this, &HomeShell::showGameSettings);
  connect(menu_, &BottomMenu::sectionRequested, this, &HomeShell::openSection);
  // `closeGame` returns early when no game is open, so this back only acts on a game page.
  connect(header_, &NarrowHeader::backRequested, this, &HomeShell::closeGame);
  // Nested back runs in order: close a game, then the page's own back, then the section's back
  // target.
  connect(swipeStrip_, &BackSwipeStrip::backRequested, this, &HomeShell::handleNestedBack);

  // A periodic silent catalogue refresh. When the application state is followed, it stops while
  // the app is inactive and restarts on activation.
  refreshTimer_ = new QTimer(this);
  refreshTimer_->setObjectName(QStringLiteral("home_refresh_timer"));
  refreshTimer_->setInterval(kRefreshIntervalMs);
  connect(refreshTimer_, &QTimer::timeout, this, &HomeShell::refreshCatalogSilently);
  if (environment_.followApplicationState) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &HomeShell::setApplicationState);
  }
  refreshTimer_->start();

  // What the navigation and the header show.
  // Busy: any operation of the account, its settings and downloads, or the account security.
  connect(&account_, &Account::busyChanged, this, &HomeShell::rebuild);
  connect(&account_.settings(), &SettingsController::busyChanged, this, &HomeShell::rebuild);
  connect(&account_.downloads(), &DownloadsController::busyChanged, this, &HomeShell::rebuild);
  connect(&session_->security(), &AccountSecurityController::busyChanged, this, &HomeShell::rebuild);
  connect(&account_.settings(), &SettingsController::languageChanged, this, &HomeShell::rebuild);
  connect(session_, &UserSession::userChanged, this, &HomeShell::rebuild);
  connect(&session_->profile(), &ProfileController::profileChanged, this, &HomeShell::rebuild);
  connect(&session_->catalog(), &CatalogController::gamesChanged, this, &HomeShell::rebuild);
  connect(&session_->launch(), &LaunchController::runningGameChanged, this, &HomeShell::rebuild);
  // Seeded before the connection so that a game already running at construction still counts as
  // running when it ends, and its end still triggers a screenshot refresh.
  wasGameRunning_ = session_->launch().runningGame().has_value();
  connect(&session_->launch(), &LaunchController::runningGameChanged, this, &HomeShell::runningGameChanged);
  connect(&account_, &Account::sessionEnding, this, &HomeShell::sessionEnding);
  // Whatever shows or hides a section or changes its badge.
  for (const HomeSectionEntry& entry : sections_.all()) {
    // The receiver is the shell, so these connections end with it.
    if (entry.watch) entry.watch(context_, this, [this] { rebuild(); });
  }
  // Invitations from links: asked about once the main screen is shown.
  InviteQuestionActions inviteActions;
  inviteActions.openFriends = [this] { openSection(HomeSection::friends); };
  inviteActions.showError = [this](const QString& text) { showNotice(text, NoticeKind::error); };
  invites_ = new InviteQuestions(this, account_, *session_, std::move(inviteActions));
  // Right after a registration the character step comes first.
  if (session_->showCharacterOnboarding() && sections_.find(HomeSection::character)) section_ = HomeSection::character;
  // Notices are shown after the current frame, never in the middle of the change that posted them.
  connect(&account_.notices(), &NoticeCentre::posted, this,
          [this] { QTimer::singleShot(0, this, &HomeShell::takeNotices); });
  // Creates the current section's page before `rebuild`, which may then move to Home if that
  // section is hidden.
  showCurrentPage();
  rebuild();
  // Picks up notices posted before the shell existed, once the first frame is done.
  QTimer::singleShot(0, this, &HomeShell::takeNotices);
  refreshScreenshots();
}

// Cuts the notice's `destroyed` handler first, so the notice dying with the shell posts nothing to
// it. The failure dialog is deleted here explicitly.
HomeShell::~HomeShell() {
  refreshTimer_->stop();
  waiting_.clear();
  if (notice_) disconnect(notice_.data(), nullptr, this, nullptr);
  if (failureDialog_) delete failureDialog_.data();
}

FloatingNotice* HomeShell::notice() const { return notice_; }

GameFailureDialog* HomeShell::failureDialog() const { return failureDialog_; }

// Inclusive: a width exactly at `kWideLayoutFrom` is wide.
bool HomeShell::isWideLayout() const { return width() >= kWideLayoutFrom; }

QWidget* HomeShell::currentPage() const { return stack_->currentWidget(); }

// --- Navigation ----------------------------------------------------------------------------------

void HomeShell::openSection(HomeSection section) {
  // Unknown or hidden sections are ignored. Any open game is dropped so the section page shows.
  // The `opened` hook runs after the switch and gets the page, creating it if needed.
  const HomeSectionEntry* entry = sections_.find(section);
  if (!entry || !entry->isVisible(context_)) return;
  section_ = section;
  openedGameId_.reset();
  showCurrentPage();
  if (entry->opened) entry->opened(context_, sectionPage(section));
  rebuild();
}

void HomeShell::openGameScreenshots(const std::optional<QString>& gameId, const std::optional<QString>& gameTitle) {
  ScreenshotGalleryController* gallery = account_.screenshots();
  // Nothing happens without a gallery or when there are no screenshots for that game.
  if (!gallery || gallery->screenshotsForGame(gameId, gameTitle).isEmpty()) return;
  openSection(HomeSection::screenshots);
  // `openSection` can refuse (the section hidden), so the gallery is only pointed at the game if
  // it really opened.
  if (section_ != HomeSection::screenshots) return;
  if (auto* page = dynamic_cast<ScreenshotGalleryPage*>(sectionPages_.value(HomeSection::screenshots))) {
    page->setInitialGame(gameId, gameTitle);
  }
}

void HomeShell::refreshScreenshots() {
  // No refresh once the account is disposed.
  if (ScreenshotGalleryController* gallery = account_.screenshots(); gallery && !account_.isDisposed()) {
    gallery->refreshInBackground();
  }
}

void HomeShell::runningGameChanged() {
  const bool running = session_ && session_->launch().runningGame().has_value();
  // A game that just ended may have left new screenshots.
  if (wasGameRunning_ && !running) QTimer::singleShot(0, this, &HomeShell::refreshScreenshots);
  wasGameRunning_ = running;
}

void HomeShell::openGame(const QString& gameId) {
  // Resetting to Home means closing the game returns to Home, whatever section it was opened from.
  section_ = HomeSection::home;
  openedGameId_ = gameId;
  // A game page opened from another game's page replaces it.
  if (gamePage_) {
    stack_->removeWidget(gamePage_);
    gamePage_->hide();
    gamePage_->deleteLater();
  }
  // Cleared so `rebuild` never retitles a frame that is being deleted.
  emptyGameFrame_ = nullptr;
  // Without a factory, an empty frame stands in; `rebuild` titles it with the game's name. A
  // factory may return null, in which case nothing is added and `showCurrentPage` falls back to
  // the Home page.
  if (pages_.gamePage) {
    gamePage_ = pages_.gamePage(context_, gameId, stack_);
  } else {
    emptyGameFrame_ = new EmptyPageFrame(QString(), stack_);
    gamePage_ = emptyGameFrame_;
  }
  if (gamePage_) {
    // A default object name is set only when the factory gave none.
    gamePage_->setObjectName(gamePage_->objectName().isEmpty() ? QStringLiteral("home_game_page")
                                                                : gamePage_->objectName());
    stack_->addWidget(gamePage_);
  }
  showCurrentPage();
  rebuild();
}

void HomeShell::closeGame() {
  // A no-op when no game is open.
  if (!openedGameId_) return;
  openedGameId_.reset();
  if (gamePage_) {
    // Deleted once the event that closed it has been handled (the page's own button may be calling).
    stack_->removeWidget(gamePage_);
    gamePage_->hide();
    gamePage_->deleteLater();
  }
  // Cleared so `showCurrentPage` picks the section page again.
  gamePage_ = nullptr;
  emptyGameFrame_ = nullptr;
  showCurrentPage();
  rebuild();
}

HomeSectionPage* HomeShell::currentSectionPage() const {
  // Null while a game is open or when the section's page is not a `HomeSectionPage` (for example
  // an empty frame).
  if (openedGameId_) return nullptr;
  return dynamic_cast<HomeSectionPage*>(sectionPages_.value(section_));
}

// Back is possible from a game, from a page with its own history, or from a section with a back
// target. Home has none, so on Home with no page history this is false.
bool HomeShell::canGoBack() const {
  if (openedGameId_) return true;
  if (const HomeSectionPage* page = currentSectionPage(); page && page->canGoBack()) return true;
  const HomeSectionEntry* entry = sections_.find(section_);
  return entry && entry->back.has_value();
}

void HomeShell::handleNestedBack() {
  if (openedGameId_) {
    closeGame();
    return;
  }
  // `goBack` returns true when the page handled it; `rebuild` then updates header, strip and
  // chrome for the page's new state.
  if (HomeSectionPage* page = currentSectionPage(); page && page->goBack()) {
    rebuild();
    return;
  }
  const HomeSectionEntry* entry = sections_.find(section_);
  if (entry && entry->back) openSection(*entry->back);
}

// Returns whether back was consumed. Pushed routes are popped in any layout, but nested back only
// applies in the narrow layout. For example, narrow on Friends with back set to Home opens Home
// and returns true, while on Home it returns false and the event goes on.
bool HomeShell::handleSystemBack() {
  if (routes_->depth() > 1) {
    routes_->pop();
    return true;
  }
  if (isWideLayout() || !canGoBack()) return false;
  handleNestedBack();
  return true;
}

void HomeShell::keyPressEvent(QKeyEvent* event) {
  const bool back = event->key() == Qt::Key_Back ||
                    (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier);
  if (back && handleSystemBack()) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void HomeShell::showCurrentPage() {
  // Falls back to the section page when a game id is set but the factory returned no page.
  QWidget* page = openedGameId_ && gamePage_ ? gamePage_.data() : sectionPage(section_);
  if (page) stack_->setCurrentWidget(page);
}

// Pages are created on first use and cached. A missing or null factory result becomes an empty
// frame titled with the section, remembered in `emptyFrames_` so it can be retitled later. The
// wide flag is set at creation because `applyLayout` only pushes it on a layout switch.
QWidget* HomeShell::sectionPage(HomeSection section) {
  if (QWidget* page = sectionPages_.value(section)) return page;
  const HomeSectionEntry* entry = sections_.find(section);
  if (!entry) return nullptr;
  QWidget* page = entry->page ? entry->page(context_, stack_) : nullptr;
  if (auto* sectionPage = dynamic_cast<HomeSectionPage*>(page)) sectionPage->setWideLayout(isWideLayout());
  if (!page) {
    auto* frame = new EmptyPageFrame(entry->titleIn(account_.strings()), stack_);
    emptyFrames_.insert(section, frame);
    page = frame;
  }
  sectionPages_.insert(section, page);
  stack_->addWidget(page);
  return page;
}

// --- Layout --------------------------------------------------------------------------------------

void HomeShell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyLayout();
}

void HomeShell::applyLayout() {
  const bool wide = isWideLayout();
  // `wide_` holds the last layout applied, so sidebar, notice margin and page modes change only
  // when the layout actually switches.
  if (wide_ != wide) {
    wide_ = wide;
    sidebar_->setVisible(wide);
    if (notice_) notice_->setTopMargin(noticeTopMargin());
    for (QWidget* page : std::as_const(sectionPages_)) {
      if (auto* sectionPage = dynamic_cast<HomeSectionPage*>(page)) sectionPage->setWideLayout(wide);
    }
  }
  // Chrome and swipe are recomputed on every call, since they also depend on the current section
  // and page.
  const bool chrome = narrowChromeShown();
  header_->setVisible(chrome);
  menu_->setVisible(chrome);
  // In the wide layout the overlay is offset by the sidebar's width.
  overlay_->setLayoutMode(wide, chrome, wide ? LauncherTheme::textSpace(HomeSidebar::kWidth) : 0);
  const bool swipe = !wide && canGoBack();
  swipeStrip_->setVisible(swipe);
  if (swipe) {
    // The strip covers the body's left edge at full height and is raised above the current page.
    swipeStrip_->setGeometry(0, 0, BackSwipeStrip::kWidth, body_->height());
    swipeStrip_->raise();
  }
}

bool HomeShell::narrowChromeShown() const {
  if (isWideLayout()) return false;
  if (openedGameId_) return true;
  const HomeSectionEntry* entry = sections_.find(section_);
  // Sections marked full-screen, or pages that fill the narrow screen themselves, hide header and
  // menu. A game page always keeps them.
  if (entry && entry->narrowFullScreen) return false;
  const HomeSectionPage* page = currentSectionPage();
  return !(page && page->fillsNarrowScreen());
}

// 16 in the wide layout, 76 in the narrow one.
int HomeShell::noticeTopMargin() const { return isWideLayout() ? 16 : 64 + 12; }

void HomeShell::rebuild() {
  // Signals can still arrive while the account is being disposed; nothing is read then.
  if (account_.isDisposed()) return;
  const AppStrings strings = account_.strings();

  // A section that was hidden while shown (the last screenshot deleted, the review right gone) gives
  // way to Home.
  if (session_) {
    const HomeSectionEntry* current = sections_.find(section_);
    // If the current section was hidden and a game is open, the game page stays shown; closing it
    // then lands on Home.
    if ((!current || !current->isVisible(context_)) && section_ != HomeSection::home) {
      section_ = HomeSection::home;
      if (!openedGameId_) showCurrentPage();
    }
  }

  NavigationState state;
  // No section is marked current while a game is open.
  state.current = openedGameId_ ? std::nullopt : std::optional<HomeSection>(section_);
  state.busy = isBusy();
  state.names = playerNamesOf(account_.user());
  if (session_ && session_->profile().userProfile() && session_->profile().userProfile()->avatar) {
    state.avatar = session_->profile().userProfile()->avatar->bestUrl();
  }
  state.gameSettingsAvailable = true;
  for (const HomeSectionEntry& entry : sections_.all()) {
    // Without a session, every section reads as hidden and no badges are stored.
    state.visible.insert(entry.section, session_ && entry.isVisible(context_));
    if (session_) state.badges.insert(entry.section, entry.badgeCount(context_));
  }
  sidebar_->update(strings, state);
  menu_->update(strings, state);

  const HomeSectionEntry* entry = sections_.find(section_);
  QString title = entry ? entry->titleIn(strings) : QString();
  // The header shows the game's catalogue title, else the running game's title when the ids match,
  // else nothing. A game that left the catalogue while still running keeps its name this way.
  if (openedGameId_ && session_) {
    title.clear();
    for (const LauncherGame& game : session_->catalog().games()) {
      if (game.id() == *openedGameId_) {
        title = game.title();
        break;
      }
    }
    const std::optional<LauncherGame>& running = session_->launch().runningGame();
    if (title.isEmpty() && running && running->id() == *openedGameId_) title = running->title();
  }
  header_->update(title, openedGameId_.has_value(), strings.goBack());
  // Retitles the empty frames on each rebuild, so a language change reaches them.
  for (auto it = emptyFrames_.cbegin(); it != emptyFrames_.cend(); ++it) {
    it.value()->setTitle(sections_.find(it.key())->titleIn(strings));
  }
  if (emptyGameFrame_) emptyGameFrame_->setTitle(title);

  // Runs last because chrome and swipe depend on the state just changed.
  applyLayout();
}

// --- Notices -------------------------------------------------------------------------------------

int HomeShell::noticeDurationMs(const Notice& notice) {
  // The unsupported-core notice keeps its own duration whatever its kind.
  if (notice.code == NoticeCode::gameCoreVersionUnsupported) return kOutdatedCoreNoticeMs;
  return notice.kind == NoticeKind::error ? kErrorNoticeMs : kSuccessNoticeMs;
}

void HomeShell::takeNotices() {
  // The flag makes a call that arrives while draining return at once.
  if (account_.isDisposed() || takingNotices_) return;
  takingNotices_ = true;
  NoticeCentre& centre = account_.notices();
  // Each notice is taken once: the centre forgets it, the shell shows it in its turn.
  while (!centre.pending().isEmpty()) {
    // Reads the first notice again each round, since `dismiss` removes it from `pending`. Failure
    // reports skip the queue and open the dialog immediately.
    const Notice notice = centre.pending().first();
    centre.dismiss(notice.id);
    if (notice.failureReport) {
      showFailureDialog(notice.failureReport->details, notice.failureReport->logPath);
    } else {
      waiting_.append(notice);
    }
  }
  takingNotices_ = false;
  showNextNotice();
}

void HomeShell::showNextNotice() {
  // Only one notice shows at a time. The next one is scheduled when the current notice is
  // destroyed.
  if (notice_ || waiting_.isEmpty()) return;
  const Notice next = waiting_.takeFirst();
  showNotice(next.text, next.kind, noticeDurationMs(next));
  // When its time is up, the next one follows.
  connect(notice_.data(), &QObject::destroyed, this,
          [this] { QTimer::singleShot(0, this, &HomeShell::showNextNotice); });
}

void HomeShell::showNotice(const QString& text, NoticeKind kind) {
  // Default duration by kind.
  showNotice(text, kind, kind == NoticeKind::error ? kErrorNoticeMs : kSuccessNoticeMs);
}

void HomeShell::showNotice(const QString& text, NoticeKind kind, int durationMs) {
  // Replaces any notice on screen.
  if (notice_) delete notice_.data();
  // Over an open sheet (the failure dialog's own notices) rather than under its backdrop.
  QDialog* sheet = topSheet(window());
  // With a sheet open, the notice goes on the sheet's parent so it shows above the sheet's
  // backdrop.
  QWidget* host = sheet ? sheet->parentWidget() : this;
  notice_ = new FloatingNotice(text, kind, durationMs, host, noticeTopMargin());
}

void HomeShell::showFailureDialog(const QString& report, const QString& logPath) {
  // Only one failure dialog at a time; an older one is deleted. `WA_DeleteOnClose` frees it on
  // close and clears the pointer.
  if (failureDialog_) delete failureDialog_.data();
  auto* dialog = new GameFailureDialog(account_.strings(), report, logPath, environment_.openUrl, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &GameFailureDialog::logFolderUnavailable, this,
          [this] { showNotice(account_.strings().technicalProblems(), NoticeKind::error); });
  failureDialog_ = dialog;
  presentSheet(dialog);
}

void HomeShell::showGameSettings() { showGameSettingsDialog(this, account_.settings(), environment_); }

void HomeShell::showTopUp() {
  if (!session_) return;
  // Modal style follows the layout at the moment of the request.
  showVeltoTopUpModal(isWideLayout(), this, routes_, session_->wallet(), account_.settings(), {environment_.openUrl});
}

void HomeShell::openAppSettings() {
  // The callback runs later from a pushed page, so it checks that the shell and its session still
  // exist before using them.
  QPointer<HomeShell> self(this);
  routes_->push(new AppSettingsPage(account_.settings(), environment_.openUrl, nullptr, [self] {
    if (!self || !self->session_) return;
    openProfileSettings(self, self->account_, *self->session_,
                        [self](const QString& text) { if (self) self->showNotice(text, NoticeKind::error); });
  }));
}

// --- Refresh and sign-out ------------------------------------------------------------------------

void HomeShell::setApplicationState(Qt::ApplicationState state) {
  // Coming back active refreshes at once and restarts the timer; any other state stops it.
  if (state == Qt::ApplicationActive) {
    refreshScreenshots();
    refreshCatalogSilently();
    refreshTimer_->start();
  } else {
    refreshTimer_->stop();
  }
}

void HomeShell::refreshCatalogSilently() {
  if (account_.isDisposed() || !session_) return;
  // Runs detached and is not awaited; the string labels the task.
  startDetached(session_->catalog().refreshGames(true), QStringLiteral("Catalogue refresh"));
}

bool HomeShell::isBusy() const {
  // Covers the same sources whose busy signals trigger `rebuild` in the constructor.
  return account_.isBusy() || account_.settings().isBusy() || account_.downloads().isBusy() ||
         (session_ && session_->security().isBusy());
}

void HomeShell::signOut() {
  // Ignored while anything is busy.
  if (isBusy()) return;
  startDetached(account_.signOut(), QStringLiteral("Sign-out"));
}

void HomeShell::sessionEnding() {
  // The pages use the session's controllers: they go with it. The shell itself is about to be
  // replaced by the signed-out screens.
  refreshTimer_->stop();
  // The pages are deleted immediately, not later, because they use the session's controllers. The
  // maps are cleared since their widgets are gone; `emptyFrames_` points into the deleted section
  // pages.
  delete invites_.data();
  if (gamePage_) delete gamePage_.data();
  emptyGameFrame_ = nullptr;
  openedGameId_.reset();
  for (QWidget* page : std::as_const(sectionPages_)) delete page;
  sectionPages_.clear();
  emptyFrames_.clear();
}

}  // namespace tessora::ui
