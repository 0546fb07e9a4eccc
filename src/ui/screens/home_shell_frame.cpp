/*
 * Builds the signed-in frame: a top bar carrying the user's login and a sign-out button, above a
 * body holding only a faded logo. The frame listens to the session controller's changed signal,
 * and refresh() then rewrites the login, the button text and whether the button is enabled.
 * Sign-out is started as a detached task.
 */
#include "ui/screens/home_shell_frame.h"

#include "services/detached_task.h"
#include "state/session_controller.h"
#include "ui/theme/launcher_theme.h"
#include "ui/widgets/launcher_widgets.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessora::ui {

HomeShellFrame::HomeShellFrame(SessionController& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("home_shell"));
  setAutoFillBackground(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  topBar_ = new LauncherTopBar(QStringLiteral("Tessora Launcher"), this);
  login_ = new QLabel(topBar_);
  login_->setObjectName(QStringLiteral("home_user_login"));
  login_->setFont(LauncherTheme::font(15, QFont::DemiBold));
  login_->setStyleSheet(QStringLiteral("color: #FFFFFF;"));
  signOut_ = new QPushButton(topBar_);
  signOut_->setObjectName(QStringLiteral("home_sign_out_button"));
  signOut_->setCursor(Qt::PointingHandCursor);
  signOut_->setFont(LauncherTheme::font(14, QFont::DemiBold));
  signOut_->setIcon(LauncherTheme::glyphIcon(Glyph::logout, 18, Qt::white));
  signOut_->setStyleSheet(QStringLiteral(
      "QPushButton { color: #FFFFFF; background: rgba(255,255,255,0.18); border: 1px solid rgba(255,255,255,0.55);"
      " border-radius: 10px; padding: 6px 14px; }"
      "QPushButton:hover { background: rgba(255,255,255,0.28); }"
      "QPushButton:disabled { color: rgba(255,255,255,0.6); }"));
  topBar_->addTrailing(login_);
  topBar_->addTrailing(signOut_);
  column->addWidget(topBar_);

  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("home_shell_body"));
  auto* bodyColumn = new QVBoxLayout(body);
  auto* mark = new LogoLabel(260, false, body);
  // The opacity effect is parented to the logo, so it lives as long as that widget, and dims it to
  // a quarter.
  auto* opacity = new QGraphicsOpacityEffect(mark);
  opacity->setOpacity(0.25);
  mark->setGraphicsEffect(opacity);
  bodyColumn->addStretch(1);
  bodyColumn->addWidget(mark, 0, Qt::AlignHCenter);
  bodyColumn->addStretch(1);
  // Stretch factor 1 gives the body all the height the top bar leaves.
  column->addWidget(body, 1);

  connect(signOut_, &QPushButton::clicked, this, &HomeShellFrame::signOut);
  connect(&session_, &SessionController::changed, this, &HomeShellFrame::refresh);
  refresh();
}

void HomeShellFrame::refresh() {
  const auto& user = session_.user();
  // With no signed-in user the login label is cleared rather than left showing the last name.
  login_->setText(user ? user->login() : QString());
  signOut_->setText(session_.strings().logOut());
  // The button is disabled while the session is busy; signOut() checks isBusy again, so a click
  // that lands anyway starts nothing.
  signOut_->setEnabled(!session_.isBusy());
}

void HomeShellFrame::signOut() {
  if (session_.isBusy()) return;
  startDetached(session_.signOut(), QStringLiteral("Sign-out"));
}

}  // namespace tessora::ui
