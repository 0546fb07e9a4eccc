/*
 * Builds the profile settings window as four card sections (pictures, info, privacy, security) in
 * a scroll area, with a Cancel/Save footer. The fields are filled once, at the end of the
 * constructor, from currentSettings, the session's privacy settings and the e-mail binding. After
 * that, refresh keeps the enabled states, the gender highlight, the avatar and the e-mail status
 * in step with the profile and security controllers' busy and change signals. Privacy edits
 * collect in privacy_ and are sent only by save, which validates first and then runs the profile
 * update and the privacy update in one detached coroutine. Inline error labels are registered by
 * field name in errors_ and cleared as the user edits.
 */
#include "ui/profile/profile_settings_dialog.h"

#include "state/account.h"
#include "state/account_security_controller.h"
#include "state/notice_centre.h"
#include "state/profile_controller.h"
#include "state/settings_controller.h"
#include "state/social_rules.h"
#include "state/user_session.h"
#include "ui/friends/social_widgets.h"
#include "ui/profile/crop_dialog.h"
#include "ui/friends/user_avatar.h"
#include "ui/widgets/launcher_widgets.h"
#include "utils/detached_task.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tessora::ui {

namespace {

// Index i here, in kAudiences' lookups, in audienceOf and in the constructor's audience titles
// must name the same setting: 0 messages through 4 presence.
const char* const kAudienceKeys[] = {"messages", "gameInvites", "groupInvites", "friendRequests", "presence"};
// Stored as each audience combo's item data in this order, so a saved value's position in this
// list is also its combo index.
const QStringList kAudiences = {QStringLiteral("everyone"), QStringLiteral("friends"), QStringLiteral("nobody")};

// Returns a reference so that callers can both read and assign through it. Any index other than
// 0–3 yields presence.
QString& audienceOf(LauncherPrivacySettings& settings, int index) {
  switch (index) {
    case 0: return settings.messages;
    case 1: return settings.gameInvites;
    case 2: return settings.groupInvites;
    case 3: return settings.friendRequests;
    default: return settings.presence;
  }
}

// Hands the card's layout back through `body` so the caller can append rows under the heading,
// whose object name is the key plus "_title", e.g. "profile_media_title".
QWidget* section(const QString& key, const QString& title, QVBoxLayout*& body, QWidget* parent) {
  auto* card = new RoundedCard(QColor(palette::kSurface), QColor(palette::kBorder), radius::kPanel, parent);
  card->setObjectName(key);
  body = new QVBoxLayout(card);
  body->setContentsMargins(18, 14, 18, 16);
  body->setSpacing(8);
  auto* heading = makePlainLabel(key + QStringLiteral("_title"), TextSize::subtitle, QFont::Bold, role::kText, card);
  heading->setText(title);
  body->addWidget(heading);
  return card;
}

QLabel* fieldLabel(const QString& text, QWidget* parent) {
  auto* label = makePlainLabel(QString(), TextSize::small, QFont::DemiBold, role::kSectionLabel, parent);
  label->setText(text);
  return label;
}

}  // namespace

// Keeps only the first two letters, lowercased, so "de-DE" becomes "de". Codes outside the
// accepted list fall back to English.
QStringList monthNames(const QString& language) {
  const QString code = language.left(2).toLower();
  static const QStringList capitalised = {QStringLiteral("uk"), QStringLiteral("ru"), QStringLiteral("pl"), QStringLiteral("fr"),
                                          QStringLiteral("de"), QStringLiteral("tr"), QStringLiteral("kk"), QStringLiteral("en")};
  const QLocale locale(code == u"uk" || code == u"ru" || code == u"pl" || code == u"fr" || code == u"de" || code == u"es" ||
                               code == u"tr" || code == u"pt" || code == u"sl" || code == u"sk" || code == u"cs" ||
                               code == u"et" || code == u"kk"
                           ? code
                           : QStringLiteral("en"));
  QStringList names;
  for (int month = 1; month <= 12; ++month) {
    QString name = locale.standaloneMonthName(month, QLocale::LongFormat);
    // Capitalisation is decided by the locale actually built, not by the input. Spanish is
    // accepted but not in `capitalised`, so its names stay as Qt returns them. The isEmpty check
    // guards name[0].
    if (capitalised.contains(locale.name().left(2)) && !name.isEmpty()) name[0] = name[0].toUpper();
    names.append(name);
  }
  return names;
}

// `changePicture` may be empty; both picture buttons test it before calling.
ProfileSettingsDialog::ProfileSettingsDialog(Account& account, UserSession& session,
                                             std::function<void(ProfileImageTarget)> changePicture, QDate today,
                                             QWidget* parent)
    : QDialog(parent), account_(account), session_(session), changePicture_(std::move(changePicture)), today_(today) {
  setObjectName(QStringLiteral("profile_settings_dialog"));
  // The strings are read once, so the labels keep the language that was active when the window
  // opened. refresh re-reads them only for the Save and e-mail texts.
  const AppStrings strings = account_.strings();
  setWindowTitle(strings.profileSettings());
  LauncherTheme::setRole(this, role::kPageDialog);
  setMaximumWidth(1080);
  resize(760, 720);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(20, 16, 20, 16);
  auto* top = new QHBoxLayout();
  auto* title = makePlainLabel(QStringLiteral("profile_settings_title"), TextSize::headline, QFont::Bold, role::kText, this);
  title->setText(strings.profileSettings());
  top->addWidget(title, 1);
  auto* close = makeButton(QStringLiteral("profile_settings_close"), QString(), role::kCloseIcon, this);
  close->setIcon(LauncherTheme::glyphIcon(Glyph::close, 20, QColor(palette::kText)));
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  top->addWidget(close);
  outer->addLayout(top);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  auto* column = new QVBoxLayout(content);
  column->setSpacing(14);
  // Registers a hidden error label under `field`. setFieldError does nothing for a name that was
  // never registered here, which is why the new-password check reports its problems under
  // "oldPassword".
  const auto addError = [this](QVBoxLayout* body, const QString& field, QWidget* parentWidget) {
    auto* label = makePlainLabel(QStringLiteral("profile_") + field + QStringLiteral("_error"), TextSize::small, QFont::Normal,
                                 role::kFieldError, parentWidget);
    label->setWordWrap(true);
    label->hide();
    errors_.insert(field, label);
    body->addWidget(label);
  };

  // Pictures.
  QVBoxLayout* media = nullptr;
  column->addWidget(section(QStringLiteral("profile_media"), strings.profileMedia(), media, content));
  auto* mediaRow = new QHBoxLayout();
  avatar_ = new UserAvatar(106, content);
  avatar_->setLook(AvatarLook{-1, std::nullopt, true});
  mediaRow->addWidget(avatar_);
  auto* mediaButtons = new QVBoxLayout();
  changeAvatar_ = makeButton(QStringLiteral("profile_change_avatar"), strings.changeAvatar(), role::kOutlined, content);
  changeHeader_ = makeButton(QStringLiteral("profile_change_header"), strings.changeHeader(), role::kOutlined, content);
  connect(changeAvatar_, &QPushButton::clicked, this, [this] {
    if (changePicture_) changePicture_(ProfileImageTarget::avatar);
  });
  connect(changeHeader_, &QPushButton::clicked, this, [this] {
    if (changePicture_) changePicture_(ProfileImageTarget::header);
  });
  mediaButtons->addWidget(changeAvatar_);
  mediaButtons->addWidget(changeHeader_);
  mediaRow->addLayout(mediaButtons);
  mediaRow->addStretch(1);
  media->addLayout(mediaRow);
  auto* requirements = makePlainLabel(QStringLiteral("profile_media_requirements"), TextSize::caption, QFont::Normal,
                                      role::kTextHint, content);
  requirements->setText(strings.cropAvatarRequirements() + QLatin1Char('\n') + strings.cropHeaderRequirements());
  media->addWidget(requirements);

  // Info.
  QVBoxLayout* info = nullptr;
  column->addWidget(section(QStringLiteral("profile_info"), strings.profileInfo(), info, content));
  info->addWidget(fieldLabel(strings.login(), content));
  login_ = new QLineEdit(content);
  login_->setObjectName(QStringLiteral("profile_login_field"));
  login_->setMaxLength(kLoginMaxLength);
  info->addWidget(login_);
  addError(info, QStringLiteral("login"), content);
  info->addWidget(fieldLabel(strings.realName(), content));
  realName_ = new QLineEdit(content);
  realName_->setObjectName(QStringLiteral("profile_real_name_field"));
  realName_->setMaxLength(kRealNameMaxLength);
  info->addWidget(realName_);
  addError(info, QStringLiteral("realName"), content);
  info->addWidget(fieldLabel(strings.profileDescription(), content));
  status_ = new QPlainTextEdit(content);
  status_->setObjectName(QStringLiteral("profile_status_field"));
  status_->setFixedHeight(90);
  info->addWidget(status_);
  addError(info, QStringLiteral("status"), content);
  // Editing either line clears all three info errors, not just its own. textEdited fires only on
  // user edits, so the seeding below does not trigger it.
  for (QWidget* field : {static_cast<QWidget*>(login_), static_cast<QWidget*>(realName_)}) {
    connect(static_cast<QLineEdit*>(field), &QLineEdit::textEdited, this, [this] {
      for (const char* f : {"login", "realName", "status"}) setFieldError(QString::fromLatin1(f), QString());
    });
  }
  // textChanged also fires on programmatic changes. The truncating setPlainText re-enters this
  // handler once with the shortened text, which then passes the length check.
  connect(status_, &QPlainTextEdit::textChanged, this, [this] {
    // At most 150 characters, as a text field's length limit would.
    const QString text = status_->toPlainText();
    if (text.size() > kStatusMaxLength) {
      status_->setPlainText(text.left(kStatusMaxLength));
      status_->moveCursor(QTextCursor::End);
    }
    for (const char* f : {"login", "realName", "status"}) setFieldError(QString::fromLatin1(f), QString());
  });

  info->addWidget(fieldLabel(strings.birthDate(), content));
  auto* dateRow = new QHBoxLayout();
  day_ = new QComboBox(content);
  day_->setObjectName(QStringLiteral("profile_day"));
  month_ = new QComboBox(content);
  month_->setObjectName(QStringLiteral("profile_month"));
  year_ = new QComboBox(content);
  year_->setObjectName(QStringLiteral("profile_year"));
  // Each picker starts with a placeholder whose data is 0 (unset). Real entries carry their
  // number, so month m sits at index m.
  month_->addItem(strings.month(), 0);
  const QStringList months = monthNames(account_.settings().language());
  for (int m = 1; m <= 12; ++m) month_->addItem(months[m - 1], m);
  year_->addItem(strings.year(), 0);
  // Lists the 100 years from today's year downwards, newest first.
  for (int y = today_.year(); y > today_.year() - 100; --y) year_->addItem(QString::number(y), y);
  for (QComboBox* box : {day_, month_, year_}) {
    LauncherTheme::setRole(box, role::kFieldPicker);
    dateRow->addWidget(box, 1);
  }
  info->addLayout(dateRow);
  addError(info, QStringLiteral("birth"), content);
  // The number of days depends on both month and year, so a change to either rebuilds the day
  // list.
  connect(month_, &QComboBox::currentIndexChanged, this, [this] {
    refillDays();
    setFieldError(QStringLiteral("birth"), QString());
  });
  connect(year_, &QComboBox::currentIndexChanged, this, [this] {
    refillDays();
    setFieldError(QStringLiteral("birth"), QString());
  });
  connect(day_, &QComboBox::currentIndexChanged, this, [this] { setFieldError(QStringLiteral("birth"), QString()); });

  info->addWidget(fieldLabel(strings.gender(), content));
  auto* genderRow = new QHBoxLayout();
  const QString genderTexts[] = {strings.genderUnspecified(), strings.genderMale(), strings.genderFemale()};
  for (int i = 0; i < 3; ++i) {
    genders_[i] = makeButton(QStringLiteral("profile_gender_%1").arg(i), genderTexts[i], role::kOutlined, content);
    // Only the index is stored here. refresh gives the chosen button the filled style and the
    // other two the outlined style.
    connect(genders_[i], &QPushButton::clicked, this, [this, i] {
      gender_ = i;
      refresh();
    });
    genderRow->addWidget(genders_[i]);
  }
  genderRow->addStretch(1);
  info->addLayout(genderRow);

  // Privacy.
  QVBoxLayout* privacyBody = nullptr;
  column->addWidget(section(QStringLiteral("profile_privacy"), strings.profilePrivacy(), privacyBody, content));
  privateProfile_ = new QCheckBox(strings.privateProfile(), content);
  privateProfile_->setObjectName(QStringLiteral("profile_private"));
  // Writes into the working copy only. Nothing reaches the server until save.
  connect(privateProfile_, &QCheckBox::toggled, this, [this](bool on) { privacy_.privateProfile = on; });
  privacyBody->addWidget(privateProfile_);
  const QString audienceTitles[] = {strings.privacyMessages(), strings.privacyGameInvites(), strings.privacyGroupInvites(),
                                    strings.privacyFriendRequests(), strings.privacyPresence()};
  for (int i = 0; i < 5; ++i) {
    privacyBody->addWidget(fieldLabel(audienceTitles[i], content));
    audiences_[i] = new QComboBox(content);
    audiences_[i]->setObjectName(QStringLiteral("profile_privacy_") + QString::fromLatin1(kAudienceKeys[i]));
    LauncherTheme::setRole(audiences_[i], role::kFieldPicker);
    audiences_[i]->addItem(strings.privacyEveryone(), kAudiences[0]);
    audiences_[i]->addItem(strings.privacyFriendsOnly(), kAudiences[1]);
    audiences_[i]->addItem(strings.privacyNobody(), kAudiences[2]);
    // Copies the chosen item's data string ("everyone", "friends" or "nobody") into the matching
    // privacy_ field. Because this is connected before seeding, the seeding selections write the
    // same values back.
    connect(audiences_[i], &QComboBox::currentIndexChanged, this,
            [this, i] { audienceOf(privacy_, i) = audiences_[i]->currentData().toString(); });
    privacyBody->addWidget(audiences_[i]);
  }

  // Security.
  QVBoxLayout* security = nullptr;
  column->addWidget(section(QStringLiteral("profile_security"), strings.profileSecurity(), security, content));
  security->addWidget(fieldLabel(strings.oldPassword(), content));
  oldPassword_ = new QLineEdit(content);
  oldPassword_->setObjectName(QStringLiteral("profile_old_password_field"));
  oldPassword_->setEchoMode(QLineEdit::Password);
  security->addWidget(oldPassword_);
  addError(security, QStringLiteral("oldPassword"), content);
  security->addWidget(fieldLabel(strings.newPassword(), content));
  newPassword_ = new QLineEdit(content);
  newPassword_->setObjectName(QStringLiteral("profile_new_password_field"));
  newPassword_->setEchoMode(QLineEdit::Password);
  security->addWidget(newPassword_);
  changePassword_ = makeButton(QStringLiteral("profile_change_password"), strings.changePassword(), role::kOutlined, content);
  connect(changePassword_, &QPushButton::clicked, this, &ProfileSettingsDialog::changePassword);
  security->addWidget(changePassword_, 0, Qt::AlignLeft);
  // Both password fields clear the single error label kept under "oldPassword", where
  // changePassword puts all of its messages.
  for (QLineEdit* field : {oldPassword_, newPassword_}) {
    connect(field, &QLineEdit::textEdited, this, [this] { setFieldError(QStringLiteral("oldPassword"), QString()); });
  }
  security->addWidget(fieldLabel(strings.email(), content));
  email_ = new QLineEdit(content);
  email_->setObjectName(QStringLiteral("profile_email_field"));
  security->addWidget(email_);
  addError(security, QStringLiteral("email"), content);
  connect(email_, &QLineEdit::textEdited, this, [this] { setFieldError(QStringLiteral("email"), QString()); });
  emailState_ = makePlainLabel(QStringLiteral("profile_email_state"), TextSize::small, QFont::Normal, role::kTextMuted, content);
  security->addWidget(emailState_);
  emailButton_ = makeButton(QStringLiteral("profile_email_button"), QString(), role::kOutlined, content);
  connect(emailButton_, &QPushButton::clicked, this, &ProfileSettingsDialog::sendEmail);
  security->addWidget(emailButton_, 0, Qt::AlignLeft);
  column->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);

  auto* footer = new QHBoxLayout();
  footer->addStretch(1);
  cancel_ = makeButton(QStringLiteral("profile_settings_cancel"), strings.cancel(), role::kOutlined, this);
  save_ = makeButton(QStringLiteral("profile_settings_save"), strings.save(), role::kFilled, this);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_, &QPushButton::clicked, this, &ProfileSettingsDialog::save);
  footer->addWidget(cancel_);
  footer->addWidget(save_);
  outer->addLayout(footer);

  // The starting values.
  const LauncherProfileSettings current = currentSettings();
  login_->setText(current.login);
  realName_->setText(current.realName);
  status_->setPlainText(current.status);
  gender_ = std::clamp(current.gender, 0, 2);
  setDate(current.birthDay, current.birthMonth, current.birthYear);
  // With no loaded privacy settings, a default-constructed copy is used and the combos show their
  // matching entries.
  privacy_ = session_.profile().privacySettings().value_or(LauncherPrivacySettings{});
  privateProfile_->setChecked(privacy_.privateProfile);
  for (int i = 0; i < 5; ++i) audiences_[i]->setCurrentIndex(std::max<int>(0, kAudiences.indexOf(audienceOf(privacy_, i))));
  const auto& binding = session_.security().emailBinding();
  // Prefers the binding's non-empty address, then the user's own e-mail, then empty text. The
  // field text is set only here, so later binding updates change the status label and button, not
  // the field.
  email_->setText(binding && !binding->email.isEmpty() ? binding->email : session_.user().email().value_or(QString()));

  // Any busy or data change in either controller re-runs refresh, and the closing refresh()
  // applies the initial state.
  connect(&session_.profile(), &ProfileController::busyChanged, this, &ProfileSettingsDialog::refresh);
  connect(&session_.profile(), &ProfileController::profileChanged, this, &ProfileSettingsDialog::refresh);
  connect(&session_.security(), &AccountSecurityController::busyChanged, this, &ProfileSettingsDialog::refresh);
  connect(&session_.security(), &AccountSecurityController::emailBindingChanged, this, &ProfileSettingsDialog::refresh);
  refresh();
}

// A loaded settings record wins outright. Otherwise login and real name fall back to the user's
// login and display name when the profile lacks them or is absent, and gender and birth date keep
// their defaults.
LauncherProfileSettings ProfileSettingsDialog::currentSettings() const {
  if (const auto& loaded = session_.profile().profileSettings()) return *loaded;
  LauncherProfileSettings settings;
  const auto& profile = session_.profile().userProfile();
  const LauncherUser& user = session_.user();
  settings.login = profile && !profile->login.isEmpty() ? profile->login : user.login();
  settings.status = profile ? profile->status : QString();
  settings.realName = profile && !profile->realName.isEmpty() ? profile->realName : user.displayName();
  if (profile) {
    settings.avatar = profile->avatar;
    settings.header = profile->header;
  }
  return settings;
}

void ProfileSettingsDialog::refresh() {
  const AppStrings strings = account_.strings();
  // Busy means either controller is working. Text fields and date pickers are not touched here and
  // stay editable.
  const bool busy = session_.profile().isBusy() || session_.security().isBusy();
  const auto& profile = session_.profile().userProfile();
  avatar_->setUser(profile && profile->avatar ? profile->avatar->bestUrl() : std::nullopt,
                   profile ? profile->displayName() : session_.user().displayName());
  for (QWidget* control : std::initializer_list<QWidget*>{changeAvatar_, changeHeader_, privateProfile_, changePassword_,
                                                          cancel_, save_}) {
    control->setEnabled(!busy);
  }
  for (QComboBox* box : audiences_) box->setEnabled(!busy);
  for (int i = 0; i < 3; ++i) {
    genders_[i]->setEnabled(!busy);
    LauncherTheme::setRole(genders_[i], gender_ == i ? role::kFilled : role::kOutlined);
  }
  save_->setText(busy ? strings.save() + QStringLiteral("…") : strings.save());

  // Precedence is used, then pending, then confirmed, then the default "not confirmed", which also
  // covers a missing binding. Only an already-used change locks the field and the button.
  const auto& binding = session_.security().emailBinding();
  QString state = strings.emailNotConfirmed();
  bool locked = false;
  if (binding) {
    if (binding->emailChangeUsed) {
      state = strings.emailChangeUsed();
      locked = true;
    } else if (binding->pendingEmailChange) {
      state = strings.emailChangePending();
    } else if (binding->isConfirmedEmail) {
      state = strings.emailConfirmed();
    }
  }
  emailState_->setText(state);
  email_->setEnabled(!locked && !busy);
  emailButton_->setEnabled(!locked && !busy);
  emailButton_->setText(binding && binding->isConfirmedEmail ? strings.changeEmail() : strings.confirmEmail());
}

// Blocking month and year stops their handlers from rebuilding the days twice. Values not in a
// list fall to index 0 (unset), because findData's -1 is clamped. Unlike refillDays, a day past
// the month's end also becomes unset: setDate(31, 2, y) leaves the day blank.
void ProfileSettingsDialog::setDate(int day, int month, int year) {
  const QSignalBlocker blockMonth(month_), blockYear(year_);
  month_->setCurrentIndex(std::max(0, month_->findData(month)));
  year_->setCurrentIndex(std::max(0, year_->findData(year)));
  refillDays();
  day_->setCurrentIndex(std::max(0, day_->findData(day)));
}

int ProfileSettingsDialog::day() const { return day_->currentData().toInt(); }
int ProfileSettingsDialog::month() const { return month_->currentData().toInt(); }
int ProfileSettingsDialog::year() const { return year_->currentData().toInt(); }
// Leaves out the placeholder entry.
int ProfileSettingsDialog::dayCount() const { return day_->count() - 1; }

// Captures the selected day before clear() discards it. Index d holds day d, so choosing index
// `days` picks the last day: a selected 31 in a 30-day month lands on 30. Blocking day_ keeps this
// rebuild from emitting the day picker's change signal.
void ProfileSettingsDialog::refillDays() {
  const int selected = day();
  const int days = daysInMonthFor(month(), year(), today_);
  const QSignalBlocker block(day_);
  day_->clear();
  day_->addItem(account_.strings().day(), 0);
  for (int d = 1; d <= days; ++d) day_->addItem(QString::number(d), d);
  // A day past the month's end drops to its last day.
  day_->setCurrentIndex(selected > days ? days : std::max(0, day_->findData(selected)));
}

// An unregistered field or a hidden label both read as no error.
QString ProfileSettingsDialog::fieldError(const QString& field) const {
  const QLabel* label = errors_.value(field);
  return label && !label->isHidden() ? label->text() : QString();
}

// Unknown field names are ignored. Empty text hides the label, and any other text shows it.
void ProfileSettingsDialog::setFieldError(const QString& field, const QString& text) {
  if (QLabel* label = errors_.value(field)) {
    label->setText(text);
    label->setVisible(!text.isEmpty());
  }
}

// Every check runs and sets or clears its own label even after an earlier failure, so all the
// problems show at once. The login is checked untrimmed, while name and description lengths are
// measured after trimming.
bool ProfileSettingsDialog::validateProfile() {
  const AppStrings strings = account_.strings();
  bool valid = true;
  QString login;
  if (const auto problem = loginProblem(login_->text())) {
    login = *problem == ProfileProblem::loginLength ? strings.profileLoginError() : strings.profileLoginAllowedError();
    valid = false;
  }
  setFieldError(QStringLiteral("login"), login);
  const bool nameLong = realName_->text().trimmed().size() > kRealNameMaxLength;
  setFieldError(QStringLiteral("realName"), nameLong ? strings.profileRealNameError() : QString());
  const bool statusLong = status_->toPlainText().trimmed().size() > kStatusMaxLength;
  setFieldError(QStringLiteral("status"), statusLong ? strings.profileStatusError() : QString());
  QString birth;
  if (const auto problem = birthDateProblem(day(), month(), year(), today_)) {
    // Any birth-date problem other than an incomplete date is reported as invalid.
    birth = *problem == ProfileProblem::birthIncomplete ? strings.profileBirthIncompleteError() : strings.profileBirthInvalidError();
  }
  setFieldError(QStringLiteral("birth"), birth);
  return valid && !nameLong && !statusLong && birth.isEmpty();
}

void ProfileSettingsDialog::save() {
  if (!validateProfile()) return;
  // Starts from the current settings so that fields not edited here, such as avatar and header, go
  // back unchanged.
  LauncherProfileSettings settings = currentSettings();
  settings.login = login_->text().trimmed();
  settings.realName = realName_->text().trimmed();
  settings.status = status_->toPlainText().trimmed();
  settings.gender = gender_;
  settings.birthDay = day();
  settings.birthMonth = month();
  settings.birthYear = year();
  // Settings and privacy are passed by value, so the coroutine works on a snapshot. The QPointers
  // become null if the window or controller is destroyed during an await, and the early returns
  // then stop before either is dereferenced.
  const auto run = [](QPointer<ProfileSettingsDialog> dialog, QPointer<ProfileController> profiles,
                      LauncherProfileSettings settings, LauncherPrivacySettings privacy) -> QCoro::Task<void> {
    if (!profiles) co_return;
    co_await profiles->updateProfileSettings(settings);
    if (!profiles || !dialog) co_return;
    // The privacy update is skipped when the notice centre holds a profile-domain error after the
    // profile update. The window stays open either way.
    if (dialog->account_.notices().latest(NoticeKind::error, NoticeDomain::profile)) co_return;
    co_await profiles->updatePrivacySettings(privacy);
  };
  startDetached(run(this, &session_.profile(), settings, privacy_), QStringLiteral("Profile settings"));
}

// Checks run in order and stop at the first failure. Both messages go to the "oldPassword" label,
// and an empty old password shows that field's own caption. The length is counted in QString
// units, so a 5-character new password is refused.
void ProfileSettingsDialog::changePassword() {
  const AppStrings strings = account_.strings();
  if (oldPassword_->text().isEmpty()) {
    setFieldError(QStringLiteral("oldPassword"), strings.oldPassword());
    return;
  }
  if (newPassword_->text().size() < 6) {
    setFieldError(QStringLiteral("oldPassword"), strings.validationPasswordShort(6));
    return;
  }
  const auto run = [](QPointer<ProfileSettingsDialog> dialog, QPointer<AccountSecurityController> security,
                      QString newPassword, QString oldPassword) -> QCoro::Task<void> {
    if (!security) co_return;
    co_await security->changePassword(newPassword, oldPassword);
    if (!dialog || !security) co_return;
    // Clears the fields only when no account-security error was posted and the window still
    // exists, so a failed attempt keeps what was typed.
    if (dialog->account_.notices().latest(NoticeKind::error, NoticeDomain::accountSecurity)) co_return;
    dialog->oldPassword_->clear();
    dialog->newPassword_->clear();
  };
  startDetached(run(this, &session_.security(), newPassword_->text(), oldPassword_->text()), QStringLiteral("Password change"));
}

void ProfileSettingsDialog::sendEmail() {
  static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
  // The address is trimmed and lowercased before both the check and the send.
  const QString address = email_->text().trimmed().toLower();
  if (!pattern.match(address).hasMatch()) {
    setFieldError(QStringLiteral("email"), account_.strings().validationEmail());
    return;
  }
  startDetached(session_.security().sendEmailBinding(address), QStringLiteral("E-mail binding"));
}

void openProfileSettings(QWidget* parent, Account& account, UserSession& session,
                         std::function<void(const QString&)> showError) {
  // Started before the window is built, so the window first shows the cached binding.
  // emailBindingChanged then reaches refresh when the read completes.
  startDetached(session.security().refreshEmailBinding(), QStringLiteral("E-mail binding"));
  // The picture callback can outlive `parent`, so it checks this guard before starting the picker.
  // `account` and `session` are captured by reference and must outlive the window.
  QPointer<QWidget> owner(parent);
  auto* dialog = new ProfileSettingsDialog(
      account, session,
      [&account, &session, owner, showError](ProfileImageTarget target) {
        if (owner) pickAndUploadProfileImage(owner, account, session.profile(), target, showError);
      },
      QDate::currentDate(), parent);
  // open() shows the window modally and returns at once. WA_DeleteOnClose frees it on close, since
  // nothing else keeps the pointer.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

}  // namespace tessora::ui
