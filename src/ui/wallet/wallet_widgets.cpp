/*
 * Builds the three balance widgets (the sidebar tile, the narrow header's pill and the top-up
 * page's wallet card) on one WalletController and one SettingsController. Each constructor lays
 * out its labels, connects the controller's balanceChanged and the settings' languageChanged to a
 * private showState, then calls showState once so the first paint already shows the current
 * balance and strings. The controller is held through a QPointer, so after it is destroyed every
 * helper here falls back to the dash instead of reading it. A refresh starts the controller's
 * refreshWalletBalance as a detached task; the new value reaches the widgets later through
 * balanceChanged, not through the call itself.
 */
#include "ui/wallet/wallet_widgets.h"

#include "state/settings_controller.h"
#include "state/wallet_controller.h"
#include "ui/theme/launcher_theme.h"
#include "ui/widgets/launcher_widgets.h"
#include "utils/detached_task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessora::ui {

namespace {

// Shown whenever there is no controller or it holds no balance yet; balanceNumber, balanceText and
// WalletCard all fall back to it.
constexpr char kNoBalance[] = "—";

// The bare number for the pill and the card, which show the currency separately or not at all;
// unlike balanceText it never shows loading text, so the last number (or the dash) stays in place
// while a refresh runs.
QString balanceNumber(const WalletController* wallet) {
  // The null test comes first because the QPointer members read as null once the controller is
  // gone, and walletBalance() must not be called then.
  if (!wallet || !wallet->walletBalance()) return QString::fromUtf8(kNoBalance);
  return QString::number(wallet->walletBalance()->balance());
}

// Labels inside a button leave the pointer to the button.
void passPointerThrough(QWidget* widget) { widget->setAttribute(Qt::WA_TransparentForMouseEvents); }

}  // namespace

// Order matters: loading text wins over a known balance, so a tile that already shows a balance
// switches to the loading text during a refresh and back on the next showState. With showLoading
// false the result differs from balanceNumber only in using the balance's formatted text.
QString balanceText(const WalletController* wallet, const QString& loadingText, bool showLoading) {
  if (wallet && showLoading && wallet->isLoadingWalletBalance()) return loadingText;
  if (!wallet || !wallet->walletBalance()) return QString::fromUtf8(kNoBalance);
  return wallet->walletBalance()->formatted();
}

QLabel* makeVeltosSymbol(int pixelSize, QWidget* parent) {
  QLabel* symbol = makeGlyphLabel(Glyph::coin, pixelSize, QColor(palette::kTopBar), parent);
  symbol->setObjectName(QStringLiteral("veltos_symbol"));
  return symbol;
}

// --- BalanceTile ---------------------------------------------------------------------------------

BalanceTile::BalanceTile(WalletController& wallet, SettingsController& settings, QWidget* parent)
    : QAbstractButton(parent), wallet_(&wallet), settings_(settings) {
  setObjectName(QStringLiteral("home_balance_tile"));
  setCursor(Qt::PointingHandCursor);
  // Hover attribute makes Qt repaint on enter and leave, which paintEvent needs for its underMouse
  // colour switch.
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::TabFocus);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 8, 10);
  row->setSpacing(10);
  // The symbol and the busy circle sit side by side in the row at the same 32x32 size; showState
  // keeps exactly one of them visible, so the texts do not shift when loading starts or ends.
  symbol_ = makeVeltosSymbol(28, this);
  symbol_->setFixedSize(32, 32);
  symbol_->setAlignment(Qt::AlignCenter);
  busy_ = new BusyIndicator(QColor(palette::kTopBar), 24, this);
  busy_->setObjectName(QStringLiteral("home_balance_busy"));
  busy_->setFixedSize(32, 32);
  row->addWidget(symbol_);
  row->addWidget(busy_);

  auto* texts = new QVBoxLayout();
  texts->setSpacing(0);
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("home_balance_title"));
  title_->setFont(LauncherTheme::font(TextSize::caption));
  LauncherTheme::setRole(title_, role::kTextMuted);
  value_ = new QLabel(this);
  value_->setObjectName(QStringLiteral("home_balance_value"));
  value_->setTextFormat(Qt::PlainText);
  value_->setFont(LauncherTheme::font(TextSize::body, QFont::Bold));
  LauncherTheme::setRole(value_, role::kText);
  texts->addWidget(title_);
  texts->addWidget(value_);
  row->addLayout(texts, 1);
  // Every child but topUp_ lets presses through, so a press anywhere on the tile reaches the
  // tile's own clicked and reloads; topUp_ keeps its presses, so pressing "+" asks for the top-up
  // screen without also refreshing.
  for (QWidget* label : {static_cast<QWidget*>(symbol_), static_cast<QWidget*>(busy_), static_cast<QWidget*>(title_),
                         static_cast<QWidget*>(value_)}) {
    passPointerThrough(label);
  }

  topUp_ = new QPushButton(this);
  topUp_->setObjectName(QStringLiteral("home_balance_top_up"));
  topUp_->setCursor(Qt::PointingHandCursor);
  topUp_->setIcon(LauncherTheme::glyphIcon(Glyph::add, 22, QColor(palette::kAccentPressed)));
  topUp_->setIconSize(QSize(22, 22));
  topUp_->setFixedSize(36, 36);
  LauncherTheme::setRole(topUp_, role::kCloseIcon);
  row->addWidget(topUp_);

  // The "+" only forwards to topUpRequested; what screen opens is decided by whoever connects to
  // it.
  connect(topUp_, &QPushButton::clicked, this, &BalanceTile::topUpRequested);
  connect(this, &QAbstractButton::clicked, this, &BalanceTile::reload);
  // showState is the only place that swaps symbol and busy circle, so the loading state appears
  // only as far as balanceChanged is emitted around a load.
  connect(&wallet, &WalletController::balanceChanged, this, &BalanceTile::showState);
  connect(&settings_, &SettingsController::languageChanged, this, &BalanceTile::showState);
  showState();
}

QString BalanceTile::valueText() const { return value_->text(); }

QSize BalanceTile::sizeHint() const { return QSize(QAbstractButton::sizeHint().width(), 60); }

void BalanceTile::showState() {
  const AppStrings strings = settings_.strings();
  // Computed once so the busy circle and the value text agree; with no controller it is false and
  // the symbol shows.
  const bool loading = wallet_ && wallet_->isLoadingWalletBalance();
  symbol_->setVisible(!loading);
  busy_->setVisible(loading);
  title_->setText(strings.balance());
  // The tile is the only widget here that passes showLoading as true.
  value_->setText(balanceText(wallet_, strings.balanceLoading(), true));
  // The accessible name repeats the visible value after the translated title, so a reader hears
  // the same text that is drawn.
  setAccessibleName(strings.balance() + QStringLiteral(": ") + value_->text());
  topUp_->setToolTip(strings.topUpVeltos());
  // The tile's own tooltip offers refresh because pressing the tile reloads; the "+" carries the
  // top-up tooltip.
  setToolTip(strings.refresh());
  update();
}

void BalanceTile::reload() {
  // Does nothing while a load runs, so repeated presses never start a second refresh, and nothing
  // once the controller is gone.
  if (!wallet_ || wallet_->isLoadingWalletBalance()) return;
  startDetached(wallet_->refreshWalletBalance(), QStringLiteral("Wallet balance refresh"));
}

void BalanceTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(underMouse() ? palette::kSurfaceHover : palette::kSurfaceSunken));
  painter.drawRoundedRect(QRectF(rect()), radius::kCard, radius::kCard);
}

// --- BalancePill ---------------------------------------------------------------------------------

BalancePill::BalancePill(WalletController& wallet, SettingsController& settings, QWidget* parent)
    : QAbstractButton(parent), wallet_(&wallet), settings_(settings) {
  setObjectName(QStringLiteral("home_balance_pill"));
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  // Fixed at 36 so the half-height corner radius in paintEvent always gives round ends.
  setFixedHeight(36);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 10, 0);
  row->setSpacing(4);
  QLabel* symbol = makeGlyphLabel(Glyph::coin, 20, QColor(palette::kTextOnDark), this);
  value_ = new QLabel(this);
  value_->setObjectName(QStringLiteral("home_balance_pill_value"));
  value_->setTextFormat(Qt::PlainText);
  value_->setFont(LauncherTheme::font(TextSize::body, QFont::Bold));
  LauncherTheme::setRole(value_, role::kTextOnDark);
  QLabel* plus = makeGlyphLabel(Glyph::add, 18, QColor(palette::kTextOnDark), this);
  row->addWidget(symbol);
  row->addWidget(value_);
  row->addWidget(plus);
  // All three children pass presses through, so any press on the pill ends in topUpRequested; the
  // pill has no refresh path.
  for (QWidget* label : {static_cast<QWidget*>(symbol), static_cast<QWidget*>(value_), static_cast<QWidget*>(plus)}) {
    passPointerThrough(label);
  }
  connect(this, &QAbstractButton::clicked, this, &BalancePill::topUpRequested);
  connect(&wallet, &WalletController::balanceChanged, this, &BalancePill::showState);
  connect(&settings_, &SettingsController::languageChanged, this, &BalancePill::showState);
  showState();
}

QString BalancePill::valueText() const { return value_->text(); }

// Width follows the layout, so the pill grows with the number of digits; updateGeometry in
// showState makes the header take the new width.
QSize BalancePill::sizeHint() const { return QSize(layout()->sizeHint().width(), 36); }

void BalancePill::showState() {
  value_->setText(balanceNumber(wallet_));
  setAccessibleName(settings_.strings().balance() + QStringLiteral(": ") + value_->text());
  setToolTip(settings_.strings().topUpVeltos());
  updateGeometry();
}

void BalancePill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  QColor fill(palette::kTextOnDark);
  // Translucent light fill, a little stronger under the mouse, so the header colour shows through.
  fill.setAlphaF(underMouse() ? 0.32 : 0.22);
  painter.setBrush(fill);
  // Half the height as radius: at 36 high the radius is 18, making both ends semicircles.
  const qreal round = height() / 2.0;
  painter.drawRoundedRect(QRectF(rect()), round, round);
}

// --- WalletCard ----------------------------------------------------------------------------------

WalletCard::WalletCard(WalletController& wallet, SettingsController& settings, QWidget* parent)
    : QWidget(parent), wallet_(&wallet), settings_(settings) {
  setObjectName(QStringLiteral("top_up_wallet_card"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 14, 12, 14);
  column->setSpacing(4);
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("top_up_wallet_title"));
  title_->setFont(LauncherTheme::font(TextSize::caption, QFont::Bold));
  LauncherTheme::setRole(title_, role::kTextMuted);
  column->addWidget(title_);

  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  row->addWidget(makeVeltosSymbol(30, this));
  value_ = new QLabel(this);
  value_->setObjectName(QStringLiteral("top_up_wallet_balance"));
  value_->setTextFormat(Qt::PlainText);
  value_->setFont(LauncherTheme::font(TextSize::headline, QFont::Bold));
  LauncherTheme::setRole(value_, role::kText);
  // Starts with the default currency; showState replaces it with the balance's own currency once
  // one is known, and keeps the last one when the balance later disappears.
  currency_ = new QLabel(QString::fromLatin1(LauncherWalletBalance::kDefaultCurrency), this);
  currency_->setFont(LauncherTheme::font(TextSize::body, QFont::Bold));
  LauncherTheme::setRole(currency_, role::kTextMuted);
  row->addWidget(value_);
  row->addWidget(currency_, 0, Qt::AlignBottom);
  row->addStretch(1);
  refresh_ = new QPushButton(this);
  refresh_->setObjectName(QStringLiteral("top_up_wallet_refresh"));
  refresh_->setCursor(Qt::PointingHandCursor);
  refresh_->setIcon(LauncherTheme::glyphIcon(Glyph::refresh, 22, QColor(palette::kTextMuted)));
  refresh_->setIconSize(QSize(22, 22));
  refresh_->setFixedSize(40, 40);
  LauncherTheme::setRole(refresh_, role::kCloseIcon);
  // The busy circle shares the row with the refresh button at the same 40x40 size; showState shows
  // one of the two.
  busy_ = new BusyIndicator(QColor(palette::kTopBar), 24, this);
  busy_->setObjectName(QStringLiteral("top_up_wallet_busy"));
  busy_->setFixedSize(40, 40);
  row->addWidget(refresh_);
  row->addWidget(busy_);
  column->addLayout(row);

  // Same guard as BalanceTile::reload, so the card never starts a second load.
  connect(refresh_, &QPushButton::clicked, this, [this] {
    if (!wallet_ || wallet_->isLoadingWalletBalance()) return;
    startDetached(wallet_->refreshWalletBalance(), QStringLiteral("Wallet balance refresh"));
  });
  connect(&wallet, &WalletController::balanceChanged, this, &WalletCard::showState);
  connect(&settings_, &SettingsController::languageChanged, this, &WalletCard::showState);
  showState();
}

QString WalletCard::valueText() const { return value_->text(); }

void WalletCard::showState() {
  const AppStrings strings = settings_.strings();
  const bool loading = wallet_ && wallet_->isLoadingWalletBalance();
  title_->setText(strings.currentBalance());
  value_->setText(balanceNumber(wallet_));
  if (wallet_ && wallet_->walletBalance()) currency_->setText(wallet_->walletBalance()->currency());
  refresh_->setToolTip(strings.refresh());
  refresh_->setVisible(!loading);
  refresh_->setEnabled(!loading);
  busy_->setVisible(loading);
}

void WalletCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(palette::kBorder), 1));
  painter.setBrush(QColor(palette::kSurface));
  // Inset by half a pixel so the 1-pixel border lands on whole pixels inside the widget instead of
  // half outside it.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius::kPanel, radius::kPanel);
}

}  // namespace tessora::ui
