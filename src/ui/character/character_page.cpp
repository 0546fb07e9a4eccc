/*
 * Builds the Character section: a header row, a thin progress bar and a stacked body whose first
 * two pages are the fallback card and the failure card, with the web view added as a third page
 * when an engine is available. Language and session changes re-run refresh, which rewrites every
 * text and the shown address. The web view reports through hooks: navigation goes to
 * decideCharacterNavigation, progress and load results drive setView, and flow messages from the
 * site end the step through finish. Resizes of the view are passed to the page as scripts through
 * sizeRelay_.
 */
#include "ui/character/character_page.h"

#include "services/tessora_web_config.h"
#include "state/account.h"
#include "state/profile_controller.h"
#include "state/settings_controller.h"
#include "state/user_session.h"
#include "ui/character/character_web_engine.h"
#include "ui/character/character_web_engine_loader.h"
#include "ui/friends/social_widgets.h"
#include "ui/home/page_header.h"
#include "ui/widgets/launcher_widgets.h"

#include <QEvent>
#include <QJsonValue>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <algorithm>

namespace tessora::ui {

// Drops each query item whose key contains "token" in any letter case, so "?lang=en&accessToken=x"
// becomes "?lang=en"; items are read fully encoded so kept values are re-added with their encoding
// unchanged.
QUrl shownCharacterAddress(const QUrl& address) {
  QUrl shown = address;
  QUrlQuery query(address);
  QUrlQuery kept;
  for (const auto& [key, value] : query.queryItems(QUrl::FullyEncoded)) {
    if (key.contains(QStringLiteral("token"), Qt::CaseInsensitive)) continue;
    kept.addQueryItem(key, value);
  }
  // With no items left the query is cleared, so the shown address ends without a bare "?".
  shown.setQuery(kept.isEmpty() ? QString() : kept.query(QUrl::FullyEncoded), QUrl::StrictMode);
  if (kept.isEmpty()) shown.setQuery(QString());
  return shown;
}

namespace {

// A rounded surface card whose object name is the given key.
QWidget* makeCard(const QString& key, QWidget* parent) {
  auto* card = new RoundedCard(QColor(palette::kSurface), QColor(palette::kBorder), radius::kPanel, parent);
  card->setObjectName(key);
  return card;
}

}  // namespace

CharacterPage::CharacterPage(Account& account, UserSession& session, CharacterPageActions actions, QWidget* parent)
    : QWidget(parent),
      account_(account),
      session_(session),
      actions_(std::move(actions)),
      site_(account.website().baseUri()) {
  setObjectName(QStringLiteral("character_page"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(32, 24, 32, 24);
  column->setSpacing(12);
  auto* top = new QHBoxLayout();
  // Back, the top Skip, the card's Skip and a "done" or "skip" message all end in finish; refresh
  // shows the two Skip buttons only during onboarding.
  back_ = makeButton(QStringLiteral("character_back"), QString(), role::kCloseIcon, this);
  back_->setIcon(LauncherTheme::glyphIcon(Glyph::arrowBack, 22, QColor(palette::kText)));
  connect(back_, &QPushButton::clicked, this, &CharacterPage::finish);
  top->addWidget(back_, 0, Qt::AlignTop);
  header_ = new PageHeader(this);
  top->addWidget(header_, 1);
  skipTop_ = makeButton(QStringLiteral("character_skip_top"), QString(), role::kOutlined, this);
  connect(skipTop_, &QPushButton::clicked, this, &CharacterPage::finish);
  top->addWidget(skipTop_, 0, Qt::AlignTop);
  reload_ = makeButton(QStringLiteral("character_refresh"), QString(), role::kCloseIcon, this);
  reload_->setIcon(LauncherTheme::glyphIcon(Glyph::refresh, 22, QColor(palette::kText)));
  connect(reload_, &QPushButton::clicked, this, &CharacterPage::reload);
  top->addWidget(reload_, 0, Qt::AlignTop);
  column->addLayout(top);

  // A thin green bar while the page loads.
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("character_progress"));
  progress_->setRange(0, 100);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(3);
  LauncherTheme::setRole(progress_, role::kProgress);
  LauncherTheme::setTone(progress_, Tone::success);
  progress_->hide();
  column->addWidget(progress_);

  // setView relies on the page order: index 0 is the fallback page, index 1 the failure page, and
  // the web view comes after them.
  body_ = new QStackedWidget(this);
  column->addWidget(body_, 1);

  // Without a web view.
  auto* fallbackPage = new QWidget(body_);
  auto* fallbackColumn = new QVBoxLayout(fallbackPage);
  fallbackColumn->setContentsMargins(0, 0, 0, 0);
  fallbackCard_ = makeCard(QStringLiteral("character_fallback"), fallbackPage);
  auto* body = new QVBoxLayout(fallbackCard_);
  body->setContentsMargins(24, 22, 24, 22);
  body->setSpacing(12);
  body->addWidget(makeGlyphLabel(Glyph::smile, 40, QColor(palette::kAccentDeep), fallbackCard_), 0, Qt::AlignHCenter);
  unsupported_ =
      makePlainLabel(QStringLiteral("character_unsupported"), TextSize::subtitle, QFont::DemiBold, role::kText, fallbackCard_);
  unsupported_->setAlignment(Qt::AlignCenter);
  unsupported_->setWordWrap(true);
  address_ = makePlainLabel(QStringLiteral("character_address"), TextSize::small, QFont::Normal, role::kTextMuted, fallbackCard_);
  address_->setAlignment(Qt::AlignCenter);
  address_->setWordWrap(true);
  address_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  body->addWidget(unsupported_);
  body->addWidget(address_);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  skip_ = makeButton(QStringLiteral("character_skip"), QString(), role::kOutlined, fallbackCard_);
  connect(skip_, &QPushButton::clicked, this, &CharacterPage::finish);
  open_ = makeButton(QStringLiteral("character_open_browser"), QString(), role::kFilled, fallbackCard_);
  connect(open_, &QPushButton::clicked, this, &CharacterPage::openInBrowser);
  buttons->addWidget(skip_);
  buttons->addWidget(open_);
  buttons->addStretch(1);
  body->addLayout(buttons);
  fallbackColumn->addWidget(fallbackCard_);
  fallbackColumn->addStretch(1);
  body_->addWidget(fallbackPage);

  // The editor could not be loaded: no address here either.
  auto* failedPage = new QWidget(body_);
  auto* failedColumn = new QVBoxLayout(failedPage);
  failedColumn->setContentsMargins(0, 0, 0, 0);
  failedCard_ = makeCard(QStringLiteral("character_failed"), failedPage);
  auto* failedBody = new QVBoxLayout(failedCard_);
  failedBody->setContentsMargins(24, 22, 24, 22);
  failedBody->setSpacing(12);
  failedBody->addWidget(makeGlyphLabel(Glyph::errorOutline, 40, QColor(palette::kError), failedCard_), 0, Qt::AlignHCenter);
  failedText_ =
      makePlainLabel(QStringLiteral("character_failed_text"), TextSize::subtitle, QFont::DemiBold, role::kText, failedCard_);
  failedText_->setAlignment(Qt::AlignCenter);
  failedText_->setWordWrap(true);
  failedBody->addWidget(failedText_);
  auto* failedButtons = new QHBoxLayout();
  failedButtons->addStretch(1);
  failedOpen_ = makeButton(QStringLiteral("character_failed_open_browser"), QString(), role::kOutlined, failedCard_);
  connect(failedOpen_, &QPushButton::clicked, this, &CharacterPage::openInBrowser);
  retry_ = makeButton(QStringLiteral("character_retry"), QString(), role::kFilled, failedCard_);
  connect(retry_, &QPushButton::clicked, this, &CharacterPage::reload);
  failedButtons->addWidget(failedOpen_);
  failedButtons->addWidget(retry_);
  failedButtons->addStretch(1);
  failedBody->addLayout(failedButtons);
  failedColumn->addWidget(failedCard_);
  failedColumn->addStretch(1);
  body_->addWidget(failedPage);

  // Connected before the first refresh, so later language, onboarding or user changes rewrite the
  // texts and the shown address.
  connect(&account_.settings(), &SettingsController::languageChanged, this, &CharacterPage::refresh);
  connect(&session_, &UserSession::characterOnboardingChanged, this, &CharacterPage::refresh);
  connect(&session_, &UserSession::userChanged, this, &CharacterPage::refresh);
  refresh();

  // The section is being opened: only now is the web engine loaded.
  CharacterWebEngine* engine = actions_.webEngine ? actions_.webEngine() : characterWebEngine();
  // A null engine, from the webEngine action or from the loader, leaves the page on the fallback
  // card with no web view at all.
  if (engine) {
    createWebView(*engine);
  } else {
    setView(View::fallback);
  }
}

CharacterPage::~CharacterPage() {
  // The view (and with it the website's cookies and storage of this sign-in) goes first, while the
  // hooks' target still exists.
  delete webView_.data();
}

// Every hook captures this; the destructor deletes the view first so no hook runs on a
// half-destroyed page.
void CharacterPage::createWebView(CharacterWebEngine& engine) {
  CharacterWebViewHooks hooks;
  hooks.navigation = [this](const QUrl& target, CharacterNavigationKind kind, bool mainFrame) {
    return decideCharacterNavigation(site_, target, kind, mainFrame);
  };
  hooks.openOutside = [this](const QUrl& target) {
    if (actions_.openUrl) actions_.openUrl(target);
  };
  hooks.message = [this](const QUrl& page, const QJsonValue& message) { receive(page, message); };
  hooks.progress = [this](int percent) { showProgress(percent); };
  hooks.finished = [this](bool ok) { loadFinished(ok); };
  // A crashed page process shows the failure card; Retry then loads the address anew instead of
  // reloading.
  hooks.pageProcessEnded = [this] { setView(View::failed); };
  webView_ = engine.createView(std::move(hooks), body_);
  body_->addWidget(webView_);
  // Kept beside webView_ so eventFilter can compare against it even while the view is being
  // destroyed.
  webViewObject_ = webView_.data();
  webView_->installEventFilter(this);
  // When the relay already holds a size, that size is run into the new view before the first load.
  if (const auto size = sizeRelay_.viewCreated()) webView_->runScript(characterSizeScript(*size));
  setView(View::loading);
  webView_->load(address());
}

// Recomputed on each use, so the onboarding flag and the session's current user decide the address
// the view, the browser and the shown label get.
QUrl CharacterPage::address() const {
  return session_.profile().characterSetupUri(session_.showCharacterOnboarding());
}

void CharacterPage::setWideLayout(bool wide) {
  wide_ = wide;
  // 32 by 24 pixel margins when wide, 16 on all sides when narrow; refresh follows because the
  // subtitle is shown only in the wide layout.
  layout()->setContentsMargins(wide ? 32 : 16, wide ? 24 : 16, wide ? 32 : 16, wide ? 24 : 16);
  refresh();
}

QString CharacterPage::shownAddress() const { return address_->text(); }

// A hidden bar reports 0, for example after the load finished, even though its value may still be
// 100.
int CharacterPage::progress() const { return progress_->isHidden() ? 0 : progress_->value(); }

void CharacterPage::refresh() {
  // Signals can still arrive once the account is disposed; nothing is touched then.
  if (account_.isDisposed()) return;
  const AppStrings strings = account_.strings();
  const bool onboarding = session_.showCharacterOnboarding();
  back_->setToolTip(strings.goBack());
  header_->setTitle(strings.navCharacter());
  header_->setSubtitle(wide_ ? strings.characterSubtitle() : QString());
  skipTop_->setText(strings.skipCharacterSetup());
  skipTop_->setVisible(onboarding);
  reload_->setToolTip(strings.refresh());
  unsupported_->setText(strings.characterWebUnsupported());
  // The full address carries the user's access token: only the web view and the browser get it.
  address_->setText(shownCharacterAddress(address()).toString());
  open_->setText(strings.characterOpenBrowser());
  skip_->setText(strings.skipCharacterSetup());
  skip_->setVisible(onboarding);
  failedText_->setText(strings.characterLoadFailed());
  failedOpen_->setText(strings.characterOpenBrowser());
  retry_->setText(strings.tryAgain());
}

// Emits viewChanged on every call, even when the view is unchanged; Refresh is hidden on the
// fallback card since there is no view to reload, and the bar is hidden in every view but loading.
void CharacterPage::setView(View view) {
  view_ = view;
  switch (view) {
    case View::fallback: body_->setCurrentIndex(0); break;
    case View::failed: body_->setCurrentIndex(1); break;
    case View::loading:
    case View::loaded:
      // Without a web view the stack keeps whatever page it showed.
      if (webView_) body_->setCurrentWidget(webView_);
      break;
  }
  reload_->setVisible(view != View::fallback);
  if (view != View::loading) progress_->hide();
  emit viewChanged(view);
}

void CharacterPage::showProgress(int percent) {
  // The value is clamped but visibility uses the raw percent: 0 and 100 (or beyond) hide the bar,
  // 1 to 99 show it.
  progress_->setValue(std::clamp(percent, 0, 100));
  progress_->setVisible(percent > 0 && percent < 100);
}

// A successful load forces a size send, so the page learns the current size even if the relay
// would otherwise hold it back.
void CharacterPage::loadFinished(bool ok) {
  if (!ok) {
    setView(View::failed);
    return;
  }
  setView(View::loaded);
  sendSize(true);
}

// On the fallback card there is no view, so Refresh and Retry do nothing.
void CharacterPage::reload() {
  if (!webView_) return;
  // Read before setView overwrites view_ with loading.
  const bool restart = view_ == View::failed;
  setView(View::loading);
  // After a failure the editor starts again from its address (the language may have changed since).
  if (restart) {
    webView_->load(address());
  } else {
    webView_->reload();
  }
}

void CharacterPage::sendSize(bool forced) {
  if (!webView_) return;
  // sizeRelay_ decides whether a size is to be sent; forced is passed to it, and a script runs
  // only when it returns one.
  if (const auto size = sizeRelay_.offer(QSizeF(webView_->size()), forced)) webView_->runScript(characterSizeScript(*size));
}

bool CharacterPage::eventFilter(QObject* watched, QEvent* event) {
  // Only resizes of the web view send a size, never forced; every event is still passed on to the
  // base filter.
  if (watched == webViewObject_ && event->type() == QEvent::Resize) sendSize(false);
  return QWidget::eventFilter(watched, event);
}

void CharacterPage::receive(const QUrl& page, const QJsonValue& message) {
  // Only the editor on the website speaks for the step.
  if (!site_.contains(page)) return;
  // Whether the message ends the step is decided by characterFlowAction; any ending action
  // finishes.
  if (characterFlowAction(message)) finish();
}

void CharacterPage::openInBrowser() {
  // The full address, token included, goes only to openUrl; without that action the button does
  // nothing.
  if (actions_.openUrl) actions_.openUrl(address());
}

void CharacterPage::finish() {
  // Each trigger calls done again; there is no guard here against several calls.
  if (actions_.done) actions_.done();
}

}  // namespace tessora::ui
