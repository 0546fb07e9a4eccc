#pragma once

// The messenger's records (dialogs, messages, group members, game invitations posted into a dialog,
// the answer of a messenger fetch) and the one reader that makes them from the messenger service's
// JSON, for HTTP answers and websocket events alike. The reader never throws: an unreadable record
// gives none, an unreadable entry of a list is skipped.
//
// Texts follow the service's tolerant rules: trimmed, blank counts as absent, and for ids, names,
// titles and addresses the word "null" also counts as absent. What people write (message texts,
// previews, descriptions) is kept as written, "null" included.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>

namespace tessora {

enum class MessengerMessageKind { text, gameInvite };

struct MessengerGameInvite {
  QString inviteId;      // 1 to 128 characters
  QString gameTitle;     // 1 to 160 characters
  std::optional<QString> gameIconUrl;
  std::optional<QString> inviterLogin;
  QDateTime expiresAt;

  bool isExpired(const QDateTime& now) const { return expiresAt <= now; }
  bool operator==(const MessengerGameInvite&) const = default;
};

struct MessengerMessage {
  QString id;  // for an own message not yet confirmed: the client id
  qint64 dialogId = 0;
  QString fromUserId;
  QString text;
  QDateTime createdAt;
  std::optional<QString> clientMessageId;
  std::optional<QString> fromLogin;
  std::optional<QString> fromAvatarUrl;
  bool edited = false;
  bool deleted = false;
  bool pinned = false;
  bool pending = false;  // own message on its way to the service
  bool failed = false;   // own message whose sending failed
  MessengerMessageKind kind = MessengerMessageKind::text;
  std::optional<MessengerGameInvite> gameInvite;  // present exactly for kind gameInvite

  // The same message, no longer pending and marked failed.
  MessengerMessage asFailed() const;
  // A game invitation reads "<inviter> приглашает в <game>"; anything else is its text.
  QString previewText() const;

  bool operator==(const MessengerMessage&) const = default;
};

struct MessengerMember {
  QString userId;
  QString name;  // login, else real name, else the user id
  std::optional<QString> avatarUrl;
  bool isOwner = false;
  bool isAdmin = false;  // every owner is an administrator

  bool operator==(const MessengerMember&) const = default;
};

struct MessengerDialog {
  qint64 id = 0;
  QString title;  // never empty
  std::optional<QString> avatarUrl;
  QString description;
  QString lastMessage;
  std::optional<QDateTime> lastMessageAt;
  qint64 unreadCount = 0;
  bool isGroup = false;
  std::optional<QString> companionUserId;
  std::optional<MessengerMessage> pinnedMessage;
  QList<MessengerMember> members;
  qint64 memberCount = 0;
  std::optional<QString> createdBy;
  QStringList adminIds;
  bool canManage = false;
  bool isVerified = false;
  bool isOfficial = false;

  // A copy with the given values replaced; an absent argument keeps the current value.
  MessengerDialog copyWith(std::optional<QString> lastMessage, std::optional<std::optional<QDateTime>> lastMessageAt,
                           std::optional<qint64> unreadCount) const;

  bool operator==(const MessengerDialog&) const = default;
};

struct MessengerSnapshot {
  QList<MessengerDialog> dialogs;    // in the order received
  QList<MessengerMessage> messages;  // oldest first
  bool hasMore = false;              // older messages exist
};

// Reads messenger records. Relative addresses resolve against the messenger service's address;
// "now" stands in for a message without a time.
class MessengerJsonReader {
 public:
  using Json = nlohmann::ordered_json;

  explicit MessengerJsonReader(QUrl baseUri) : baseUri_(std::move(baseUri)) {}

  std::optional<MessengerDialog> dialogFromJson(const Json& value) const;
  std::optional<MessengerMessage> messageFromJson(const Json& value, const QDateTime& now) const;
  // The dialog under the event's "dialog".
  std::optional<MessengerDialog> dialogFromSocketPayload(const Json& event) const;
  // The message under the event's "message", else the event itself read as a message.
  std::optional<MessengerMessage> messageFromSocketPayload(const Json& event, const QDateTime& now) const;

  // The readable dialogs in the order received.
  QList<MessengerDialog> dialogsFrom(const Json& value) const;
  // The readable messages, oldest first.
  QList<MessengerMessage> messagesFrom(const Json& value, const QDateTime& now) const;

 private:
  std::optional<QString> absoluteAddress(const Json& value) const;
  std::optional<QString> imageAddress(const Json& value) const;
  std::optional<MessengerGameInvite> gameInviteFrom(const Json& payload, const Json& message) const;

  QUrl baseUri_;
};

// The event a websocket text frame carries: its JSON object, read within the limits of a service
// answer (size, nesting depth); none for anything else.
std::optional<nlohmann::ordered_json> messengerEventOf(const QString& frame);

// Messages ordered by creation time, oldest first (stable for equal times).
void sortMessagesByTime(QList<MessengerMessage>& messages);

}  // namespace tessora
