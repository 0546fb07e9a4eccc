/*
 * Lets the user pick a top-up package and go to checkout, in one of two forms: a modal dialog with
 * a vertical list of rows, or a page pushed onto a page stack with a two-column grid of cards.
 * Both forms keep a TopUpChoice, which holds the current packages, the recommended id, the
 * selected id and an "opening" flag. Each form starts a background load from WalletController and
 * redraws in showPackages whenever the controller emits topUpPackagesChanged. showPackages
 * switches a stacked widget between loading, empty or problem, and list. "Continue" runs
 * TopUpChoice::openCheckout, which sets the opening flag around the URL hook.
 */
#include "ui/wallet/top_up_screens.h"

#include "services/tessora_web_config.h"
#include "state/settings_controller.h"
#include "state/wallet_controller.h"
#include "tessora/build_config.h"
#include "ui/home/floating_notice.h"
#include "ui/profile/app_settings_page.h"
#include "ui/theme/launcher_theme.h"
#include "ui/wallet/wallet_widgets.h"
#include "ui/widgets/auth_widgets.h"
#include "ui/widgets/launcher_widgets.h"
#include "utils/detached_task.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <numeric>
#include <vector>

namespace tessora::ui {

namespace {

constexpr int kRecommendedFrom = 20;  // VELTOS
// Width of a row's price box in the dialog when the window is narrower than kWidePriceBoxFrom;
// kWidePriceBox is used at or above that width.
constexpr int kNarrowPriceBox = 112;
constexpr int kWidePriceBox = 158;
// Display time in milliseconds, 7 seconds, for every error notice raised on these screens.
constexpr int kNoticeMs = 7000;
constexpr char kSupportSubject[] = "VELTOS purchase";

// Positions of the packages by amount, smallest first (equal amounts keep their order).
std::vector<qsizetype> smallestFirst(const QList<LauncherTopUpPackage>& packages) {
  // Fills 0..n-1 and stable-sorts the indices by amount. For example, amounts [50, 10, 50, 20]
  // give order [1, 3, 0, 2], and the two 50s keep their list order.
  std::vector<qsizetype> order(size_t(packages.size()));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&packages](qsizetype a, qsizetype b) {
    return packages[a].veltosAmount() < packages[b].veltosAmount();
  });
  return order;
}

// The QPointer is checked before the await, so a controller that is already destroyed is never
// called.
QCoro::Task<void> loadPackages(QPointer<WalletController> wallet) {
  if (wallet) co_await wallet->loadTopUpPackages();
}

// Asks the controller for the packages without waiting: the screens follow its notices.
void startLoadingPackages(WalletController& wallet) {
  // The coroutine is not awaited and the caller returns at once. Results reach the screens only
  // through topUpPackagesChanged.
  startDetached(loadPackages(QPointer<WalletController>(&wallet)), QStringLiteral("Top-up packages"));
}

QString amountText(const LauncherTopUpPackage& package) { return QString::number(package.veltosAmount()); }

// A page of the loading state: a busy circle in the middle.
QWidget* loadingState(const QString& name, QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 24, 0, 24);
  auto* busy = new BusyIndicator(QColor(palette::kTopBar), 36, page);
  busy->setObjectName(name);
  column->addWidget(busy, 0, Qt::AlignCenter);
  return page;
}

// The "Continue" button's busy circle, in the middle of the button.
BusyIndicator* buttonBusy(QPushButton* button, const QString& name) {
  auto* busy = new BusyIndicator(QColor(palette::kTextOnDark), 24, button);
  busy->setObjectName(name);
  auto* row = new QHBoxLayout(button);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(busy, 0, Qt::AlignCenter);
  busy->hide();
  return busy;
}

// A selected card gets a border thickEdge wide; otherwise the border is 1 px. The rect is inset by
// half the pen width so the stroke stays inside the area; for example, thickEdge 3 gives an inset
// of 1.5.
void paintCard(QPainter& painter, const QRectF& area, bool selected, int thickEdge) {
  painter.setRenderHint(QPainter::Antialiasing);
  const int edge = selected ? thickEdge : 1;
  painter.setPen(QPen(QColor(selected ? palette::kAccentSelected : palette::kBorder), edge));
  painter.setBrush(QColor(palette::kSurface));
  const qreal inset = edge / 2.0;
  painter.drawRoundedRect(area.adjusted(inset, inset, -inset, -inset), radius::kTile, radius::kTile);
}

}  // namespace

// --- Recommendation and choice -------------------------------------------------------------------

std::optional<QString> dialogRecommendedPackageId(const QList<LauncherTopUpPackage>& packages) {
  // An empty list has no recommendation, so take() leaves the selection unset.
  if (packages.isEmpty()) return std::nullopt;
  const std::vector<qsizetype> order = smallestFirst(packages);
  // Takes the smallest package of at least kRecommendedFrom. If none reaches it, takes the
  // largest. Amounts [10, 25, 50] give 25's id; [5, 10, 15] give 15's id.
  for (qsizetype i : order) {
    if (packages[i].veltosAmount() >= kRecommendedFrom) return packages[i].id();
  }
  return packages[order.back()].id();
}

std::optional<QString> pageRecommendedPackageId(const QList<LauncherTopUpPackage>& packages) {
  if (packages.isEmpty()) return std::nullopt;
  const std::vector<qsizetype> order = smallestFirst(packages);
  // Picks the middle package by amount, and the upper middle for even counts. Four packages give
  // order[2], the third smallest; one package gives order[0].
  return packages[order[order.size() / 2]].id();
}

// The recommendation is recomputed on every call, but an existing selection is kept. If the
// selected id has left the list, selectedPackage() returns nullopt until the user picks again.
void TopUpChoice::take(const QList<LauncherTopUpPackage>& packages) {
  packages_ = packages;
  recommended_ = recommend_(packages_);
  if (!selected_ && !packages_.isEmpty()) selected_ = recommended_;
}

void TopUpChoice::select(const QString& packageId) { selected_ = packageId; }

// Linear search by id over the packages held now. Returns nullopt when nothing is selected or the
// id is no longer present.
std::optional<LauncherTopUpPackage> TopUpChoice::selectedPackage() const {
  if (!selected_) return std::nullopt;
  for (const LauncherTopUpPackage& package : packages_) {
    if (package.id() == *selected_) return package;
  }
  return std::nullopt;
}

TopUpChoice::Checkout TopUpChoice::openCheckout(WalletController& wallet, const TopUpHooks& hooks,
                                                const std::function<void()>& changed) {
  // Re-entry guard: while a checkout is opening, a second call returns a default-constructed
  // Checkout and does nothing else.
  if (opening_) return {};
  const std::optional<LauncherTopUpPackage> package = selectedPackage();
  if (!package) return {};
  opening_ = true;
  // The first changed() lets the screen show its busy state, and the second restores it. Both
  // calls happen inside this synchronous call.
  if (changed) changed();
  const QUrl address = wallet.topUpCheckoutUri(*package);
  // A missing openUrl hook counts as a failure, the same as a hook that returns false.
  const bool opened = hooks.openUrl && hooks.openUrl(address);
  opening_ = false;
  if (changed) changed();
  if (opened) return {Outcome::opened, QString()};
  // The failure text includes the full checkout URL so the notice shows what could not be opened.
  return {Outcome::failed, QStringLiteral("Unable to open ") + address.toString()};
}

QUrl veltosSupportMailUri() {
  // Builds the support mail link from the build-configured address and the fixed purchase subject.
  return supportMailUri(QString::fromUtf8(build::kSupportEmail), QString::fromLatin1(kSupportSubject));
}

// --- TopUpPackageRow -----------------------------------------------------------------------------

TopUpPackageRow::TopUpPackageRow(const LauncherTopUpPackage& package, const QString& price, bool recommended,
                                 const QString& chipText, QWidget* parent)
    : QAbstractButton(parent), packageId_(package.id()) {
  // Each row gets an object name that includes the package id, so each row has its own name.
  setObjectName(QStringLiteral("top_up_package_") + package.id());
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(64);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 8, 8);
  row->setSpacing(10);
  row->addWidget(makeVeltosSymbol(26, this));
  auto* amount = new QLabel(amountText(package), this);
  amount->setObjectName(QStringLiteral("top_up_package_amount"));
  amount->setFont(LauncherTheme::font(TextSize::title, QFont::Bold));
  LauncherTheme::setRole(amount, role::kText);
  row->addWidget(amount);
  if (recommended) {
    auto* chip = new QLabel(chipText, this);
    chip->setObjectName(QStringLiteral("top_up_recommended"));
    chip->setFont(LauncherTheme::font(TextSize::caption, QFont::Bold));
    LauncherTheme::setRole(chip, role::kChip);
    LauncherTheme::setTone(chip, Tone::active);
    row->addWidget(chip, 0, Qt::AlignVCenter);
  }
  row->addStretch(1);
  price_ = new QLabel(price, this);
  price_->setObjectName(QStringLiteral("top_up_package_price"));
  price_->setTextFormat(Qt::PlainText);
  price_->setAlignment(Qt::AlignCenter);
  price_->setFont(LauncherTheme::font(TextSize::body, QFont::Bold));
  LauncherTheme::setRole(price_, role::kPlainText);
  // Rows start with the wide price box; TopUpDialog narrows it through setPriceBoxWidth for small
  // windows.
  price_->setFixedWidth(kWidePriceBox);
  row->addWidget(price_);
  // Child widgets ignore the mouse, so a click anywhere on the row reaches this button and emits
  // clicked.
  for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TopUpPackageRow::setSelected(bool selected) {
  selected_ = selected;
  update();
}

void TopUpPackageRow::setPriceBoxWidth(int width) { price_->setFixedWidth(width); }

void TopUpPackageRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintCard(painter, QRectF(rect()), selected_, 2);
  // The price box's background is painted here, behind the plain-text label's geometry and shrunk
  // 2 px at top and bottom. It is accent-tinted with an outline when selected.
  const QRectF box = QRectF(price_->geometry()).adjusted(0, 2, 0, -2);
  painter.setPen(selected_ ? QPen(QColor(palette::kAccentSelected), 1.5) : Qt::NoPen);
  painter.setBrush(QColor(selected_ ? palette::kAccentSoft : palette::kSurfaceSunken));
  painter.drawRoundedRect(box, radius::kControl, radius::kControl);
}

// --- TopUpPackageCard ----------------------------------------------------------------------------

TopUpPackageCard::TopUpPackageCard(const LauncherTopUpPackage& package, const QString& price, bool recommended,
                                   const QString& badgeText, QWidget* parent)
    : QAbstractButton(parent), packageId_(package.id()) {
  setObjectName(QStringLiteral("top_up_card_") + package.id());
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 16, 14, 14);
  column->setSpacing(6);
  column->addWidget(makeVeltosSymbol(30, this), 0, Qt::AlignLeft);
  auto* amount = new QLabel(amountText(package), this);
  amount->setObjectName(QStringLiteral("top_up_card_amount"));
  amount->setFont(LauncherTheme::font(TextSize::headline, QFont::Bold));
  LauncherTheme::setRole(amount, role::kText);
  column->addWidget(amount);
  auto* unit = new QLabel(QString::fromLatin1(LauncherWalletBalance::kDefaultCurrency), this);
  unit->setFont(LauncherTheme::font(TextSize::caption, QFont::Bold));
  LauncherTheme::setRole(unit, role::kTextMuted);
  column->addWidget(unit);
  column->addSpacing(4);
  price_ = new QLabel(price, this);
  price_->setObjectName(QStringLiteral("top_up_card_price"));
  price_->setTextFormat(Qt::PlainText);
  price_->setAlignment(Qt::AlignCenter);
  price_->setFixedHeight(40);
  price_->setFont(LauncherTheme::font(TextSize::body, QFont::Bold));
  LauncherTheme::setRole(price_, role::kPlainText);
  column->addWidget(price_);
  if (recommended) {
    // The badge is not added to the column layout; resizeEvent places it over the card's top-right
    // corner.
    badge_ = new QLabel(badgeText.toUpper(), this);
    badge_->setObjectName(QStringLiteral("top_up_recommended"));
    badge_->setFont(LauncherTheme::font(TextSize::caption, QFont::Bold));
    LauncherTheme::setRole(badge_, role::kBadge);
    LauncherTheme::setTone(badge_, Tone::active);

  }
  // Same as for rows: children let clicks through to the card button.
  for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Width hint is a fixed 160; height comes from the column layout's contents.
QSize TopUpPackageCard::sizeHint() const { return QSize(160, layout()->sizeHint().height()); }

void TopUpPackageCard::setSelected(bool selected) {
  selected_ = selected;
  // The price text switches role so that it stays readable on the accent fill that paintEvent
  // draws behind it when selected.
  LauncherTheme::setRole(price_, selected ? role::kTextOnDark : role::kPlainText);
  update();
}

void TopUpPackageCard::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  if (badge_) {
    // Sized here: the style sheet's padding applies once the card is inside the window.
    badge_->adjustSize();
    // Keeps the badge 10 px in from the card's right and top edges at every size.
    badge_->move(width() - badge_->width() - 10, 10);
  }
}

void TopUpPackageCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Selected cards get a 3 px border, one more than rows. The price area below is filled solid
  // accent or sunken.
  paintCard(painter, QRectF(rect()), selected_, 3);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(selected_ ? palette::kAccentSelected : palette::kSurfaceSunken));
  painter.drawRoundedRect(QRectF(price_->geometry()), radius::kControl, radius::kControl);
}

// --- TopUpDialog ---------------------------------------------------------------------------------

TopUpDialog::TopUpDialog(WalletController& wallet, SettingsController& settings, TopUpHooks hooks, QSize windowSize,
                         QWidget* parent)
    : QDialog(parent),
      wallet_(&wallet),
      settings_(settings),
      hooks_(std::move(hooks)),
      priceBoxWidth_(windowSize.width() >= kWidePriceBoxFrom ? kWidePriceBox : kNarrowPriceBox) {
  // priceBoxWidth_ was chosen once from the window width passed in and is not recomputed when the
  // dialog resizes.
  setObjectName(QStringLiteral("top_up_dialog"));
  setModal(true);
  LauncherTheme::setRole(this, role::kPageDialog);
  const AppStrings strings = settings_.strings();
  setWindowTitle(strings.topUpVeltos());
  // Height is capped at the window height minus 32 but never below 200. The width is the window
  // width minus 32, at least 320 and at most kMaxWidth. For a 600 px tall window the cap is 568.
  setMaximumSize(kMaxWidth, std::max(200, windowSize.height() - 32));
  resize(std::min(kMaxWidth, std::max(320, windowSize.width() - 32)), maximumHeight());

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 20);
  outer->setSpacing(0);
  auto* header = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(24, 20, 16, 4);
  headerRow->setSpacing(12);
  headerRow->addWidget(makeVeltosSymbol(28, header));
  auto* title = new QLabel(strings.topUpVeltos(), header);
  title->setObjectName(QStringLiteral("top_up_title"));
  title->setFont(LauncherTheme::font(TextSize::headline, QFont::Bold));
  LauncherTheme::setRole(title, role::kText);
  headerRow->addWidget(title, 1);
  auto* close = new QPushButton(header);
  close->setObjectName(QStringLiteral("top_up_close"));
  close->setIcon(LauncherTheme::glyphIcon(Glyph::close, 22, QColor(palette::kTextMuted)));
  close->setFixedSize(40, 40);
  close->setCursor(Qt::PointingHandCursor);
  close->setToolTip(strings.close());
  LauncherTheme::setRole(close, role::kCloseIcon);
  // Closing through the header button rejects the dialog.
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  headerRow->addWidget(close);
  outer->addWidget(header);

  auto* subtitle = new QLabel(strings.topUpVeltosSubtitle(), this);
  subtitle->setObjectName(QStringLiteral("top_up_subtitle"));
  subtitle->setWordWrap(true);
  subtitle->setContentsMargins(24, 0, 24, 12);
  LauncherTheme::setRole(subtitle, role::kTextMuted);
  outer->addWidget(subtitle);

  states_ = new QStackedWidget(this);
  states_->setObjectName(QStringLiteral("top_up_states"));
  // The order of the pages matters: showPackages uses index 0 for loading, 1 for the empty label
  // and 2 for the scrolling list.
  states_->addWidget(loadingState(QStringLiteral("top_up_loading"), states_));
  empty_ = new QLabel(states_);
  empty_->setObjectName(QStringLiteral("top_up_empty"));
  empty_->setWordWrap(true);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setContentsMargins(24, 24, 24, 24);
  LauncherTheme::setRole(empty_, role::kTextMuted);
  states_->addWidget(empty_);
  auto* scroll = new QScrollArea(states_);
  scroll_ = scroll;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* listHolder = new QWidget(scroll);
  list_ = new QVBoxLayout(listHolder);
  list_->setContentsMargins(24, 4, 24, 4);
  list_->setSpacing(10);
  // The trailing stretch keeps rows packed at the top; rows are inserted before it at count() - 1.
  list_->addStretch(1);
  scroll->setWidget(listHolder);
  states_->addWidget(scroll);
  outer->addWidget(states_, 1);

  continue_ = new QPushButton(this);
  continue_->setObjectName(QStringLiteral("top_up_continue"));
  continue_->setCursor(Qt::PointingHandCursor);
  continue_->setMinimumHeight(LauncherTheme::textSpace(metrics::kButtonMinHeight + 4));
  LauncherTheme::setRole(continue_, role::kFilled);
  // This opening_ is the busy circle widget, separate from TopUpChoice's opening flag that
  // controls it.
  opening_ = buttonBusy(continue_, QStringLiteral("top_up_opening"));
  auto* buttonRow = new QHBoxLayout();
  buttonRow->setContentsMargins(24, 12, 24, 0);
  buttonRow->addWidget(continue_);
  outer->addLayout(buttonRow);
  connect(continue_, &QPushButton::clicked, this, &TopUpDialog::continueToCheckout);

  // Every controller notice re-runs showPackages, including those raised by other screens' loads.
  connect(&wallet, &WalletController::topUpPackagesChanged, this, &TopUpDialog::showPackages);
  // Each opening asks for the packages; the controller answers from its cache when it has them.
  startLoadingPackages(wallet);
  // Renders at once whatever the controller already holds, such as the loading state or cached
  // packages, before the load finishes.
  showPackages();
}

void TopUpDialog::showPackages() {
  // With no wallet controller there is nothing to show, so the screen keeps its current state.
  if (!wallet_) return;
  const AppStrings strings = settings_.strings();
  const QList<LauncherTopUpPackage>& packages = wallet_->topUpPackages();
  // Computed before take() replaces the held list. It also rebuilds when there are no rows yet, as
  // on the first non-empty list.
  const bool changedList = packages != choice_.packages() || rows_.isEmpty();
  choice_.take(packages);
  if (packages.isEmpty()) {
    // Shows the controller's error text when it has one, otherwise the generic empty message.
    empty_->setText(wallet_->topUpPackagesError().value_or(strings.topUpPackagesEmpty()));
    // While a load is running, an empty list means "still loading" rather than "no packages".
    states_->setCurrentIndex(wallet_->isLoadingTopUpPackages() ? 0 : 1);
  } else {
    if (changedList) {
      // Deleting the old rows also removes them from the list layout before the new ones are
      // inserted.
      qDeleteAll(rows_);
      rows_.clear();
      for (const LauncherTopUpPackage& package : packages) {
        auto* row = new TopUpPackageRow(package, packagePriceLabel(*wallet_, package), package.id() == choice_.recommendedId(),
                                        strings.recommended(), states_->widget(2));
        row->setPriceBoxWidth(priceBoxWidth_);
        const QString id = package.id();
        // The lambda captures the package id, not the row, and refreshes every row's highlight and
        // the button state.
        connect(row, &QAbstractButton::clicked, this, [this, id] {
          choice_.select(id);
          showButtons();
        });
        list_->insertWidget(list_->count() - 1, row);
        rows_.append(row);
      }
      states_->setCurrentIndex(2);
      showButtons();
      // The selected package is in view when the list arrives.
      for (TopUpPackageRow* row : std::as_const(rows_)) {
        // Deferred with a zero timer so the scroll happens after the new rows are laid out. The
        // QPointer skips a row that was deleted before the timer fired.
        if (row->isSelected()) QTimer::singleShot(0, this, [this, row = QPointer<TopUpPackageRow>(row)] {
            if (row) scroll_->ensureWidgetVisible(row, 0, 10);
          });
      }
      // showButtons already ran above, so returning here avoids a second pass.
      return;
    }
    // Same list as before: keep the existing rows and their selection, and just make sure the list
    // page is shown.
    states_->setCurrentIndex(2);
  }
  showButtons();
}

void TopUpDialog::showButtons() {
  // Highlights each row whose id equals the selected id and clears the rest.
  for (TopUpPackageRow* row : std::as_const(rows_)) row->setSelected(row->packageId() == choice_.selectedId());
  const bool opening = choice_.isOpening();
  // Continue is hidden while no packages exist and disabled while nothing valid is selected or a
  // checkout is opening.
  continue_->setVisible(!choice_.packages().isEmpty());
  continue_->setEnabled(choice_.selectedPackage().has_value() && !opening);
  // The text is emptied while opening so that only the busy circle shows on the button.
  continue_->setText(opening ? QString() : settings_.strings().topUpContinue());
  opening_->setVisible(opening);
}

void TopUpDialog::continueToCheckout() {
  if (!wallet_) return;
  // The callback refreshes the button before and after the URL hook runs.
  const TopUpChoice::Checkout checkout = choice_.openCheckout(*wallet_, hooks_, [this] { showButtons(); });
  if (checkout.outcome == TopUpChoice::Outcome::opened) {
    // A successful open closes the dialog with accept. The default outcome from a blocked re-entry
    // does nothing.
    accept();
  } else if (checkout.outcome == TopUpChoice::Outcome::failed) {
    // The notice is created with the dialog as its parent, so it appears over the dialog.
    new FloatingNotice(checkout.failureText, NoticeKind::error, kNoticeMs, this);
  }
}

// --- TopUpPage -----------------------------------------------------------------------------------

TopUpPage::TopUpPage(WalletController& wallet, SettingsController& settings, TopUpHooks hooks, QWidget* parent)
    : QWidget(parent), wallet_(&wallet), settings_(settings), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("top_up_page"));
  // Fills the page with the page background colour, because the page is shown on a stack rather
  // than in a dialog.
  setAutoFillBackground(true);
  QPalette background = palette();
  background.setColor(QPalette::Window, QColor(palette::kPageBackground));
  setPalette(background);
  const AppStrings strings = settings_.strings();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* bar = new LauncherTopBar(strings.topUpVeltos(), this);
  bar->setObjectName(QStringLiteral("top_up_top_bar"));
  auto* back = new QPushButton(bar);
  back->setObjectName(QStringLiteral("top_up_back"));
  back->setIcon(LauncherTheme::glyphIcon(Glyph::arrowBack, 24, Qt::white));
  back->setIconSize(QSize(24, 24));
  back->setFixedSize(40, 40);
  back->setCursor(Qt::PointingHandCursor);
  back->setToolTip(strings.goBack());
  LauncherTheme::setRole(back, role::kTopBarIcon);
  connect(back, &QPushButton::clicked, this, [this] {
    // Pops only when this page is the top of its stack, so a late click after another page was
    // pushed does nothing.
    if (PageStack* stack = PageStack::of(this); stack && stack->currentPage() == this) stack->pop();
  });
  bar->addLeading(back);
  auto* support = new QPushButton(bar);
  support->setObjectName(QStringLiteral("top_up_email_support"));
  support->setIcon(LauncherTheme::glyphIcon(Glyph::mail, 24, Qt::white));
  support->setIconSize(QSize(24, 24));
  support->setFixedSize(40, 40);
  support->setCursor(Qt::PointingHandCursor);
  support->setToolTip(strings.emailSupport());
  LauncherTheme::setRole(support, role::kTopBarIcon);
  connect(support, &QPushButton::clicked, this, &TopUpPage::emailSupport);
  bar->addTrailing(support);
  outer->addWidget(bar);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("top_up_scroll"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  // Wheel events on the scroll viewport reach eventFilter for pull-to-reload.
  scroll_->viewport()->installEventFilter(this);
  auto* content = new QWidget(scroll_);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  walletCard_ = new WalletCard(wallet, settings, content);
  column->addWidget(walletCard_);
  chooseTitle_ = new QLabel(strings.choosePackage(), content);
  chooseTitle_->setObjectName(QStringLiteral("top_up_choose_title"));
  chooseTitle_->setFont(LauncherTheme::font(TextSize::title, QFont::Bold));
  LauncherTheme::setRole(chooseTitle_, role::kText);
  column->addWidget(chooseTitle_);

  states_ = new QStackedWidget(content);
  states_->setObjectName(QStringLiteral("top_up_states"));
  // Page indices used by showPackages: 0 loading, 1 problem box with retry, 2 card grid.
  states_->addWidget(loadingState(QStringLiteral("top_up_loading"), states_));
  auto* problemBox = new RoundedCard(QColor(palette::kSurface), QColor(palette::kBorder), radius::kPanel, states_);
  problemBox->setObjectName(QStringLiteral("top_up_problem_box"));
  auto* problemColumn = new QVBoxLayout(problemBox);
  problemColumn->setContentsMargins(20, 20, 20, 20);
  problemColumn->setSpacing(10);
  problemColumn->addWidget(makeGlyphLabel(Glyph::store, 36, QColor(palette::kTextFaint), problemBox), 0, Qt::AlignCenter);
  problem_ = new QLabel(problemBox);
  problem_->setObjectName(QStringLiteral("top_up_empty"));
  problem_->setWordWrap(true);
  problem_->setAlignment(Qt::AlignCenter);
  LauncherTheme::setRole(problem_, role::kTextMuted);
  problemColumn->addWidget(problem_);
  retry_ = new QPushButton(strings.refresh(), problemBox);
  retry_->setObjectName(QStringLiteral("top_up_retry"));
  retry_->setCursor(Qt::PointingHandCursor);
  LauncherTheme::setRole(retry_, role::kOutlined);
  // Retry only starts a load; the result arrives through topUpPackagesChanged.
  connect(retry_, &QPushButton::clicked, this, &TopUpPage::reload);
  problemColumn->addWidget(retry_, 0, Qt::AlignCenter);
  states_->addWidget(problemBox);
  auto* cards = new QWidget(states_);
  grid_ = new QGridLayout(cards);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setSpacing(10);
  states_->addWidget(cards);
  column->addWidget(states_);

  auto* secureRow = new QHBoxLayout();
  secureRow->setSpacing(8);
  secureRow->addWidget(makeGlyphLabel(Glyph::shield, 20, QColor(palette::kSuccess), content), 0, Qt::AlignTop);
  // The same subtitle string as the dialog, shown here next to a shield icon.
  secureText_ = new QLabel(strings.topUpVeltosSubtitle(), content);
  secureText_->setObjectName(QStringLiteral("top_up_secure_text"));
  secureText_->setWordWrap(true);
  LauncherTheme::setRole(secureText_, role::kTextMuted);
  secureRow->addWidget(secureText_, 1);
  column->addLayout(secureRow);
  rules_ = new QPushButton(strings.veltosPurchaseRules(), content);
  rules_->setObjectName(QStringLiteral("top_up_purchase_rules"));
  rules_->setCursor(Qt::PointingHandCursor);
  LauncherTheme::setRole(rules_, role::kLink);
  connect(rules_, &QPushButton::clicked, this, &TopUpPage::openPurchaseRules);
  column->addWidget(rules_, 0, Qt::AlignLeft);
  column->addStretch(1);
  scroll_->setWidget(content);
  outer->addWidget(scroll_, 1);

  // The bottom bar holding Continue is shown only while a selected package exists in the current
  // list.
  bottomBar_ = new RoundedCard(QColor(palette::kSurface), QColor(palette::kDivider), 0, this);
  bottomBar_->setObjectName(QStringLiteral("top_up_bottom_bar"));
  auto* bottomRow = new QHBoxLayout(bottomBar_);
  bottomRow->setContentsMargins(16, 10, 16, 12);
  continue_ = new QPushButton(bottomBar_);
  continue_->setObjectName(QStringLiteral("top_up_continue"));
  continue_->setCursor(Qt::PointingHandCursor);
  continue_->setMinimumHeight(LauncherTheme::textSpace(metrics::kButtonMinHeight + 4));
  LauncherTheme::setRole(continue_, role::kFilled);
  opening_ = buttonBusy(continue_, QStringLiteral("top_up_opening"));
  bottomRow->addWidget(continue_);
  outer->addWidget(bottomBar_);
  connect(continue_, &QPushButton::clicked, this, &TopUpPage::continueToCheckout);

  connect(&wallet, &WalletController::topUpPackagesChanged, this, &TopUpPage::showPackages);
  startLoadingPackages(wallet);
  showPackages();
}

void TopUpPage::reload() {
  // No state change here: showPackages reacts when the controller signals a new state.
  if (wallet_) startLoadingPackages(*wallet_);
}

void TopUpPage::showPackages() {
  if (!wallet_) return;
  const AppStrings strings = settings_.strings();
  const QList<LauncherTopUpPackage>& packages = wallet_->topUpPackages();
  // Same rebuild test as the dialog, checked before take() replaces the held list.
  const bool changedList = packages != choice_.packages() || cards_.isEmpty();
  choice_.take(packages);
  if (packages.isEmpty()) {
    problem_->setText(wallet_->topUpPackagesError().value_or(strings.topUpPackagesEmpty()));
    states_->setCurrentIndex(wallet_->isLoadingTopUpPackages() ? 0 : 1);
  } else {
    if (changedList) {
      // Deleting the cards removes them from the grid, so new cards refill it from cell (0, 0).
      qDeleteAll(cards_);
      cards_.clear();
      for (const LauncherTopUpPackage& package : packages) {
        auto* card = new TopUpPackageCard(package, packagePriceLabel(*wallet_, package),
                                          package.id() == choice_.recommendedId(), strings.recommended(),
                                          states_->widget(2));
        const QString id = package.id();
        connect(card, &QAbstractButton::clicked, this, [this, id] {
          choice_.select(id);
          showButtons();
        });
        const qsizetype index = cards_.size();
        // Two cards per row: index / 2 gives the grid row and index % 2 the column, so index 3
        // goes to row 1, column 1.
        grid_->addWidget(card, int(index / 2), int(index % 2));
        cards_.append(card);
      }
    }
    // Unlike the dialog, the page does not scroll the selected card into view.
    states_->setCurrentIndex(2);
  }
  showButtons();
}

void TopUpPage::showButtons() {
  for (TopUpPackageCard* card : std::as_const(cards_)) card->setSelected(card->packageId() == choice_.selectedId());
  const std::optional<LauncherTopUpPackage> selected = choice_.selectedPackage();
  const bool opening = choice_.isOpening();
  // Also hides the bar when the selected id no longer matches any current package.
  bottomBar_->setVisible(selected.has_value());
  continue_->setEnabled(selected.has_value() && !opening);
  // Shows the continue text and the selected price joined by " · ", and is left empty while
  // opening or with nothing selected.
  continue_->setText(opening || !selected || !wallet_
                         ? QString()
                         : settings_.strings().topUpContinue() + QStringLiteral(" · ") + packagePriceLabel(*wallet_, *selected));
  opening_->setVisible(opening);
}

void TopUpPage::continueToCheckout() {
  if (!wallet_) return;
  const TopUpChoice::Checkout checkout = choice_.openCheckout(*wallet_, hooks_, [this] { showButtons(); });
  // A successful open leaves the page in place; only failures raise a notice.
  if (checkout.outcome == TopUpChoice::Outcome::failed) showMessage(checkout.failureText);
}

void TopUpPage::emailSupport() {
  const QUrl address = veltosSupportMailUri();
  // A missing hook counts as a failure, and the notice shows the mail link that could not be
  // opened.
  if (!hooks_.openUrl || !hooks_.openUrl(address)) showMessage(QStringLiteral("Unable to open ") + address.toString());
}

void TopUpPage::openPurchaseRules() {
  // The purchase rules link depends on the language currently set.
  const QUrl address = TessoraWebConfig::standard().purchaseRulesUri(settings_.language());
  if (!hooks_.openUrl || !hooks_.openUrl(address)) showMessage(QStringLiteral("Unable to open ") + address.toString());
}

void TopUpPage::showMessage(const QString& text) {
  // The notice is offset 12 px below the top bar so that it does not cover the bar.
  new FloatingNotice(text, NoticeKind::error, kNoticeMs, this, metrics::kTopBarHeight + 12);
}

bool TopUpPage::eventFilter(QObject* watched, QEvent* event) {
  // Pulling the list down at its top reloads the packages.
  if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    // Only an upward wheel turn while the list is already at its top reloads. Each such event
    // starts another load; nothing here limits how often.
    if (wheel->angleDelta().y() > 0 && scroll_->verticalScrollBar()->value() == scroll_->verticalScrollBar()->minimum()) {
      reload();
    }
  }
  // The event is not consumed, so the scroll area still handles the wheel normally.
  return QWidget::eventFilter(watched, event);
}

// --- Opening -------------------------------------------------------------------------------------

void showVeltoTopUpModal(bool wide, QWidget* parent, PageStack* pages, WalletController& wallet,
                         SettingsController& settings, TopUpHooks hooks) {
  // The dialog is used for wide windows or when no page stack exists. parent is dereferenced here,
  // so it must not be null.
  if (wide || !pages) {
    auto* dialog = new TopUpDialog(wallet, settings, std::move(hooks), parent->window()->size(), parent);
    // The dialog frees itself when closed, and open() shows it modally without blocking the
    // caller.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return;
  }
  // On narrow windows with a stack, the page form is pushed instead of opening a dialog.
  pages->push(new TopUpPage(wallet, settings, std::move(hooks)));
}

}  // namespace tessora::ui
