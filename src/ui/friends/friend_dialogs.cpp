/*
 * Builds the friends page's dialogs from shared label and button helpers, each given a theme role
 * and object name. FriendInviteDialog shows one fully encoded invitation URL as both a QR code and
 * a selectable label; its copy button puts the label text on the clipboard and emits linkCopied.
 * FriendProfileDialog opens on the loading page of a three-page stack and starts a detached
 * coroutine that fetches the profile. That coroutine switches to the shown or failed page through
 * showProfile or showFailure, but only while the dialog still exists. askToRemoveFriend runs its
 * own modal loop, while FriendInviteQuestion leaves exec to the caller and exposes its add button.
 */
#include "ui/friends/friend_dialogs.h"

#include "l10n/app_strings.h"
#include "state/profile_controller.h"
#include "ui/friends/qr_code_view.h"
#include "ui/friends/social_widgets.h"
#include "ui/friends/user_avatar.h"
#include "ui/widgets/button_row.h"
#include "ui/widgets/launcher_widgets.h"
#include "utils/detached_task.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tessora::ui {

namespace {

std::optional<QUrl> pictureOf(const std::optional<LauncherUserImage>& image) {
  // Null when there is no image, or when the image itself offers no URL.
  return image ? image->bestUrl() : std::nullopt;
}

}  // namespace

// --- Invitation ----------------------------------------------------------------------------------

FriendInviteDialog::FriendInviteDialog(const LauncherFriendInvite& invite, const AppStrings& strings, QWidget* parent)
    : QDialog(parent) {
  // Object names give each widget a stable name that findChild can look up.
  setObjectName(QStringLiteral("friend_invite_dialog"));
  setWindowTitle(strings.friendInvite());
  LauncherTheme::setRole(this, role::kSheetDialog);
  setMaximumWidth(380);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 22, 24, 20);
  column->setSpacing(14);
  auto* title = makePlainLabel(QStringLiteral("friend_invite_title"), TextSize::title, QFont::Bold, role::kText, this);
  title->setText(strings.friendInvite());
  column->addWidget(title);
  auto* body = makePlainLabel(QStringLiteral("friend_invite_body"), TextSize::body, QFont::Normal, role::kTextMuted, this);
  body->setText(strings.friendInviteBody());
  body->setWordWrap(true);
  column->addWidget(body);
  code_ = new QrCodeView(this);
  code_->setObjectName(QStringLiteral("friend_invite_qr"));
  // The QR code and the label get the same string, so copying the label copies exactly what the
  // code encodes.
  code_->setText(invite.url.toString(QUrl::FullyEncoded));
  code_->setAccessibleName(strings.friendInvite());
  code_->setFixedSize(240, 240);
  column->addWidget(code_, 0, Qt::AlignHCenter);
  link_ = makePlainLabel(QStringLiteral("friend_invite_link"), TextSize::small, QFont::Normal, role::kTextSoft, this);
  link_->setText(invite.url.toString(QUrl::FullyEncoded));
  link_->setWordWrap(true);
  // The link can be selected but not activated; clicking it opens nothing.
  link_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  column->addWidget(link_);
  auto* buttons = new ButtonRow(ButtonRow::Fill::trailing, this);
  buttons->setObjectName(QStringLiteral("friend_invite_buttons"));
  auto* close = makeButton(QStringLiteral("friend_invite_close"), strings.close(), role::kOutlined, this);
  // Close reports Accepted, while Escape or the window's close gives Rejected.
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* copy = makeButton(QStringLiteral("friend_invite_copy"), strings.copyLink(), role::kFilled, this);
  connect(copy, &QPushButton::clicked, this, [this] {
    // The text is read back from the label, which holds the same URL string as the QR code.
    QGuiApplication::clipboard()->setText(linkText());
    emit linkCopied();
  });
  buttons->addButton(close);
  buttons->addButton(copy);
  column->addWidget(buttons);
}

QString FriendInviteDialog::linkText() const { return link_->text(); }

// --- A friend's profile --------------------------------------------------------------------------

FriendProfileDialog::FriendProfileDialog(LauncherFriend entry, ProfileController& profiles, const AppStrings& strings,
                                         std::function<void(const QString& userId)> openMessage, QWidget* parent)
    : QDialog(parent), entry_(std::move(entry)) {
  setObjectName(QStringLiteral("friend_profile_dialog"));
  setWindowTitle(entry_.displayName());
  LauncherTheme::setRole(this, role::kSheetDialog);
  setFixedWidth(360);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 22, 24, 20);
  column->setSpacing(12);

  // Page indexes follow addWidget order: 0 loading, 1 shown, 2 failed. showProfile and showFailure
  // hard-code 1 and 2, so reordering these calls breaks them.
  states_ = new QStackedWidget(this);
  auto* loading = new QWidget(states_);
  auto* loadingRow = new QVBoxLayout(loading);
  loadingRow->addWidget(new BusyIndicator(QColor(palette::kTopBar), 32, loading), 0, Qt::AlignCenter);
  states_->addWidget(loading);

  auto* shown = new QWidget(states_);
  auto* shownColumn = new QVBoxLayout(shown);
  shownColumn->setSpacing(6);
  avatar_ = new UserAvatar(82, shown);
  avatar_->setObjectName(QStringLiteral("friend_profile_avatar"));
  // The avatar starts from the list entry so it has a picture or letter before the profile
  // arrives. showProfile replaces it only when the profile carries a picture.
  avatar_->setUser(pictureOf(entry_.avatar), entry_.login);
  avatar_->setLook(AvatarLook{16, std::nullopt});
  shownColumn->addWidget(avatar_, 0, Qt::AlignHCenter);
  name_ = makePlainLabel(QStringLiteral("friend_profile_name"), TextSize::headline, QFont::Bold, role::kText, shown);
  login_ = makePlainLabel(QStringLiteral("friend_profile_login"), TextSize::body, QFont::Normal, role::kTextMuted, shown);
  status_ = makePlainLabel(QStringLiteral("friend_profile_status"), TextSize::body, QFont::Normal, role::kTextSoft, shown);
  status_->setWordWrap(true);
  for (QLabel* label : {name_, login_, status_}) {
    label->setAlignment(Qt::AlignCenter);
    shownColumn->addWidget(label);
  }
  states_->addWidget(shown);

  auto* failed = makePlainLabel(QStringLiteral("friend_profile_failed"), TextSize::body, QFont::Normal, role::kTextDanger,
                                states_);
  failed->setText(strings.friendsLoadFailed());
  failed->setAlignment(Qt::AlignCenter);
  states_->addWidget(failed);
  column->addWidget(states_);

  auto* buttons = new ButtonRow(ButtonRow::Fill::trailing, this);
  buttons->setObjectName(QStringLiteral("friend_profile_buttons"));
  auto* close = makeButton(QStringLiteral("friend_profile_close"), strings.close(), role::kOutlined, this);
  // Here Close rejects, unlike in the invitation dialog.
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addButton(close);
  // Message appears only for accepted friends and only when a callback was given.
  if (entry_.relationship == LauncherFriendRelationship::friends && openMessage) {
    auto* message = makeButton(QStringLiteral("friend_profile_message"), strings.writeMessage(), role::kFilled, this);
    // openMessage is captured by value, because the constructor's parameter dies when the
    // constructor returns.
    connect(message, &QPushButton::clicked, this, [this, openMessage] {
      // The dialog is accepted first, so it is already finished when the message view is asked to
      // open.
      accept();
      openMessage(entry_.userId);
    });
    buttons->addButton(message);
  }
  column->addWidget(buttons);

  // The QPointer turns null when the dialog is destroyed, which may happen before the fetch
  // completes.
  QPointer<FriendProfileDialog> self(this);
  // The lambda captures nothing on purpose. Its object dies at the end of the constructor while
  // the coroutine is suspended, whereas the parameters are copied into the coroutine frame and
  // stay valid.
  const auto load = [](QPointer<FriendProfileDialog> dialog, QCoro::Task<LauncherUserProfile> task) -> QCoro::Task<void> {
    try {
      const LauncherUserProfile profile = co_await std::move(task);
      if (dialog) dialog->showProfile(profile);
    } catch (...) {
      if (dialog) dialog->showFailure();
    }
  };
  // The fetch starts here, during construction, so the dialog is already loading when shown.
  startDetached(load(self, profiles.fetchUserProfile(entry_.userId)), QStringLiteral("Friend profile"));
}

// 0 loading, 1 shown, 2 failed, as set up in the constructor.
int FriendProfileDialog::shownState() const { return states_->currentIndex(); }

void FriendProfileDialog::showProfile(const LauncherUserProfile& profile) {
  if (const auto picture = pictureOf(profile.avatar)) avatar_->setUser(picture, profile.login);
  // Empty fields in the fetched profile fall back to the list entry's values; for example, an
  // empty login still shows "@" followed by the entry's login.
  name_->setText(profile.displayName().isEmpty() ? entry_.displayName() : profile.displayName());
  login_->setText(QStringLiteral("@") + (profile.login.isEmpty() ? entry_.login : profile.login));
  status_->setText(profile.status.trimmed());
  // A blank or whitespace-only status hides the label instead of leaving an empty line.
  status_->setVisible(!profile.status.trimmed().isEmpty());
  states_->setCurrentIndex(1);
}

void FriendProfileDialog::showFailure() { states_->setCurrentIndex(2); }

// --- Questions -----------------------------------------------------------------------------------

bool askToRemoveFriend(QWidget* parent, const LauncherFriend& entry, const AppStrings& strings) {
  // The dialog lives on the stack; its child widgets and layouts are destroyed with it when the
  // function returns.
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("remove_friend_dialog"));
  dialog.setWindowTitle(strings.removeFriend());
  LauncherTheme::setRole(&dialog, role::kSheetDialog);
  auto* column = new QVBoxLayout(&dialog);
  column->setContentsMargins(24, 22, 24, 20);
  auto* title = makePlainLabel(QStringLiteral("remove_friend_title"), TextSize::title, QFont::Bold, role::kText, &dialog);
  title->setText(strings.removeFriend());
  auto* who = makePlainLabel(QStringLiteral("remove_friend_login"), TextSize::body, QFont::Normal, role::kTextMuted, &dialog);
  who->setText(QStringLiteral("@") + entry.login);
  column->addWidget(title);
  column->addWidget(who);
  // The button layout has no parent until addLayout adopts it.
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* cancel = makeButton(QStringLiteral("remove_friend_cancel"), strings.cancel(), role::kOutlined, &dialog);
  auto* remove = makeButton(QStringLiteral("remove_friend_confirm"), strings.removeFriend(), role::kSignOut, &dialog);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  // Only the confirm button accepts; Cancel, Escape or closing the window all return false.
  QObject::connect(remove, &QPushButton::clicked, &dialog, &QDialog::accept);
  buttons->addWidget(cancel);
  buttons->addWidget(remove);
  column->addLayout(buttons);
  // exec blocks in a nested event loop until the dialog closes.
  return dialog.exec() == QDialog::Accepted;
}

FriendInviteQuestion::FriendInviteQuestion(const LauncherFriend& inviter, const AppStrings& strings, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("friend_invite_question"));
  setWindowTitle(strings.friendInviteTitle());
  LauncherTheme::setRole(this, role::kSheetDialog);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 22, 24, 20);
  column->setSpacing(8);
  auto* title = makePlainLabel(QStringLiteral("friend_invite_question_title"), TextSize::title, QFont::Bold, role::kText, this);
  title->setText(strings.friendInviteTitle());
  column->addWidget(title);
  auto* avatar = new UserAvatar(88, this);
  avatar->setUser(pictureOf(inviter.avatar), inviter.login);
  avatar->setLook(AvatarLook{12, std::nullopt});
  column->addWidget(avatar, 0, Qt::AlignHCenter);
  auto* name = makePlainLabel(QStringLiteral("friend_invite_question_name"), TextSize::subtitle, QFont::Bold, role::kText, this);
  name->setText(inviter.displayName());
  auto* login = makePlainLabel(QStringLiteral("friend_invite_question_login"), TextSize::body, QFont::Normal, role::kTextMuted, this);
  login->setText(QStringLiteral("@") + inviter.login);
  auto* prompt = makePlainLabel(QStringLiteral("friend_invite_question_prompt"), TextSize::body, QFont::Normal, role::kTextSoft, this);
  // The prompt text is formatted from the inviter's login.
  prompt->setText(strings.friendInvitePrompt(inviter.login));
  prompt->setWordWrap(true);
  for (QLabel* label : {name, login, prompt}) {
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
  }
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* cancel = makeButton(QStringLiteral("friend_invite_question_cancel"), strings.cancel(), role::kOutlined, this);
  // add_ is kept so addButton() can reach it; it is the only button that accepts.
  add_ = makeButton(QStringLiteral("friend_invite_question_add"), strings.addFriend(), role::kFilled, this);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(add_, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(cancel);
  buttons->addWidget(add_);
  column->addLayout(buttons);
}

}  // namespace tessora::ui
