#include "ui/app/tessora_launcher_app.h"

#include "ui/messenger/messenger_window_screen.h"

#include "utils/detached_task.h"
#include "services/launch_arguments.h"
#include "state/settings_controller.h"
#include "ui/home/home_shell.h"
#include "ui/screens/auth_status_screens.h"
#include "ui/screens/sign_in_screens.h"
#include "ui/screens/welcome_screen.h"
#include "ui/theme/launcher_theme.h"
#include "ui/widgets/auth_widgets.h"
#include "ui/widgets/launcher_window_frame.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <stdexcept>

namespace tessora {

namespace {

bool isEntryScreen(TopScreen screen) {
  return screen == TopScreen::welcome || screen == TopScreen::login || screen == TopScreen::register_;
}

}  // namespace

TessoraLauncherApp::TessoraLauncherApp(TessoraLauncherAppValues values, QWidget* parent)
    : QWidget(parent), values_(std::move(values)) {
  if (!values_.platform) throw std::invalid_argument("TessoraLauncherApp needs the platform services");
  SessionOptions options = values_.sessionOptions;
  // The messenger window shows no gallery.
  if (!values_.messengerWindow && values_.screenshotService) options.screenshotSource = values_.screenshotService;
  account_ = std::make_unique<Account>(!values_.messengerWindow, *values_.platform, std::move(options));

  setObjectName(QStringLiteral("tessora_launcher_app"));
  setWindowTitle(QString::fromLatin1(kTitle));
  ui::LauncherTheme::applyTo(this);

  screenHost_ = new QWidget();
  screenLayout_ = new QStackedLayout(screenHost_);
  pages_ = new ui::PageStack(screenHost_);
  frame_ = new ui::LauncherWindowFrame(false, true, pages_, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(frame_);

  // The top screen follows who is signed in, the start-up states and the language.
  connect(account_.get(), &Account::sessionEnding, this, &TessoraLauncherApp::_dropHome);
  connect(account_.get(), &Account::sessionChanged, this, &TessoraLauncherApp::_build);
  connect(account_.get(), &Account::connectionStateChanged, this, &TessoraLauncherApp::_build);
  connect(account_.get(), &Account::busyChanged, this, &TessoraLauncherApp::_build);
  connect(&account_->settings(), &SettingsController::languageChanged, this, &TessoraLauncherApp::_build);
  // The start-up steps change the account several times before they first wait (settings read,
  // checking raised and, without a saved session, lowered again); only the screen they end in is built.
  startingUp_ = true;
  _startUp();
  startingUp_ = false;
  _build();
}

TessoraLauncherApp::~TessoraLauncherApp() {
  // The screens go first: they hold the account's parts.
  delete frame_;
  frame_ = nullptr;
  account_->dispose();
  account_.reset();
}

Account& TessoraLauncherApp::account() { return *account_; }

void TessoraLauncherApp::_startUp() {
  // In this order, none awaited; the automatic sign-in raises the checking flag before it first waits.
  startDetached(account_->initializeLocalEnvironment(), QStringLiteral("Local environment"));
  startDetached(account_->restoreSavedCredentials(true), QStringLiteral("Saved sign-in"));
  if (values_.initialFriendInviteToken) account_->queueFriendInvite(*values_.initialFriendInviteToken);
  if (values_.initialGameInviteId) {
    startDetached(account_->acceptGameInviteById(*values_.initialGameInviteId), QStringLiteral("Game invite"));
  }
}

void TessoraLauncherApp::handleIncomingLink(const QUrl& uri) {
  // Links without a friend token are dropped silently.
  if (auto token = friendInviteTokenFromUri(uri)) account_->queueFriendInvite(*token);
}

const std::optional<QString>& TessoraLauncherApp::pendingFriendInviteToken() const {
  return account_->pendingFriendInviteToken();
}

TopScreen TessoraLauncherApp::_screenFor() const {
  if (account_->isCheckingSavedSession()) return TopScreen::checking;
  if (account_->isAuthServiceUnavailable()) return TopScreen::connection;
  if (!account_->user()) {
    if (values_.messengerWindow) return TopScreen::login;
    switch (entryMode_) {
      case AuthEntryMode::login:
        return TopScreen::login;
      case AuthEntryMode::register_:
        return TopScreen::register_;
      case AuthEntryMode::welcome:
        break;
    }
    return TopScreen::welcome;
  }
  return TopScreen::home;
}

void TessoraLauncherApp::_build() {
  if (!account_ || startingUp_) return;
  if (appliedLanguage_ != account_->settings().language()) {
    appliedLanguage_ = account_->settings().language();
    setLocale(QLocale(appliedLanguage_));
  }
  frame_->setDark(!account_->user());

  const TopScreen target = _screenFor();
  topScreen_ = target;
  if (shown_ == target) return;
  const bool crossFade = shown_ && isEntryScreen(*shown_) && isEntryScreen(target);
  shown_ = target;
  _show(_buildHome(target), crossFade);
  emit topScreenChanged(target);
}

QWidget* TessoraLauncherApp::_buildHome(TopScreen screen) {
  Account& session = *account_;
  switch (screen) {
    case TopScreen::checking:
      return new ui::AuthBootstrapScreen(session);
    case TopScreen::connection:
      return new ui::AuthConnectionErrorScreen(session);
    case TopScreen::welcome:
      return new ui::WelcomeScreen(
          session, [this] { _setEntryMode(AuthEntryMode::login); },
          [this] { _setEntryMode(AuthEntryMode::register_); });
    case TopScreen::login:
      // The messenger window's sign-in screen has no callbacks: its registration link opens a page.
      if (values_.messengerWindow) return new ui::LoginScreen(session);
      return new ui::LoginScreen(session, [this] { _setEntryMode(AuthEntryMode::register_); });
    case TopScreen::register_:
      return new ui::RegisterScreen(
          session, [this] { _setEntryMode(AuthEntryMode::login); }, [this] { justRegistered_ = true; });
    case TopScreen::home:
      break;
  }
  if (values_.messengerWindow) {
    // The dialog of "--dialog-id" is opened once, at the first sign-in of this window.
    const qint64 dialogId = std::exchange(values_.initialDialogId, 0);
    return new ui::MessengerWindowScreen(session, dialogId);
  }
  return new ui::HomeShell(session, values_.homePages, values_.homeEnvironment);
}

void TessoraLauncherApp::_setEntryMode(AuthEntryMode mode) {
  entryMode_ = mode;
  _build();
}

void TessoraLauncherApp::_dropHome() {
  if (shown_ != TopScreen::home || !current_) return;
  screenLayout_->removeWidget(current_);
  delete current_;
  current_ = nullptr;
  shown_.reset();
}

void TessoraLauncherApp::_show(QWidget* screen, bool crossFade) {
  QWidget* old = current_;
  QPixmap snapshot;
  if (crossFade && old && old->isVisible() && ui::LauncherTheme::animationsEnabled()) snapshot = old->grab();

  screenLayout_->addWidget(screen);
  screenLayout_->setCurrentWidget(screen);
  current_ = screen;
  if (old) {
    // Removed now, deleted once the event that led here has been handled (a screen's own
    // operation may still be finishing).
    screenLayout_->removeWidget(old);
    old->hide();
    old->deleteLater();
  }
  if (snapshot.isNull()) return;

  // Cross-fade: the old screen's picture fades out (ease-in cubic) over the new screen fading in
  // (ease-out cubic).
  auto* overlay = new QLabel(screenHost_);
  overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
  overlay->setPixmap(snapshot);
  overlay->setGeometry(screenHost_->rect());
  auto* fadeOut = new QGraphicsOpacityEffect(overlay);
  overlay->setGraphicsEffect(fadeOut);
  overlay->show();
  overlay->raise();
  auto* fadeIn = new QGraphicsOpacityEffect(screen);
  fadeIn->setOpacity(0.0);
  screen->setGraphicsEffect(fadeIn);

  auto* fade = new QVariantAnimation(overlay);
  fade->setDuration(kCrossFadeMs);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  QPointer<QWidget> incoming(screen);
  connect(fade, &QVariantAnimation::valueChanged, overlay, [incoming, fadeIn, fadeOut](const QVariant& value) {
    const qreal t = value.toReal();
    fadeOut->setOpacity(1.0 - QEasingCurve(QEasingCurve::InCubic).valueForProgress(t));
    if (incoming) fadeIn->setOpacity(QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t));
  });
  connect(fade, &QVariantAnimation::finished, overlay, [incoming, overlay] {
    if (incoming) incoming->setGraphicsEffect(nullptr);
    overlay->deleteLater();
  });
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace tessora
