#include "ui/character/character_page.h"

#include "state/account.h"
#include "state/profile_controller.h"
#include "state/settings_controller.h"
#include "state/user_session.h"
#include "ui/friends/social_widgets.h"
#include "ui/home/page_header.h"
#include "ui/widgets/launcher_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace tessora::ui {

QUrl shownCharacterAddress(const QUrl& address) {
  QUrl shown = address;
  QUrlQuery query(address);
  QUrlQuery kept;
  for (const auto& [key, value] : query.queryItems(QUrl::FullyEncoded)) {
    if (key.contains(QStringLiteral("token"), Qt::CaseInsensitive)) continue;
    kept.addQueryItem(key, value);
  }
  shown.setQuery(kept.isEmpty() ? QString() : kept.query(QUrl::FullyEncoded), QUrl::StrictMode);
  if (kept.isEmpty()) shown.setQuery(QString());
  return shown;
}

CharacterPage::CharacterPage(Account& account, UserSession& session, CharacterPageActions actions, QWidget* parent)
    : QWidget(parent), account_(account), session_(session), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("character_page"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(32, 24, 32, 24);
  column->setSpacing(16);
  auto* top = new QHBoxLayout();
  back_ = makeButton(QStringLiteral("character_back"), QString(), role::kCloseIcon, this);
  back_->setIcon(LauncherTheme::glyphIcon(Glyph::arrowBack, 22, QColor(palette::kText)));
  connect(back_, &QPushButton::clicked, this, &CharacterPage::finish);
  top->addWidget(back_, 0, Qt::AlignTop);
  header_ = new PageHeader(this);
  top->addWidget(header_, 1);
  skipTop_ = makeButton(QStringLiteral("character_skip_top"), QString(), role::kOutlined, this);
  connect(skipTop_, &QPushButton::clicked, this, &CharacterPage::finish);
  top->addWidget(skipTop_, 0, Qt::AlignTop);
  column->addLayout(top);

  auto* card = new RoundedCard(QColor(palette::kSurface), QColor(palette::kBorder), radius::kPanel, this);
  card->setObjectName(QStringLiteral("character_fallback"));
  auto* body = new QVBoxLayout(card);
  body->setContentsMargins(24, 22, 24, 22);
  body->setSpacing(12);
  body->addWidget(makeGlyphLabel(Glyph::smile, 40, QColor(palette::kAccentDeep), card), 0, Qt::AlignHCenter);
  unsupported_ = makePlainLabel(QStringLiteral("character_unsupported"), TextSize::subtitle, QFont::DemiBold, role::kText, card);
  unsupported_->setAlignment(Qt::AlignCenter);
  unsupported_->setWordWrap(true);
  address_ = makePlainLabel(QStringLiteral("character_address"), TextSize::small, QFont::Normal, role::kTextMuted, card);
  address_->setAlignment(Qt::AlignCenter);
  address_->setWordWrap(true);
  address_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  body->addWidget(unsupported_);
  body->addWidget(address_);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  skip_ = makeButton(QStringLiteral("character_skip"), QString(), role::kOutlined, card);
  connect(skip_, &QPushButton::clicked, this, &CharacterPage::finish);
  open_ = makeButton(QStringLiteral("character_open_browser"), QString(), role::kFilled, card);
  connect(open_, &QPushButton::clicked, this, &CharacterPage::openInBrowser);
  buttons->addWidget(skip_);
  buttons->addWidget(open_);
  buttons->addStretch(1);
  body->addLayout(buttons);
  column->addWidget(card);
  column->addStretch(1);

  connect(&account_.settings(), &SettingsController::languageChanged, this, &CharacterPage::refresh);
  connect(&session_, &UserSession::characterOnboardingChanged, this, &CharacterPage::refresh);
  connect(&session_, &UserSession::userChanged, this, &CharacterPage::refresh);
  refresh();
}

void CharacterPage::setWideLayout(bool wide) {
  wide_ = wide;
  layout()->setContentsMargins(wide ? 32 : 16, wide ? 24 : 16, wide ? 32 : 16, 24);
  refresh();
}

QString CharacterPage::shownAddress() const { return address_->text(); }

void CharacterPage::refresh() {
  if (account_.isDisposed()) return;
  const AppStrings strings = account_.strings();
  const bool onboarding = session_.showCharacterOnboarding();
  back_->setToolTip(strings.goBack());
  header_->setTitle(strings.navCharacter());
  header_->setSubtitle(wide_ ? strings.characterSubtitle() : QString());
  skipTop_->setText(strings.skipCharacterSetup());
  skipTop_->setVisible(onboarding);
  unsupported_->setText(strings.characterWebUnsupported());
  // The full address carries the user's access token: only the browser gets it.
  address_->setText(shownCharacterAddress(session_.profile().characterSetupUri(onboarding)).toString());
  open_->setText(strings.characterOpenBrowser());
  skip_->setText(strings.skipCharacterSetup());
  skip_->setVisible(onboarding);
}

void CharacterPage::openInBrowser() {
  if (actions_.openUrl) actions_.openUrl(session_.profile().characterSetupUri(session_.showCharacterOnboarding()));
}

void CharacterPage::finish() {
  if (actions_.done) actions_.done();
}

}  // namespace tessora::ui
