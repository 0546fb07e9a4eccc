/*
 * Fills the messenger window from the signed-in account's session. It builds a MessengerPage wired
 * to the session's launch, friends and invite actions, and a MessengerNotifier that opens dialogs
 * on the same controller. The callbacks hold pointers to the account, the session and its
 * controllers rather than copies of their data. When there is no session, the widget keeps only an
 * empty layout.
 */
#include "ui/messenger/messenger_window_screen.h"

#include "state/account.h"
#include "state/friends_controller.h"
#include "state/launch_controller.h"
#include "state/messenger_controller.h"
#include "state/user_session.h"
#include "ui/messenger/messenger_notifier.h"
#include "ui/messenger/messenger_page.h"
#include "ui/theme/launcher_theme.h"
#include "utils/detached_task.h"

#include <QVBoxLayout>

namespace tessora::ui {

MessengerWindowScreen::MessengerWindowScreen(Account& account, qint64 openDialogId, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("messenger_window_screen"));
  LauncherTheme::applyTo(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  UserSession* session = account.session();
  // With no session nothing else is built, and `openDialogId` is ignored.
  if (!session) return;
  MessengerController& messenger = session->messenger();
  Account* owner = &account;

  MessengerPage::Options options;
  // The account is asked for its strings on every call, so the page never keeps a copy of its own.
  options.strings = [owner] { return owner->strings(); };
  options.ownUserId = session->user().userId();
  // An invitation in a chat is joined at once: the player asked for it here.
  options.joinGame = [launch = &session->launch()](MessengerGameInvite invite) {
    return launch->acceptGameInvite(invite.inviteId, invite.expiresAt);
  };
  options.canInviteToGame = [session] { return session->canInviteCurrentGame(); };
  options.inviteToGame = [session] {
    startDetached(session->sendCurrentGameInvite(), QStringLiteral("inviting into the game"));
  };
  options.friends = [friends = &session->friends()] { return friends->friendsSnapshot().friends; };
  MessengerNotifier::Options bar;
  bar.strings = options.strings;  // before the page takes the options
  auto* page = new MessengerPage(messenger, std::move(options), this);
  // The invite button is refreshed whenever the running game changes. Qt drops the connection when
  // the page is destroyed.
  connect(&session->launch(), &LaunchController::runningGameChanged, page, &MessengerPage::updateInviteButton);
  column->addWidget(page);

  // The notifier opens a dialog through the same controller the page shows, as a detached task.
  bar.openDialog = [&messenger](qint64 dialogId) {
    startDetached(messenger.openDialogById(dialogId), QStringLiteral("opening a dialog"));
  };
  new MessengerNotifier(messenger, std::move(bar), this);

  // Only an id above 0 opens a dialog; 0 or a negative id leaves the page as it is.
  if (openDialogId > 0) startDetached(messenger.openDialogById(openDialogId), QStringLiteral("opening a dialog"));
}

}  // namespace tessora::ui
