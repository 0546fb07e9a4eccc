/*
 * Asks the signed-in user about invitations that the Account holds as pending, one question window
 * at a time. check() runs on each friend or game invitation signal and once after the constructor
 * returns. It does nothing while a question is open or when the account's current session is not
 * this one, and it remembers the token or id it last asked about so the same one is not asked
 * twice. The friend question first fetches a preview through the session's friends controller in a
 * coroutine; the game question is built at once. Each window's finished handler clears question_,
 * drops or takes the invitation and calls check() again, so the next pending invitation is asked
 * in turn.
 */
#include "ui/home/invite_questions.h"

#include "state/account.h"
#include "state/friends_controller.h"
#include "state/launch_controller.h"
#include "state/user_session.h"
#include "ui/friends/friend_dialogs.h"
#include "ui/friends/social_widgets.h"
#include "utils/detached_task.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tessora::ui {

InviteQuestions::InviteQuestions(QWidget* host, Account& account, UserSession& session, InviteQuestionActions actions)
    : QObject(host), host_(host), account_(account), session_(session), actions_(std::move(actions)) {
  // Both signals go to check(), which asks about a friend invitation before a game one.
  connect(&account_, &Account::friendInviteChanged, this, &InviteQuestions::check);
  connect(&account_, &Account::gameInviteChanged, this, &InviteQuestions::check);
  // After the current frame: the main screen is shown first.
  QTimer::singleShot(0, this, &InviteQuestions::check);
}

// question_ is set before the window is handed over, so a check() run while it is up sees a
// question open and waits.
void InviteQuestions::show(QDialog* dialog) {
  question_ = dialog;
  // With showDialog set, the callback decides how the window is shown and kept; otherwise it
  // deletes itself on close and opens window-modal over the host.
  if (actions_.showDialog) {
    actions_.showDialog(dialog);
    return;
  }
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

void InviteQuestions::check() {
  // question_ is a QPointer, so a deleted window reads as null here and no longer blocks new
  // questions.
  if (account_.isDisposed() || account_.session() != &session_ || question_) return;
  const std::optional<QString> token = account_.pendingFriendInviteToken();
  // A token equal to askedFriendToken_ was already asked; the early return keeps a game question
  // from opening while the friend one is on its way.
  if (token && token != askedFriendToken_) {
    askedFriendToken_ = token;
    // The preview is fetched before any window exists, so question_ stays null meanwhile; setting
    // askedFriendToken_ first keeps another check() from starting a second fetch for the same
    // token.
    startDetached(askAboutFriendInvite(*token), QStringLiteral("Friend invitation"));
    return;
  }
  const std::optional<QString> game = account_.pendingGameInviteId();
  if (game && game != askedGameInvite_) {
    askedGameInvite_ = game;
    askAboutGameInvite(*game);
  }
}

QCoro::Task<void> InviteQuestions::askAboutFriendInvite(QString token) {
  // Both QPointers are read after the co_await, when this object or the friends controller may
  // already be gone.
  QPointer<InviteQuestions> self(this);
  QPointer<FriendsController> friends(&session_.friends());
  std::optional<LauncherFriendInvitePreview> preview;
  // Any exception is swallowed: the preview stays empty and is handled as an invalid invitation.
  try {
    preview = co_await session_.friends().previewFriendInvite(token);
  } catch (...) {
  }
  if (!self || !friends) co_return;
  if (!preview) {
    // The invitation is dropped and the token forgotten, so the same token would be asked about
    // again only if it became pending once more.
    askedFriendToken_.reset();
    account_.clearPendingFriendInvite();
    if (actions_.showError) actions_.showError(account_.strings().inviteInvalid());
    co_return;
  }
  auto* question = new FriendInviteQuestion(preview->inviter, account_.strings(), host_);
  connect(question, &QDialog::finished, this, [this, token, question](int result) {
    question->deleteLater();
    // Cleared only when it still names this window, so a newer question is not forgotten.
    if (question_ == question) question_ = nullptr;
    // Refusing or closing the window drops the pending invitation, then the next one is looked
    // for.
    if (result != QDialog::Accepted) {
      account_.clearPendingFriendInvite();
      check();
      return;
    }
    // The coroutine takes its state as parameters, which live in the coroutine frame, instead of
    // captures, which belong to the lambda object that ends with this handler.
    const auto redeem = [](QPointer<InviteQuestions> questions, QPointer<FriendsController> friends,
                           QString token) -> QCoro::Task<void> {
      if (!friends) co_return;
      const bool ok = co_await friends->redeemFriendInvite(token);
      if (!questions) co_return;
      // On success the friends section opens; on failure the token is forgotten so check() can ask
      // about it again.
      if (ok && questions->actions_.openFriends) questions->actions_.openFriends();
      if (!ok) questions->askedFriendToken_.reset();
      questions->check();
    };
    startDetached(redeem(this, &session_.friends(), token), QStringLiteral("Friend invitation"));
  });
  show(question);
}

void InviteQuestions::askAboutGameInvite(const QString& inviteId) {
  // The strings are read once and used for every text of the window.
  const AppStrings strings = account_.strings();
  auto* question = new QDialog(host_);
  question->setObjectName(QStringLiteral("game_invite_question"));
  question->setWindowTitle(strings.gameInvite());
  LauncherTheme::setRole(question, role::kSheetDialog);
  auto* column = new QVBoxLayout(question);
  column->setContentsMargins(24, 22, 24, 20);
  auto* title = makePlainLabel(QStringLiteral("game_invite_question_title"), TextSize::title, QFont::Bold, role::kText, question);
  title->setText(strings.gameInvite());
  column->addWidget(title);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* cancel = makeButton(QStringLiteral("game_invite_question_cancel"), strings.cancel(), role::kOutlined, question);
  auto* join = makeButton(QStringLiteral("game_invite_question_join"), strings.joinGame(), role::kFilled, question);
  connect(cancel, &QPushButton::clicked, question, &QDialog::reject);
  connect(join, &QPushButton::clicked, question, &QDialog::accept);
  buttons->addWidget(cancel);
  buttons->addWidget(join);
  column->addLayout(buttons);
  // Same pattern as the friend question: refusal drops the invitation, acceptance takes it.
  connect(question, &QDialog::finished, this, [this, inviteId, question](int result) {
    question->deleteLater();
    if (question_ == question) question_ = nullptr;
    if (result != QDialog::Accepted) {
      account_.clearPendingGameInvite();
      check();
      return;
    }
    // Accepting takes the invitation out of the account; if it is already gone, nothing is
    // launched and no check follows.
    const std::optional<QString> id = account_.takePendingGameInvite();
    if (!id) return;
    // The launch runs on its own while check() looks for the next invitation at once.
    startDetached(session_.launch().acceptOutsideGameInvite(*id), QStringLiteral("Game invitation"));
    check();
  });
  show(question);
}

}  // namespace tessora::ui
