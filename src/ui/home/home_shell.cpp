#include "ui/home/home_shell.h"

#include "services/detached_task.h"
#include "state/session_controller.h"
#include "ui/home/back_swipe.h"
#include "ui/home/floating_notice.h"
#include "ui/home/game_failure_dialog.h"
#include "ui/home/home_navigation.h"
#include "ui/home/page_header.h"
#include "ui/profile/app_settings_page.h"
#include "ui/profile/profile_page.h"
#include "ui/settings/download_panels.h"
#include "ui/settings/game_settings_dialog.h"
#include "ui/theme/launcher_theme.h"
#include "ui/widgets/auth_widgets.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tessora::ui {

HomeShell::HomeShell(SessionController& session, HomePages pages, HomeEnvironment environment, QWidget* parent)
    : QWidget(parent),
      session_(session),
      pages_(std::move(pages)),
      environment_(environment.withSystemDefaults()),
      context_{session, [this](const QString& gameId) { openGame(gameId); }, [this] { closeGame(); }} {
  setObjectName(QStringLiteral("home_shell"));
  setAutoFillBackground(true);
  QPalette background = palette();
  background.setColor(QPalette::Window, QColor(palette::kPageBackground));
  setPalette(background);

  sidebar_ = new HomeSidebar(this);
  header_ = new NarrowHeader(this);
  menu_ = new BottomMenu(this);
  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("home_body"));
  stack_ = new QStackedWidget(body_);
  stack_->setObjectName(QStringLiteral("home_pages"));
  auto* bodyLayout = new QVBoxLayout(body_);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->addWidget(stack_);
  swipeStrip_ = new BackSwipeStrip(body_);
  swipeStrip_->hide();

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
  overlay_ = new DownloadOverlayHost(session_, content);
  overlay_->setOpenGame([this](const QString& gameId) { openGame(gameId); });
  routes_ = new PageStack(overlay_, this);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->addWidget(routes_);

  connect(sidebar_, &HomeSidebar::sectionRequested, this, &HomeShell::openSection);
  connect(sidebar_, &HomeSidebar::signOutRequested, this, &HomeShell::signOut);
  connect(sidebar_, &HomeSidebar::gameSettingsRequested, this, &HomeShell::showGameSettings);
  connect(menu_, &BottomMenu::sectionRequested, this, &HomeShell::openSection);
  connect(header_, &NarrowHeader::backRequested, this, &HomeShell::closeGame);
  connect(swipeStrip_, &BackSwipeStrip::backRequested, this, &HomeShell::handleNestedBack);

  refreshTimer_ = new QTimer(this);
  refreshTimer_->setObjectName(QStringLiteral("home_refresh_timer"));
  refreshTimer_->setInterval(kRefreshIntervalMs);
  connect(refreshTimer_, &QTimer::timeout, this, &HomeShell::refreshCatalogSilently);
  if (environment_.followApplicationState) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &HomeShell::setApplicationState);
  }
  refreshTimer_->start();

  connect(&session_, &SessionController::changed, this, &HomeShell::rebuild);
  showCurrentPage();
  rebuild();
}

HomeShell::~HomeShell() {
  refreshTimer_->stop();
  if (failureDialog_) delete failureDialog_.data();
}

FloatingNotice* HomeShell::notice() const { return notice_; }

GameFailureDialog* HomeShell::failureDialog() const { return failureDialog_; }

bool HomeShell::isWideLayout() const { return width() >= kWideLayoutFrom; }

QWidget* HomeShell::currentPage() const { return stack_->currentWidget(); }

// --- Navigation ----------------------------------------------------------------------------------

void HomeShell::openSection(HomeSection section) {
  section_ = section;
  openedGameId_.reset();
  showCurrentPage();
  rebuild();
}

void HomeShell::openGame(const QString& gameId) {
  section_ = HomeSection::home;
  openedGameId_ = gameId;
  // A game page opened from another game's page replaces it.
  if (gamePage_) {
    stack_->removeWidget(gamePage_);
    gamePage_->hide();
    gamePage_->deleteLater();
  }
  emptyGameFrame_ = nullptr;
  if (pages_.gamePage) {
    gamePage_ = pages_.gamePage(context_, gameId, stack_);
  } else {
    emptyGameFrame_ = new EmptyPageFrame(QString(), stack_);
    gamePage_ = emptyGameFrame_;
  }
  if (gamePage_) {
    gamePage_->setObjectName(gamePage_->objectName().isEmpty() ? QStringLiteral("home_game_page")
                                                                : gamePage_->objectName());
    stack_->addWidget(gamePage_);
  }
  showCurrentPage();
  rebuild();
}

void HomeShell::closeGame() {
  if (!openedGameId_) return;
  openedGameId_.reset();
  if (gamePage_) {
    // Deleted once the event that closed it has been handled (the page's own button may be calling).
    stack_->removeWidget(gamePage_);
    gamePage_->hide();
    gamePage_->deleteLater();
  }
  gamePage_ = nullptr;
  emptyGameFrame_ = nullptr;
  showCurrentPage();
  rebuild();
}

bool HomeShell::canGoBack() const { return openedGameId_.has_value() || section_ != HomeSection::home; }

void HomeShell::handleNestedBack() {
  if (openedGameId_) {
    closeGame();
  } else if (section_ != HomeSection::home) {
    openSection(HomeSection::home);
  }
}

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
  QWidget* page = openedGameId_ && gamePage_ ? gamePage_.data() : sectionPage(section_);
  if (page) stack_->setCurrentWidget(page);
}

QWidget* HomeShell::sectionPage(HomeSection section) {
  if (QWidget* page = sectionPages_.value(section)) return page;
  QWidget* page = nullptr;
  switch (section) {
    case HomeSection::home:
      if (pages_.games) page = pages_.games(context_, stack_);
      break;
    case HomeSection::catalog:
      if (pages_.catalog) page = pages_.catalog(context_, stack_);
      break;
    case HomeSection::settings:
      profilePage_ = new ProfilePage(session_, {[this] { showGameSettings(); }, [this] { openAppSettings(); }}, stack_);
      profilePage_->setWide(isWideLayout());
      page = profilePage_;
      break;
  }
  if (!page) {
    auto* frame = new EmptyPageFrame(sectionTitle(session_.strings(), section), stack_);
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
  if (wide_ != wide) {
    wide_ = wide;
    sidebar_->setVisible(wide);
    header_->setVisible(!wide);
    menu_->setVisible(!wide);
    if (notice_) notice_->setTopMargin(noticeTopMargin());
    if (profilePage_) profilePage_->setWide(wide);
  }
  overlay_->setLayoutMode(wide, !wide, wide ? HomeSidebar::kWidth : 0);
  const bool swipe = !wide && canGoBack();
  swipeStrip_->setVisible(swipe);
  if (swipe) {
    swipeStrip_->setGeometry(0, 0, BackSwipeStrip::kWidth, body_->height());
    swipeStrip_->raise();
  }
}

int HomeShell::noticeTopMargin() const { return isWideLayout() ? 16 : 64 + 12; }

void HomeShell::rebuild() {
  if (session_.isDisposed()) return;
  const AppStrings strings = session_.strings();

  NavigationState state;
  state.current = openedGameId_ ? std::nullopt : std::optional<HomeSection>(section_);
  state.busy = session_.isBusy();
  state.names = playerNamesOf(session_);
  state.gameSettingsAvailable = true;
  state.profileAvailable = true;
  sidebar_->update(strings, state);
  menu_->update(strings, state);

  QString title = sectionTitle(strings, section_);
  if (openedGameId_) {
    title.clear();
    for (const LauncherGame& game : session_.games()) {
      if (game.id() == *openedGameId_) {
        title = game.title();
        break;
      }
    }
    if (title.isEmpty() && session_.runningGame() && session_.runningGame()->id() == *openedGameId_) {
      title = session_.runningGame()->title();
    }
  }
  header_->update(title, openedGameId_.has_value(), strings.goBack());
  for (auto it = emptyFrames_.cbegin(); it != emptyFrames_.cend(); ++it) it.value()->setTitle(sectionTitle(strings, it.key()));
  if (emptyGameFrame_) emptyGameFrame_->setTitle(title);

  applyLayout();
  handleMessages();
}

// --- Messages ------------------------------------------------------------------------------------

void HomeShell::handleMessages() {
  // A message is remembered when seen and forgotten when the session no longer holds it, so the
  // same text set again later (another "Game launched.") is shown again.
  const std::optional<QString>& success = session_.successMessage();
  if (!success || success->isEmpty()) {
    lastSuccessShown_.reset();
  } else if (success != lastSuccessShown_) {
    lastSuccessShown_ = success;
    const QString text = *success;
    QTimer::singleShot(0, this, [this, text] {
      showNotice(text, NoticeKind::success, kSuccessNoticeMs);
      if (session_.successMessage() == text) session_.clearSuccessMessage();
    });
  }

  const std::optional<QString>& error = session_.errorMessage();
  if (!error || error->isEmpty()) {
    lastErrorShown_.reset();
  } else if (error != lastErrorShown_) {
    lastErrorShown_ = error;
    const QString text = *error;
    const bool failureReport = session_.gameFailureDetails() == error;
    const QString logPath = session_.gameFailureLogPath().value_or(QString());
    const bool outdatedCore = text == session_.strings().gameCoreVersionUnsupported();
    QTimer::singleShot(0, this, [this, text, failureReport, logPath, outdatedCore] {
      // Clearing the error clears the failure report with it.
      if (session_.errorMessage() == text) session_.clearErrorMessage();
      if (failureReport) {
        showFailureDialog(text, logPath);
      } else {
        showNotice(text, NoticeKind::error, outdatedCore ? kOutdatedCoreNoticeMs : kErrorNoticeMs);
      }
    });
  }
}

void HomeShell::showNotice(const QString& text, NoticeKind kind) {
  showNotice(text, kind, kind == NoticeKind::error ? kErrorNoticeMs : kSuccessNoticeMs);
}

void HomeShell::showNotice(const QString& text, NoticeKind kind, int durationMs) {
  if (notice_) delete notice_.data();
  notice_ = new FloatingNotice(text, kind, durationMs, this, noticeTopMargin());
}

void HomeShell::showFailureDialog(const QString& report, const QString& logPath) {
  if (failureDialog_) delete failureDialog_.data();
  auto* dialog = new GameFailureDialog(session_.strings(), report, logPath, environment_.openUrl, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &GameFailureDialog::logFolderUnavailable, this,
          [this] { showNotice(session_.strings().technicalProblems(), NoticeKind::error); });
  failureDialog_ = dialog;
  dialog->open();
}

void HomeShell::showGameSettings() { showGameSettingsDialog(this, session_, environment_); }

void HomeShell::openAppSettings() { routes_->push(new AppSettingsPage(session_, environment_.openUrl)); }

// --- Refresh and sign-out ------------------------------------------------------------------------

void HomeShell::setApplicationState(Qt::ApplicationState state) {
  if (state == Qt::ApplicationActive) {
    refreshCatalogSilently();
    refreshTimer_->start();
  } else {
    refreshTimer_->stop();
  }
}

void HomeShell::refreshCatalogSilently() {
  if (session_.isDisposed() || !session_.user()) return;
  startDetached(session_.refreshGames(true), QStringLiteral("Catalogue refresh"));
}

void HomeShell::signOut() {
  if (session_.isBusy()) return;
  startDetached(session_.signOut(), QStringLiteral("Sign-out"));
}

}  // namespace tessora::ui
