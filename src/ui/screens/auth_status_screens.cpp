/*
 * Builds the two status screens shown around the automatic sign-in, both on the same kind of page:
 * tinted background art under a centred glass card whose column each constructor fills. Each
 * screen keeps only labels and, for the connection error, a retry button. refresh() rewrites their
 * text from the account's current strings; it runs once at construction and again whenever
 * connectToAccountView reports a change. The retry button starts the account's saved-credential
 * restore as a detached task, so the screen tracks no progress of its own.
 */
#include "ui/screens/auth_status_screens.h"

#include "utils/detached_task.h"
#include "state/account.h"
#include "state/settings_controller.h"
#include "ui/screens/account_view_signals.h"
#include "tessora/build_config.h"
#include "ui/theme/launcher_theme.h"
#include "ui/widgets/launcher_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tessora::ui {

namespace {

// The background art with a tint and, centred, a dark glass card at most `maxWidth` wide; returns
// the card's column.
QVBoxLayout* makeCardPage(QWidget* page, qreal tint, int maxWidth) {
  // StackAll keeps both layers visible at once, so the art shows behind the content instead of one
  // page replacing the other.
  auto* layers = new QStackedLayout(page);
  layers->setStackingMode(QStackedLayout::StackAll);
  auto* art = new BackgroundArt(tint, page);
  auto* content = new QWidget(page);
  auto* outer = new QVBoxLayout(content);
  outer->setContentsMargins(24, 24, 24, 24);
  auto* row = new QHBoxLayout();
  auto* card = new RoundedCard(LauncherTheme::glassFill(), LauncherTheme::glassEdge(), radius::kGlassLarge, content);
  card->setObjectName(QStringLiteral("auth_status_card"));
  card->setMaximumWidth(maxWidth);
  card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  row->addStretch(1);
  // With stretch factors 1, 100 and 1, the card takes almost all spare width up to maxWidth and is
  // centred once that cap is reached; the outer vertical stretches centre it the same way in
  // height.
  row->addWidget(card, 100);
  row->addStretch(1);
  outer->addStretch(1);
  outer->addLayout(row);
  outer->addStretch(1);
  layers->addWidget(art);
  layers->addWidget(content);
  // Raising content keeps the card drawn above the art layer.
  content->raise();
  // The column is set on the card, so callers get the card back through column->parentWidget().
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(32, 32, 32, 28);
  column->setSpacing(14);
  return column;
}

QLabel* makeCentredText(const QString& key, TextSize size, QFont::Weight weight, const char* roleName,
                        QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(key);
  label->setFont(LauncherTheme::font(size, weight));
  LauncherTheme::setRole(label, roleName);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// --- AuthBootstrapScreen -------------------------------------------------------------------------

AuthBootstrapScreen::AuthBootstrapScreen(Account& account, QWidget* parent)
    : QWidget(parent), account_(account) {
  setObjectName(QStringLiteral("auth_bootstrap_loader"));
  // Tint 0.35 here against 0.55 on the connection error screen; each card is capped by its own
  // class's kMaxCardWidth, 420 here and 560 there.
  QVBoxLayout* column = makeCardPage(this, 0.35, kMaxCardWidth);
  QWidget* card = column->parentWidget();
  column->addWidget(new LogoLabel(170, true, card), 0, Qt::AlignHCenter);
  column->addSpacing(8);
  column->addWidget(new BusyIndicator(Qt::white, 36, card), 0, Qt::AlignHCenter);
  title_ = makeCentredText(QStringLiteral("checking_session_title"), TextSize::headline, QFont::Bold, role::kTextOnDark, card);
  subtitle_ = makeCentredText(QStringLiteral("checking_session_subtitle"), TextSize::body, QFont::Normal,
                              role::kTextOnDarkQuiet, card);
  column->addWidget(title_);
  column->addWidget(subtitle_);
  connectToAccountView(account_, this, [this] { refresh(); });
  // Calling refresh once directly fills the labels before any account change arrives.
  refresh();
}

void AuthBootstrapScreen::refresh() {
  const AppStrings strings = account_.strings();
  title_->setText(strings.checkingSessionTitle());
  subtitle_->setText(strings.checkingSessionSubtitle());
}

// --- AuthConnectionErrorScreen -------------------------------------------------------------------

AuthConnectionErrorScreen::AuthConnectionErrorScreen(Account& account, QWidget* parent)
    : QWidget(parent), account_(account) {
  setObjectName(QStringLiteral("auth_connection_error_screen"));
  QVBoxLayout* column = makeCardPage(this, 0.55, kMaxCardWidth);
  QWidget* card = column->parentWidget();
  column->addWidget(new LogoLabel(170, true, card), 0, Qt::AlignHCenter);
  column->addSpacing(6);

  auto* badge = new QLabel(card);
  badge->setObjectName(QStringLiteral("connection_warning_badge"));
  badge->setPixmap(LauncherTheme::glyphPixmap(Glyph::warning, 30, QColor(palette::kTopBar), 2.0));
  badge->setAlignment(Qt::AlignCenter);
  badge->setFixedSize(60, 60);
  LauncherTheme::setRole(badge, role::kConnectionBadge);
  column->addWidget(badge, 0, Qt::AlignHCenter);

  title_ = makeCentredText(QStringLiteral("connection_title"), TextSize::headlineLarge, QFont::Bold, role::kTextOnDark, card);
  body_ = makeCentredText(QStringLiteral("connection_body"), TextSize::body, QFont::Normal, role::kTextOnDarkBody,
                          card);
  advice_ = new QLabel(card);
  advice_->setObjectName(QStringLiteral("connection_advice"));
  advice_->setWordWrap(true);
  advice_->setFont(LauncherTheme::font(TextSize::small));
  LauncherTheme::setRole(advice_, role::kAdviceBox);
  retry_ = new QPushButton(card);
  retry_->setObjectName(QStringLiteral("auth_connection_retry_button"));
  LauncherTheme::setRole(retry_, role::kFilled);
  retry_->setCursor(Qt::PointingHandCursor);
  retry_->setMinimumHeight(52);
  retry_->setFont(LauncherTheme::font(TextSize::bodyLarge, QFont::DemiBold));
  retry_->setIcon(LauncherTheme::glyphIcon(Glyph::refresh, 20, Qt::white));
  retry_->setIconSize(QSize(20, 20));
  supportAddress_ = new QLabel(card);
  supportAddress_->setObjectName(QStringLiteral("connection_support_address"));
  supportAddress_->setAlignment(Qt::AlignCenter);
  // The support address is selectable by mouse and keyboard so it can be copied; its text is set
  // once here rather than in refresh(), so it does not change with the language.
  supportAddress_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  supportAddress_->setCursor(Qt::IBeamCursor);
  supportAddress_->setFont(LauncherTheme::font(TextSize::small));
  LauncherTheme::setRole(supportAddress_, role::kAddressOnDark);
  supportAddress_->setText(QString::fromUtf8(build::kSupportUrl));

  column->addWidget(title_);
  column->addWidget(body_);
  column->addWidget(advice_);
  column->addSpacing(4);
  column->addWidget(retry_);
  column->addWidget(supportAddress_);

  // Always enabled: a retry while one runs joins it.
  connect(retry_, &QPushButton::clicked, this, &AuthConnectionErrorScreen::retry);
  connectToAccountView(account_, this, [this] { refresh(); });
  refresh();
}

void AuthConnectionErrorScreen::refresh() {
  const AppStrings strings = account_.strings();
  title_->setText(strings.connectionUnavailableTitle());
  body_->setText(strings.connectionUnavailableBody());
  advice_->setText(strings.connectionUnavailableAdvice());
  retry_->setText(strings.tryAgain());
}

void AuthConnectionErrorScreen::retry() {
  // restoreSavedCredentials is called with true here and with false by the sign-in form's first
  // load; the task runs detached under the given name, so this method returns at once.
  startDetached(account_.restoreSavedCredentials(true), QStringLiteral("Sign-in retry"));
}

}  // namespace tessora::ui
