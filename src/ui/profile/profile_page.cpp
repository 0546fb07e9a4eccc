/*
 * Assembles the scrollable Profile section: a header, the ProfileCards, rows for character,
 * friends, language, settings and sign-out, and the downloads block. When the shell supplies no
 * action for profile settings or pictures, the page fills in defaults that open the settings
 * dialog or the pick-and-upload flow for the current session. Those defaults report errors as
 * profile notices. refresh rewrites every text and runs on language, user, profile and busy
 * changes. setWide chooses which rows and margins show, then refreshes.
 */
#include "ui/profile/profile_page.h"

#include "utils/detached_task.h"
#include "state/account.h"
#include "state/settings_controller.h"
#include "state/user_session.h"
#include "ui/home/home_navigation.h"
#include "ui/home/page_header.h"
#include "ui/home/player_names.h"
#include "ui/profile/crop_dialog.h"
#include "ui/profile/profile_cards.h"
#include "ui/profile/profile_settings_dialog.h"
#include "state/notice_centre.h"
#include "ui/profile/profile_rows.h"
#include "state/profile_controller.h"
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
  // The content is resized to the viewport, so it takes the viewport's width.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  column_ = new QVBoxLayout(content);
  column_->setSpacing(18);

  header_ = new PageHeader(content);
  column_->addWidget(header_);

  // Who is signed in, and a few figures.
  // Unless the shell says otherwise, the page opens the settings window and the picture flow itself.
  const auto showError = [this](const QString& text) {
    // Errors from both default flows are posted to the account's notices under the profile domain.
    account_.notices().postError(NoticeDomain::profile, NoticeCode::message, text);
  };
  if (!actions_.openProfileSettings) {
    actions_.openProfileSettings = [this, showError] {
      // The session is looked up at click time, so a click with no session does nothing.
      if (UserSession* session = account_.session()) openProfileSettings(this, account_, *session, showError);
    };
  }
  const auto pictureFlow = [this, showError](ProfileImageTarget target) {
    if (UserSession* session = account_.session()) {
      pickAndUploadProfileImage(this, account_, session->profile(), target, showError);
    }
  };
  if (!actions_.changeAvatar) actions_.changeAvatar = [pictureFlow] { pictureFlow(ProfileImageTarget::avatar); };
  if (!actions_.changeHeader) actions_.changeHeader = [pictureFlow] { pictureFlow(ProfileImageTarget::header); };
  // The cards' edit button opens profile settings, and the avatar and cover run the picture flows,
  // through these possibly filled-in actions.
  cards_ = new ProfileCards(account_, {actions_.openProfileSettings, actions_.changeAvatar, actions_.changeHeader}, content);
  column_->addWidget(cards_);

  // The rows.
  auto* rows = new RowGroup(QStringLiteral("profile_rows"), content);
  character_ = new ProfileRow(QStringLiteral("profile_character"), Glyph::smile, QColor(palette::kAccentDeep));
  friends_ = new ProfileRow(QStringLiteral("profile_friends"), Glyph::people, QColor(palette::kSuccess));
  rows->addRow(character_);
  rows->addRow(friends_);
  connect(character_, &QPushButton::clicked, this, [this] {
    if (actions_.openCharacter) actions_.openCharacter();
  });
  connect(friends_, &QPushButton::clicked, this, [this] {
    if (actions_.openFriends) actions_.openFriends();
  });
  language_ = new ProfileRow(QStringLiteral("profile_language"), Glyph::language, QColor(palette::kSeed));
  appSettings_ = new ProfileRow(QStringLiteral("profile_app_settings"), Glyph::tune, QColor(palette::kSeed));
  gameSettings_ = new ProfileRow(QStringLiteral("profile_game_settings"), Glyph::settings, QColor(palette::kTopBar));
  signOut_ = new ProfileRow(QStringLiteral("profile_log_out"), Glyph::logout, QColor(palette::kError));
  signOut_->setDanger(true);
  // The rows appear in the order added; setWide later hides the rows that do not belong to the
  // current layout.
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

  // Language changes are always followed. Session signals are connected only for a session present
  // at construction.
  connect(&account_.settings(), &SettingsController::languageChanged, this, &ProfilePage::refresh);
  if (UserSession* session = account_.session()) {
    connect(session, &UserSession::userChanged, this, &ProfilePage::refresh);
    connect(&session->profile(), &ProfileController::profileChanged, this, &ProfilePage::refresh);
    connect(&session->profile(), &ProfileController::busyChanged, this, &ProfilePage::refresh);
  }
  setWide(true);
}

void ProfilePage::setWide(bool wide) {
  wide_ = wide;
  header_->setVisible(wide);
  cards_->setWide(wide);
  language_->setVisible(wide);
  gameSettings_->setVisible(wide);
  appSettings_->setVisible(!wide);
  downloads_->setVisible(wide);
  // Wide layouts use margins of 32 left and right and 28 top and bottom; narrow layouts use 16 on
  // every side.
  column_->setContentsMargins(wide ? 32 : 16, wide ? 28 : 16, wide ? 32 : 16, wide ? 28 : 16);
  refresh();
}

void ProfilePage::refresh() {
  if (account_.isDisposed()) return;
  const AppStrings strings = account_.strings();
  header_->setTitle(strings.navProfile());
  header_->setSubtitle(strings.profileSubtitle());
  cards_->refresh();
  character_->setTexts(strings.navCharacter());
  friends_->setTexts(strings.navFriends());
  // The current language's own name becomes the row's subtitle, giving the row a second line.
  language_->setTexts(strings.language(), strings.languageName(account_.settings().language()));
  appSettings_->setTexts(strings.appSettings());
  gameSettings_->setTexts(strings.gameSettings());
  signOut_->setTexts(strings.logOut());
}

void ProfilePage::signOut() {
  // A sign-out requested while the account is busy is ignored; otherwise it runs detached and is
  // not awaited.
  if (account_.isBusy()) return;
  startDetached(account_.signOut(), QStringLiteral("Sign-out"));
}

}  // namespace tessora::ui
