/*
 * Builds the App settings page: a top bar with a back button over a scrolling column of three row
 * groups (general, legal, support), each row a ProfileRow built from a key. The constructor
 * creates the rows through addRow, which records each in rows_ and sends its click to open with
 * its key. refresh fills every title and row text from the current strings, and it runs again
 * whenever the language changes. open sends the language and account rows to their own handlers
 * and every other row to addressOf, which maps the key to a web or mailto address; an address the
 * opener refuses is shown in an error notice instead.
 */
#include "ui/profile/app_settings_page.h"

#include "services/tessora_web_config.h"
#include "state/settings_controller.h"
#include "tessora/build_config.h"
#include "ui/home/floating_notice.h"
#include "ui/profile/language_picker.h"
#include "ui/profile/profile_rows.h"
#include "ui/widgets/auth_widgets.h"
#include "ui/widgets/launcher_widgets.h"

#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace tessora::ui {

namespace {

constexpr char kMailSubject[] = "Tessora Launcher";

// The row keys are given both to ProfileRow and to the click handler. refresh matches them against
// each row's object name, while addressOf and open match them against the clicked key, so a key
// must stay the same in all three places.
const QString kAccountRow = QStringLiteral("app_settings_account_privacy");
const QString kLanguageRow = QStringLiteral("app_settings_language");
const QString kTermsRow = QStringLiteral("app_settings_terms");
const QString kPrivacyRow = QStringLiteral("app_settings_privacy");
const QString kParentalRow = QStringLiteral("app_settings_parental_control");
const QString kPurchaseRulesRow = QStringLiteral("app_settings_purchase_rules");
const QString kLicenseRow = QStringLiteral("app_settings_license");
const QString kCookiesRow = QStringLiteral("app_settings_cookies");
const QString kSupportRow = QStringLiteral("app_settings_support_center");
const QString kEmailRow = QStringLiteral("app_settings_email_support");

// Returns a copy of the address with its fragment replaced. The parental-control row uses it to
// open the privacy page at its "children" section.
QUrl withFragment(QUrl url, const QString& fragment) {
  url.setFragment(fragment);
  return url;
}

}  // namespace

// Builds "mailto:<address>?subject=<subject>", with QUrlQuery encoding the subject. The address
// goes in the path, which is where a mail client reads the recipient from.
QUrl supportMailUri(const QString& address, const QString& subject) {
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setPath(address);
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("subject"), subject);
  url.setQuery(query);
  return url;
}

AppSettingsPage::AppSettingsPage(SettingsController& settings, std::function<bool(const QUrl&)> openUrl, QWidget* parent,
                                 std::function<void()> openAccountAndPrivacy)
    : QWidget(parent), settings_(settings), openUrl_(std::move(openUrl)), openAccountAndPrivacy_(std::move(openAccountAndPrivacy)) {
  setObjectName(QStringLiteral("app_settings_page"));
  // The Window colour is set to the page background, and auto-fill paints it, so nothing behind
  // the page shows through.
  setAutoFillBackground(true);
  QPalette background = palette();
  background.setColor(QPalette::Window, QColor(palette::kPageBackground));
  setPalette(background);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* bar = new LauncherTopBar(QString(), this);
  bar->setObjectName(QStringLiteral("app_settings_top_bar"));
  auto* back = new QPushButton(bar);
  back->setObjectName(QStringLiteral("app_settings_back"));
  back->setIcon(LauncherTheme::glyphIcon(Glyph::arrowBack, 24, Qt::white));
  back->setIconSize(QSize(24, 24));
  back->setFixedSize(40, 40);
  back->setCursor(Qt::PointingHandCursor);
  LauncherTheme::setRole(back, role::kTopBarIcon);
  // Pops only when this page is on top of the stack, so a click that arrives after another page
  // was pushed, or when the page has no stack at all, does nothing.
  connect(back, &QPushButton::clicked, this, [this] {
    if (PageStack* stack = PageStack::of(this); stack && stack->currentPage() == this) stack->pop();
  });
  bar->addLeading(back);
  outer->addWidget(bar);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 18, 16, 24);
  column->setSpacing(20);

  // Each row is added to its group, kept in rows_ for refresh, and its click calls open with the
  // row's key.
  const auto addRow = [this](RowGroup* group, const QString& key, Glyph glyph, QRgb tile) {
    auto* row = new ProfileRow(key, glyph, QColor(tile), group);
    group->addRow(row);
    rows_ << row;
    connect(row, &QPushButton::clicked, this, [this, key] { open(key); });
  };
  auto* general = new RowGroup(QStringLiteral("app_settings_general"), content);
  // The account row exists only when a handler was given; without one, its key never reaches
  // refresh or open.
  if (openAccountAndPrivacy_) addRow(general, kAccountRow, Glyph::lock, palette::kInfo);
  addRow(general, kLanguageRow, Glyph::language, palette::kSeed);
  column->addWidget(general);
  auto* legal = new RowGroup(QStringLiteral("app_settings_legal"), content);
  addRow(legal, kTermsRow, Glyph::gavel, palette::kInfo);
  addRow(legal, kPrivacyRow, Glyph::lock, palette::kSuccess);
  addRow(legal, kParentalRow, Glyph::people, palette::kAccentDeep);
  addRow(legal, kPurchaseRulesRow, Glyph::gavel, palette::kTopBar);
  addRow(legal, kLicenseRow, Glyph::gavel, palette::kTextMuted);
  addRow(legal, kCookiesRow, Glyph::infoOutline, palette::kFieldHint);
  column->addWidget(legal);
  auto* support = new RowGroup(QStringLiteral("app_settings_support"), content);
  addRow(support, kSupportRow, Glyph::help, palette::kSeed);
  addRow(support, kEmailRow, Glyph::mail, palette::kError);
  column->addWidget(support);
  column->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);

  // Rows and titles carry no text until refresh runs. Because of this connection, a language
  // switch relabels the page in place.
  connect(&settings_, &SettingsController::languageChanged, this, &AppSettingsPage::refresh);
  refresh();
}

void AppSettingsPage::refresh() {
  const AppStrings s = settings_.strings();
  // These lookups depend on the object names set in the constructor staying the same.
  findChild<LauncherTopBar*>(QStringLiteral("app_settings_top_bar"))->setTitle(s.appSettings());
  findChild<QPushButton*>(QStringLiteral("app_settings_back"))->setToolTip(s.goBack());
  findChild<RowGroup*>(QStringLiteral("app_settings_legal"))->setTitle(s.legalAndSupport());
  findChild<RowGroup*>(QStringLiteral("app_settings_support"))->setTitle(s.supportCenter());
  // Each row gets its title and, for some rows, a second line: the name of the current language,
  // or the support address and e-mail from the build configuration.
  for (ProfileRow* row : rows_) {
    const QString key = row->objectName();
    if (key == kAccountRow) row->setTexts(s.accountAndPrivacy(), s.profilePrivacy());
    if (key == kLanguageRow) row->setTexts(s.language(), s.languageName(settings_.language()));
    if (key == kTermsRow) row->setTexts(s.termsOfUse());
    if (key == kPrivacyRow) row->setTexts(s.privacyPolicy());
    if (key == kParentalRow) row->setTexts(s.parentalControl());
    if (key == kPurchaseRulesRow) row->setTexts(s.veltosPurchaseRules());
    if (key == kLicenseRow) row->setTexts(s.licenseAgreement());
    if (key == kCookiesRow) row->setTexts(s.cookiePolicy());
    if (key == kSupportRow) row->setTexts(s.supportCenter(), QString::fromUtf8(build::kSupportUrl));
    if (key == kEmailRow) row->setTexts(s.emailSupport(), QString::fromUtf8(build::kSupportEmail));
  }
}

QUrl AppSettingsPage::addressOf(const QString& rowKey) const {
  const TessoraWebConfig& web = TessoraWebConfig::standard();
  // The language is read on each call, so legal and support addresses follow a language change
  // without rebuilding the page.
  const QString language = settings_.language();
  if (rowKey == kTermsRow) return web.legalUri(language, QStringLiteral("terms"));
  if (rowKey == kPrivacyRow) return web.legalUri(language, QStringLiteral("privacy"));
  if (rowKey == kParentalRow) return withFragment(web.legalUri(language, QStringLiteral("privacy")), QStringLiteral("children"));
  if (rowKey == kPurchaseRulesRow) return web.purchaseRulesUri(language);
  if (rowKey == kLicenseRow) return web.legalUri(language, QStringLiteral("eula"));
  if (rowKey == kCookiesRow) return web.legalUri(language, QStringLiteral("cookie-policy"));
  if (rowKey == kSupportRow) return web.supportUri(language);
  if (rowKey == kEmailRow) return supportMailUri(QString::fromUtf8(build::kSupportEmail));
  // The language row, the account row and any unknown key have no address.
  return {};
}

FloatingNotice* AppSettingsPage::notice() const { return findChild<FloatingNotice*>(QStringLiteral("home_notice")); }

void AppSettingsPage::open(const QString& rowKey) {
  if (rowKey == kLanguageRow) {
    showLanguagePicker(this, settings_);
    return;
  }
  if (rowKey == kAccountRow) {
    if (openAccountAndPrivacy_) openAccountAndPrivacy_();
    return;
  }
  const QUrl address = addressOf(rowKey);
  // A row without an address does nothing.
  if (address.isEmpty()) return;
  // The opener returns true when it opened the address. A missing opener or a false result falls
  // through to the notice.
  if (openUrl_ && openUrl_(address)) return;
  // Only one notice is kept: an older one is deleted before the new one shows the address as text,
  // so the user still sees where the row leads.
  if (FloatingNotice* old = notice()) delete old;
  new FloatingNotice(address.toString(), NoticeKind::error, 7000, this, 64 + 12);
}

}  // namespace tessora::ui
