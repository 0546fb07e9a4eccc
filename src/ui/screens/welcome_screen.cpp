/*
 * Builds the welcome screen: background art under a centred column holding the logo, a language
 * picker and a glass card with an error banner and two swappable views, a choice between
 * first-time use and an existing account, and a first-time story. All text comes from refresh(),
 * rerun on each account change reported by connectToAccountView. Buttons either swap views locally
 * or call the callbacks given at construction, and the picker writes the language through the
 * account's settings. When animations are enabled, the first show fades in the logo and slides the
 * rest up, and each newly shown view fades and slides in.
 */
#include "ui/screens/welcome_screen.h"

#include "l10n/language_codes.h"
#include "utils/detached_task.h"
#include "state/account.h"
#include "state/settings_controller.h"
#include "ui/screens/account_view_signals.h"
#include "ui/theme/launcher_theme.h"
#include "ui/widgets/auth_widgets.h"
#include "ui/widgets/launcher_widgets.h"

#include <QComboBox>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tessora::ui {

namespace {

constexpr int kCardWidth = 480;
constexpr int kSlideDistance = 28;

// The share of an animation's progress that falls between `from` and `to`, eased.
qreal interval(qreal progress, qreal from, qreal to) {
  // Progress is mapped onto the from-to window and clamped, then eased with OutCubic, 1 - (1 -
  // t)^3: for progress 0.5 in the window 0.25 to 1.0, t is 0.333 and the result is about 0.70.
  const qreal t = qBound(0.0, (progress - from) / (to - from), 1.0);
  return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
}

void setOpacity(QWidget* widget, qreal opacity) {
  // At full opacity the effect is removed rather than kept at 1.0, so a finished fade leaves the
  // widget drawn without any effect.
  if (opacity >= 1.0) {
    widget->setGraphicsEffect(nullptr);
    return;
  }
  // An existing opacity effect is reused; qobject_cast yields null when there is no effect or one
  // of another type, and a new opacity effect then replaces it.
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
  }
  effect->setOpacity(opacity);
}

QLabel* makeText(const QString& key, TextSize size, QFont::Weight weight, const char* roleName, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(key);
  label->setFont(LauncherTheme::font(size, weight));
  LauncherTheme::setRole(label, roleName);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

QPushButton* makeChoiceButton(const QString& key, bool highlighted, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setObjectName(key);
  LauncherTheme::setRole(button, highlighted ? role::kFilled : role::kOutlined);
  // The onDark property is set on both roles, so the theme can style filled and outlined buttons
  // alike for a dark backdrop.
  button->setProperty("onDark", true);
  button->setCursor(Qt::PointingHandCursor);
  button->setMinimumHeight(52);
  button->setFont(LauncherTheme::font(TextSize::bodyLarge, QFont::DemiBold));
  return button;
}

}  // namespace

WelcomeScreen::WelcomeScreen(Account& account, std::function<void()> onLogIn,
                             std::function<void()> onRegister, QWidget* parent)
    : QWidget(parent), account_(account), onLogIn_(std::move(onLogIn)), onRegister_(std::move(onRegister)) {
  setObjectName(QStringLiteral("welcome_screen"));
  auto* layers = new QStackedLayout(this);
  layers->setStackingMode(QStackedLayout::StackAll);
  auto* art = new BackgroundArt(0.35, this);

  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("welcome_onboarding_screen"));
  auto* outer = new QHBoxLayout(content);
  outer->setContentsMargins(24, 24, 24, 24);
  auto* columnHost = new QWidget(content);
  columnHost->setMaximumWidth(kCardWidth);
  auto* column = new QVBoxLayout(columnHost);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  outer->addStretch(1);
  // Stretch factors 1, 100 and 1 give the column nearly all the width up to kCardWidth and centre
  // it beyond that.
  outer->addWidget(columnHost, 100);
  outer->addStretch(1);

  logo_ = new LogoLabel(220, true, columnHost);
  column->addStretch(1);
  column->addWidget(logo_, 0, Qt::AlignHCenter);
  column->addSpacing(22);

  // Everything below the logo lives in rest_, so the entrance can fade and slide it as one widget,
  // apart from the logo.
  rest_ = new QWidget(columnHost);
  auto* restColumn = new QVBoxLayout(rest_);
  restColumn->setContentsMargins(0, 0, 0, 0);
  restColumn->setSpacing(18);
  column->addWidget(rest_);
  column->addStretch(1);

  // Language picker: "System language:" and the languages by their own names.
  auto* pickerRow = new QHBoxLayout();
  pickerRow->setSpacing(10);
  languageLabel_ = new QLabel(rest_);
  languageLabel_->setObjectName(QStringLiteral("welcome_language_label"));
  languageLabel_->setFont(LauncherTheme::font(TextSize::body, QFont::DemiBold));
  LauncherTheme::setRole(languageLabel_, role::kTextOnDarkLabel);
  languages_ = new QComboBox(rest_);
  languages_->setObjectName(QStringLiteral("welcome_language_dropdown"));
  LauncherTheme::setRole(languages_, role::kPicker);
  languages_->setCursor(Qt::PointingHandCursor);
  // Each entry shows the language's display name and stores its code as item data, which refresh()
  // and chooseLanguage() look up.
  for (const QString& code : supportedLanguageCodes()) languages_->addItem(languageDisplayName(code), code);
  pickerRow->addStretch(1);
  pickerRow->addWidget(languageLabel_);
  pickerRow->addWidget(languages_);
  pickerRow->addStretch(1);
  restColumn->addLayout(pickerRow);

  auto* card = new RoundedCard(LauncherTheme::glassFill(), LauncherTheme::glassEdge(), radius::kGlassLarge, rest_);
  auto* cardColumn = new QVBoxLayout(card);
  cardColumn->setContentsMargins(28, 28, 28, 26);
  cardColumn->setSpacing(14);
  error_ = new AuthMessageBanner(AuthMessageType::error, card);
  error_->setObjectName(QStringLiteral("welcome_error_banner"));
  // Hidden until refresh() finds an error to show.
  error_->hide();
  cardColumn->addWidget(error_);
  views_ = new QStackedWidget(card);
  cardColumn->addWidget(views_);
  restColumn->addWidget(card);

  // Choice view.
  auto* choice = new QWidget(views_);
  choice->setObjectName(QStringLiteral("welcome_choice"));
  auto* choiceColumn = new QVBoxLayout(choice);
  choiceColumn->setContentsMargins(0, 0, 0, 0);
  choiceColumn->setSpacing(10);
  choiceTitle_ = makeText(QStringLiteral("welcome_title"), TextSize::display, QFont::Bold, role::kTextOnDark, choice);
  choiceSubtitle_ = makeText(QStringLiteral("welcome_subtitle"), TextSize::bodyLarge, QFont::Normal,
                             role::kTextOnDarkBody, choice);
  firstTimeButton_ = makeChoiceButton(QStringLiteral("welcome_first_time_button"), true, choice);
  existingAccountButton_ = makeChoiceButton(QStringLiteral("welcome_existing_account_button"), false, choice);
  choiceColumn->addWidget(choiceTitle_);
  choiceColumn->addWidget(choiceSubtitle_);
  choiceColumn->addSpacing(12);
  choiceColumn->addWidget(firstTimeButton_);
  choiceColumn->addWidget(existingAccountButton_);
  // The choice view is added first, at index 0, and the story at index 1; showView relies on this
  // order.
  views_->addWidget(choice);

  // First-time view.
  auto* story = new QWidget(views_);
  story->setObjectName(QStringLiteral("first_time_story"));
  auto* storyColumn = new QVBoxLayout(story);
  storyColumn->setContentsMargins(0, 0, 0, 0);
  storyColumn->setSpacing(10);
  storyTitle_ = makeText(QStringLiteral("first_time_title"), TextSize::displaySmall, QFont::Bold, role::kTextOnDark, story);
  storyBody_ = makeText(QStringLiteral("first_time_body"), TextSize::bodyLarge, QFont::Normal, role::kTextOnDarkLabel,
                        story);
  createAccountButton_ = makeChoiceButton(QStringLiteral("welcome_create_account_button"), true, story);
  backButton_ = makeChoiceButton(QStringLiteral("welcome_back_choice_button"), false, story);
  storyColumn->addWidget(storyTitle_);
  storyColumn->addWidget(storyBody_);
  storyColumn->addSpacing(12);
  storyColumn->addWidget(createAccountButton_);
  storyColumn->addWidget(backButton_);
  views_->addWidget(story);

  layers->addWidget(art);
  layers->addWidget(content);
  content->raise();

  // The welcome buttons are never disabled.
  connect(firstTimeButton_, &QPushButton::clicked, this, [this] { showView(View::firstTime); });
  connect(backButton_, &QPushButton::clicked, this, [this] { showView(View::choice); });
  connect(existingAccountButton_, &QPushButton::clicked, this, [this] {
    if (onLogIn_) onLogIn_();
  });
  connect(createAccountButton_, &QPushButton::clicked, this, [this] {
    if (onRegister_) onRegister_();
  });
  // activated fires only on a user's choice, not on the index refresh() sets.
  connect(languages_, &QComboBox::activated, this, &WelcomeScreen::chooseLanguage);
  connectToAccountView(account_, this, [this] { refresh(); });
  refresh();
  // Starting at progress 0 hides the logo and rest_ and shifts rest_ down by kSlideDistance until
  // the first show plays the entrance; with animations off nothing is hidden.
  if (LauncherTheme::animationsEnabled()) applyEntrance(0.0);
}

void WelcomeScreen::refresh() {
  const AppStrings strings = account_.strings();
  languageLabel_->setText(strings.welcomeDetectedLanguage() + QStringLiteral(":"));
  {
    // Signals are blocked while the picker is set to the stored language, so syncing it notifies
    // no listener; findData gives -1 for a code not in the list, and qMax then falls back to the
    // first entry.
    const QSignalBlocker quiet(languages_);
    languages_->setCurrentIndex(qMax(0, languages_->findData(account_.settings().language())));
  }
  const auto& saved = account_.savedCredentials();
  // A saved login that is not blank switches the choice view to the returning-user texts, which
  // name that login.
  if (saved && !saved->login.trimmed().isEmpty()) {
    choiceTitle_->setText(strings.welcomeReturningTitle());
    choiceSubtitle_->setText(strings.welcomeReturningSubtitle(saved->login));
  } else {
    choiceTitle_->setText(strings.welcomeTitle());
    choiceSubtitle_->setText(strings.welcomeSubtitle());
  }
  firstTimeButton_->setText(strings.welcomeTryFirstTime());
  existingAccountButton_->setText(strings.welcomeAlreadyAccount());
  storyTitle_->setText(strings.welcomeFirstTimeTitle());
  storyBody_->setText(strings.welcomeFirstTimeBody());
  createAccountButton_->setText(strings.welcomeCreateAccount());
  backButton_->setText(strings.welcomeBackToChoice());
  // A session that ended by itself (an expired sign-in) says so here too.
  const std::optional<QString> error = accountErrorText(account_);
  error_->setText(error.value_or(QString()));
  error_->setVisible(error && !error->trimmed().isEmpty());
}

void WelcomeScreen::chooseLanguage(int index) {
  const QString code = languages_->itemData(index).toString();
  // An entry without a code is ignored; otherwise the new language is saved in the background, and
  // the labels change on the refresh that follows.
  if (code.isEmpty()) return;
  startDetached(account_.settings().updateLanguage(code), QStringLiteral("Language change"));
}

void WelcomeScreen::showView(View view) {
  // Showing the current view again does nothing, so no animation restarts.
  if (view == view_) return;
  view_ = view;
  QWidget* page = views_->widget(view == View::choice ? 0 : 1);
  views_->setCurrentWidget(page);
  if (!LauncherTheme::animationsEnabled()) return;
  // The new view fades and slides in.
  if (viewChange_) viewChange_->stop();
  delete viewChange_;
  viewChange_ = new QVariantAnimation(this);
  viewChange_->setDuration(kViewChangeMs);
  viewChange_->setStartValue(0.0);
  viewChange_->setEndValue(1.0);
  // The connection uses the page as context, so it ends if the page is destroyed; the slide starts
  // at half the entrance distance, 14 pixels at t = 0, and ends at 0.
  connect(viewChange_, &QVariantAnimation::valueChanged, page, [page](const QVariant& value) {
    const qreal t = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(value.toReal());
    setOpacity(page, t);
    page->layout()->setContentsMargins(0, int((1.0 - t) * kSlideDistance / 2), 0, 0);
  });
  viewChange_->start();
}

void WelcomeScreen::showEvent(QShowEvent*) {
  // The entrance plays only on the first show; later shows leave the widgets as the finished
  // entrance left them.
  if (!entrancePlayed_) {
    entrancePlayed_ = true;
    playEntrance();
  }
}

void WelcomeScreen::playEntrance() {
  if (!LauncherTheme::animationsEnabled()) {
    // Without animations the finished state is applied at once: full opacity and no offset.
    applyEntrance(1.0);
    return;
  }
  entrance_ = new QVariantAnimation(this);
  entrance_->setDuration(kEntranceMs);
  entrance_->setStartValue(0.0);
  entrance_->setEndValue(1.0);
  connect(entrance_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { applyEntrance(value.toReal()); });
  // DeleteWhenStopped frees the animation once it finishes.
  entrance_->start(QAbstractAnimation::DeleteWhenStopped);
}

void WelcomeScreen::applyEntrance(qreal progress) {
  // The logo first; the picker and the card from a quarter of the time on, sliding up.
  setOpacity(logo_, interval(progress, 0.0, 0.6));
  const qreal rest = interval(progress, 0.25, 1.0);
  setOpacity(rest_, rest);
  rest_->setContentsMargins(0, int((1.0 - rest) * kSlideDistance), 0, 0);
}

}  // namespace tessora::ui
