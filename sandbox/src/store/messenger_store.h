#pragma once

// The messenger's storage: dialogs (direct, group, official), their members with roles and read
// marks, messages with edits, deletions and pins, and game invitations posted into dialogs. Every
// rule the service answers with an error code lives here: an operation that breaks one throws
// MessengerRefusal with that code. The JSON of a dialog depends on who looks at it (unread count,
// the peer of a direct dialog, whether they may manage a group), so it is built per viewer.

#include "sandbox_context.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessora::sandbox {

// The service's numbered refusals (the "error" of {"type":"error"}).
namespace messenger_error {
inline constexpr int kSessionExpired = 0;
inline constexpr int kNoAccess = 1;
inline constexpr int kEmptyText = 2;
inline constexpr int kTextTooLong = 3;
inline constexpr int kDialogNotFound = 4;
inline constexpr int kServerError = 5;
inline constexpr int kMessageNotFound = 6;
inline constexpr int kNotOwnMessage = 7;
inline constexpr int kAlreadyDeleted = 8;
inline constexpr int kNotAFriend = 9;
inline constexpr int kNoMembersChosen = 10;
inline constexpr int kNoPermission = 11;
inline constexpr int kBadGroupTitle = 12;
inline constexpr int kBadGroupDescription = 13;
inline constexpr int kBadGroupAvatar = 14;
inline constexpr int kMemberLimit = 15;
inline constexpr int kOwnerCannotLeave = 16;
inline constexpr int kTooFewMembers = 17;
inline constexpr int kRateLimited = 19;
}  // namespace messenger_error

struct MessengerRefusal {
  int code;
};

class MessengerStore {
 public:
  static constexpr int kMaxTextLength = 500;
  static constexpr int kMaxGroupMembers = 50;
  static constexpr int kMaxGroupTitle = 120;
  static constexpr int kMaxGroupDescription = 500;
  static constexpr int kRateLimitMessages = 50;
  static constexpr qint64 kRateLimitWindowMs = 5 * 60 * 1000;
  static constexpr qint64 kInviteLifetimeMs = 10 * 60 * 1000;
  static constexpr char kStudioUserId[] = "1000";

  explicit MessengerStore(SandboxContext& context) : ctx_(context) {}

  // --- Reading ---------------------------------------------------------------------------------
  // The user's dialogs, most recent activity first.
  QList<qint64> dialogIdsOf(const QString& userId);
  QStringList memberIds(qint64 dialogId);
  // Throws kDialogNotFound for an unknown dialog and kNoAccess when the user is no member.
  void requireMember(qint64 dialogId, const QString& userId);
  Json dialogJson(qint64 dialogId, const QString& viewerId);
  Json messageJson(qint64 messageId);
  // The newest `limit` messages before `beforeId` (0: the newest), oldest first.
  Json messagesPage(qint64 dialogId, qint64 beforeId, int limit, bool* hasMore);
  std::optional<qint64> dialogOfMessage(qint64 messageId);

  // --- Changing ----------------------------------------------------------------------------------
  void markRead(qint64 dialogId, const QString& userId);
  // The direct dialog of the two users, made when missing.
  qint64 directDialog(const QString& userId, const QString& otherUserId);
  // The user's dialog with the platform's studio account, with its greeting, made when missing.
  qint64 officialDialog(const QString& userId, const QString& language);
  qint64 sendMessage(qint64 dialogId, const QString& userId, const QString& text, const QString& clientMessageId);
  qint64 sendGameInvite(qint64 dialogId, const QString& userId, const QString& gameId, const QString& serverId,
                        qint64 instance, const QString& requestId, const QString& clientMessageId);
  qint64 editMessage(const QString& messageId, const QString& userId, const QString& text);
  qint64 deleteMessage(const QString& messageId, const QString& userId);
  qint64 pinMessage(const QString& messageId, const QString& userId, bool pinned);

  // Every member must be a friend of the owner (kNotAFriend otherwise), as members added later must
  // be friends of the manager who adds them.
  qint64 createGroup(const QString& ownerId, const QString& title, const QStringList& memberIds);
  void updateGroup(qint64 dialogId, const QString& userId, const QString& title, const QString& description);
  void addMembers(qint64 dialogId, const QString& userId, const QStringList& memberIds);
  void removeMembers(qint64 dialogId, const QString& userId, const QStringList& memberIds);
  void updateAdmins(qint64 dialogId, const QString& userId, const QStringList& adminIds);
  // Stores the picture (already checked to be an image) as the group's avatar.
  void setGroupAvatar(qint64 dialogId, const QString& userId, const QByteArray& jpeg);
  // The stored avatar file of a group, if it has one.
  std::optional<QString> groupAvatarFile(qint64 dialogId);

  // First-start history: a few direct dialogs, one group and their messages for the seeded accounts.
  void seedIfEmpty();

 private:
  QString role(qint64 dialogId, const QString& userId);
  void requireManager(qint64 dialogId, const QString& userId);
  void requireGroup(qint64 dialogId);
  QString checkedText(const QString& text);
  void checkRate(const QString& userId);
  qint64 insertMessage(qint64 dialogId, const QString& userId, const QString& text, const QString& kind,
                       const QString& payload, const QString& clientMessageId, qint64 createdAt);
  qint64 ownMessage(const QString& messageId, const QString& userId);
  void requireAccounts(const QStringList& ids);
  void requireFriends(const QString& userId, const QStringList& ids);
  qint64 insertGroup(const QString& ownerId, const QString& title, const QStringList& members);
  Json userJson(const QString& userId);

  SandboxContext& ctx_;
};

}  // namespace tessora::sandbox
