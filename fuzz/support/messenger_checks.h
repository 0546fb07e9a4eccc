#pragma once

// What the messenger's reader promises of every record it gives, whatever it read: a dialog has an id
// above 0 and a title, its unread count is not negative; a message has an id and is a game invitation
// exactly when it carries one, whose id and title are within their lengths. A broken promise stops the
// run.

#include "services/messenger_api.h"
#include "services/messenger_records.h"
#include "support/fuzz_environment.h"

namespace tessora::fuzz {

inline void checkMessenger(const MessengerMessage& message) {
  if (message.id.isEmpty()) fail("a message without an id");
  if ((message.kind == MessengerMessageKind::gameInvite) != message.gameInvite.has_value()) {
    fail("a message's kind and its game invitation disagree");
  }
  if (message.gameInvite) {
    const MessengerGameInvite& invite = *message.gameInvite;
    if (invite.inviteId.isEmpty() || invite.inviteId.size() > 128 || invite.gameTitle.isEmpty() ||
        invite.gameTitle.size() > 160) {
      fail("a game invitation outside its bounds");
    }
  }
  (void)message.previewText();
}

inline void checkMessenger(const MessengerDialog& dialog) {
  if (dialog.id <= 0) fail("a dialog without a valid id");
  if (dialog.title.isEmpty()) fail("a dialog without a title");
  if (dialog.unreadCount < 0) fail("a dialog with a negative unread count");
  for (const MessengerMember& member : dialog.members) {
    if (member.userId.isEmpty() || member.name.isEmpty()) fail("a member without an id or a name");
  }
  if (dialog.pinnedMessage) checkMessenger(*dialog.pinnedMessage);
}

inline void checkMessenger(const MessengerSnapshot& snapshot) {
  for (const MessengerDialog& dialog : snapshot.dialogs) checkMessenger(dialog);
  for (qsizetype i = 0; i < snapshot.messages.size(); ++i) {
    checkMessenger(snapshot.messages[i]);
    if (i > 0 && snapshot.messages[i].createdAt < snapshot.messages[i - 1].createdAt) fail("messages not oldest first");
  }
}

inline void checkMessenger(const MessengerApi::MessageAnswer& answer) {
  checkMessenger(answer.first);
  if (answer.second) checkMessenger(*answer.second);
}

}  // namespace tessora::fuzz
