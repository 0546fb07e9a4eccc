#include "ui/profile/profile_page.h"

#include "utils/detached_task.h"
#include "state/account.h"
#include "state/settings_controller.h"
#include "state/user_session.h"
#include "ui/home/home_navigation.h"
#include "ui/home/page_header.h"
#include "ui/home/player_names.h"
#include "ui/profile/profile_rows.h"
#include "ui/settings/downloads_settings_block.h"
#include "ui/widgets/launcher_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tessora::ui {

ProfilePage::ProfilePage(Account& account, ProfilePageActions actions, QWidget* parent)
    : QWidget(parent), account_(account), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("profile_page"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  column_ = new QVBoxLayout(content);
  column_->setSpacing(18);

  header_ = new PageHeader(content);
  column_->addWidget(header_);

  // Who is signed in.
  auto* identity = new RoundedCard(QColor(palette::kSurface), QColor(Qt::transparent), radius::kPanel, content);
  identity->setObjectName(QStringLiteral("profile_identity"));
  auto* identityRow = new QHBoxLayout(identity);
  identityRow->setContentsMargins(20, 18, 20, 18);
  identityRow->setSpacing(16);
  avatar_ = new QLabel(identity);
  avatar_->setObjectName(QStringLiteral("profile_avatar"));
  avatar_->setFixedSize(64, 64);
  identityRow->addWidget(avatar_);
  auto* names = new QVBoxLayout();
  names->setSpacing(2);
  name_ = new QLabel(identity);
  name_->setTextFormat(Qt::PlainText);
  name_->setObjectName(QStringLiteral("profile_display_name"));
  name_->setFont(LauncherTheme::font(TextSize::headline, QFont::Bold));
  LauncherTheme::setRole(name_, role::kText);
  login_ = new QLabel(identity);
  login_->setTextFormat(Qt::PlainText);
  login_->setObjectName(QStringLiteral("profile_login"));
  login_->setFont(LauncherTheme::font(TextSize::body));
  LauncherTheme::setRole(login_, role::kTextMuted);
  userId_ = new QLabel(identity);
  userId_->setObjectName(QStringLiteral("profile_user_id"));
  userId_->setFont(LauncherTheme::font(TextSize::caption));
  LauncherTheme::setRole(userId_, role::kTextHint);
  userId_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  names->addWidget(name_);
  names->addWidget(login_);
  names->addWidget(userId_);
  identityRow->addLayout(names, 1);
  column_->addWidget(identity);

  // The rows. Character and Friends join them with their sections.
  auto* rows = new RowGroup(QStringLiteral("profile_rows"), content);
  language_ = new ProfileRow(QStringLiteral("profile_language"), Glyph::language, QColor(palette::kSeed));
  appSettings_ = new ProfileRow(QStringLiteral("profile_app_settings"), Glyph::tune, QColor(palette::kSeed));
  gameSettings_ = new ProfileRow(QStringLiteral("profile_game_settings"), Glyph::settings, QColor(palette::kTopBar));
  signOut_ = new ProfileRow(QStringLiteral("profile_log_out"), Glyph::logout, QColor(palette::kError));
  signOut_->setDanger(true);
  for (ProfileRow* row : {language_, appSettings_, gameSettings_, signOut_}) rows->addRow(row);
  connect(language_, &QPushButton::clicked, this, [this] {
    if (actions_.openGameSettings) actions_.openGameSettings();
  });
  connect(gameSettings_, &QPushButton::clicked, this, [this] {
    if (actions_.openGameSettings) actions_.openGameSettings();
  });
  connect(appSettings_, &QPushButton::clicked, this, [this] {
    if (actions_.openAppSettings) actions_.openAppSettings();
  });
  connect(signOut_, &QPushButton::clicked, this, &ProfilePage::signOut);
  column_->addWidget(rows);

  downloads_ = new DownloadsSettingsBlock(account_.downloads(), account_.settings(), content);
  column_->addWidget(downloads_);
  column_->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll);

  connect(&account_.settings(), &SettingsController::languageChanged, this, &ProfilePage::refresh);
  if (UserSession* session = account_.session()) connect(session, &UserSession::userChanged, this, &ProfilePage::refresh);
  setWide(true);
}

void ProfilePage::setWide(bool wide) {
  wide_ = wide;
  header_->setVisible(wide);
  language_->setVisible(wide);
  gameSettings_->setVisible(wide);
  appSettings_->setVisible(!wide);
  downloads_->setVisible(wide);
  column_->setContentsMargins(wide ? 32 : 16, wide ? 28 : 16, wide ? 32 : 16, wide ? 28 : 16);
  refresh();
}

void ProfilePage::refresh() {
  if (account_.isDisposed()) return;
  const AppStrings strings = account_.strings();
  const PlayerNames names = playerNamesOf(account_.user());
  header_->setTitle(strings.navProfile());
  header_->setSubtitle(strings.profileSubtitle());
  avatar_->setPixmap(letterAvatar(names.initial(), 64));
  name_->setText(names.displayName);
  login_->setText(QStringLiteral("@") + names.login);
  userId_->setText(strings.userId() + QStringLiteral(": ") + names.userId);
  language_->setTexts(strings.language(), strings.languageName(account_.settings().language()));
  appSettings_->setTexts(strings.appSettings());
  gameSettings_->setTexts(strings.gameSettings());
  signOut_->setTexts(strings.logOut());
}

void ProfilePage::signOut() {
  if (account_.isBusy()) return;
  startDetached(account_.signOut(), QStringLiteral("Sign-out"));
}

}  // namespace tessora::ui
