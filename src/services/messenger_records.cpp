/*
 * Turns the messenger service's loosely typed JSON into dialog, message, member and game-invite
 * records. Every field is read through tolerant helpers that try several key spellings in order
 * and yield none instead of throwing; a record is dropped only when its identifying fields are
 * missing. Dialogs reuse messageFromJson for their last and pinned messages, messages reuse
 * gameInviteFrom, and all address fields pass through absoluteAddress so relative paths are
 * resolved against baseUri_. List readers skip unreadable entries, and only messages are re-sorted
 * by time.
 */
#include "services/messenger_records.h"

#include "services/http_transport.h"
#include "utils/json_document.h"
#include "utils/json_values.h"

#include <algorithm>

namespace tessora {

namespace {

namespace tv = tolerant;
using Json = nlohmann::ordered_json;

constexpr qsizetype kMaxInviteIdLength = 128;
constexpr qsizetype kMaxInviteGameIdLength = 64;
constexpr qsizetype kMaxInviteGameTitleLength = 160;

// Ids, names, titles: a scalar's trimmed text; blank and the word "null" count as absent.
std::optional<QString> nameOf(const Json& value) { return tv::scalarTextOf(value); }
std::optional<QString> nameOf(const Json& object, tv::Keys keys) { return tv::scalarTextOf(object, keys); }

// What people write: a scalar's trimmed text, "null" being an ordinary word.
std::optional<QString> writtenTextOf(const Json& value) {
  // Objects, arrays and null are refused before textOf runs, so {"text": {}} yields no text rather
  // than some rendering of the object.
  if (!value.is_string() && !value.is_number() && !value.is_boolean()) return std::nullopt;
  return tv::textOf(value);
}

// A non-object yields a reference to one static null, so callers may keep the returned reference,
// as dialogFromJson does with its peer pointer.
const Json& objectOrNull(const Json& value) {
  static const Json null;
  return value.is_object() ? value : null;
}

// The first of the keys whose value is an object.
const Json& firstObject(const Json& object, tv::Keys keys) { return objectOrNull(tv::firstPresent(object, keys)); }

// A boolean field that may also be told by a time: "edited", else "editedAt" above 0.
bool flagOrTime(const Json& object, std::string_view flag, std::string_view time) {
  // An explicit boolean wins even when a time is present: {"edited": false, "editedAt": 5} gives
  // false, while {"editedAt": 5} alone gives true, and a missing or zero time gives false.
  if (auto value = tv::boolOf(tv::field(object, flag))) return *value;
  return tv::intOf(tv::field(object, time)).value_or(0) > 0;
}

}  // namespace

MessengerMessage MessengerMessage::asFailed() const {
  MessengerMessage copy = *this;
  copy.pending = false;
  copy.failed = true;
  return copy;
}

QString MessengerMessage::previewText() const {
  if (kind == MessengerMessageKind::gameInvite && gameInvite) {
    // The inviter's own login wins, then the message sender's login, then a fixed placeholder
    // name.
    const QString inviter = gameInvite->inviterLogin.value_or(fromLogin.value_or(QStringLiteral("Игрок")));
    return inviter + QStringLiteral(" приглашает в ") + gameInvite->gameTitle;
  }
  return text;
}

MessengerDialog MessengerDialog::copyWith(std::optional<QString> newLastMessage,
                                          std::optional<std::optional<QDateTime>> newLastMessageAt,
                                          std::optional<qint64> newUnreadCount) const {
  // The nested optional lets a caller clear the time: an outer value holding an empty inner
  // optional sets lastMessageAt to none, while an absent outer value leaves it as it was.
  MessengerDialog copy = *this;
  if (newLastMessage) copy.lastMessage = std::move(*newLastMessage);
  if (newLastMessageAt) copy.lastMessageAt = std::move(*newLastMessageAt);
  if (newUnreadCount) copy.unreadCount = *newUnreadCount;
  return copy;
}

std::optional<QString> MessengerJsonReader::absoluteAddress(const Json& value) const {
  // Containers are refused outright, and nameOf drops blank text and "null" before any URL is
  // built from it.
  if (value.is_object() || value.is_array()) return std::nullopt;
  if (!nameOf(value)) return std::nullopt;
  const auto url = tv::httpUrlOf(value, baseUri_);
  if (!url) return std::nullopt;
  return url->toString(QUrl::FullyEncoded);
}

std::optional<QString> MessengerJsonReader::imageAddress(const Json& value) const {
  if (value.is_object()) {
    // For an object, an original-size address is preferred; thumbnail keys are tried only when no
    // original resolves.
    if (auto original = absoluteAddress(tv::firstPresent(value, {"originalUrl", "original", "url"}))) return original;
    return absoluteAddress(tv::firstPresent(value, {"thumbnailUrl", "thumbnail", "previewUrl"}));
  }
  return absoluteAddress(value);
}

std::optional<MessengerGameInvite> MessengerJsonReader::gameInviteFrom(const Json& payload, const Json& message) const {
  if (!payload.is_object()) return std::nullopt;
  // A missing schemaVersion counts as 1; any other version drops the whole invite.
  if (tv::intOf(tv::field(payload, "schemaVersion")).value_or(1) != 1) return std::nullopt;
  const auto inviteId = nameOf(tv::field(payload, "inviteId"));
  const auto gameId = nameOf(tv::field(payload, "gameId"));
  const auto gameTitle = nameOf(payload, {"gameTitle", "gameName"});
  auto expiresAt = tv::epochMillisOf(tv::field(payload, "expiresAt"));
  if (!expiresAt) expiresAt = tv::epochMillisOf(tv::field(message, "expiresAt"));
  // Any bound exceeded drops the invite; for example a 65-character gameId or a missing expiry
  // leaves gameInvite empty, and the message is then read as plain text.
  if (!inviteId || inviteId->size() > kMaxInviteIdLength || !gameId || gameId->size() > kMaxInviteGameIdLength ||
      !gameTitle || gameTitle->size() > kMaxInviteGameTitleLength || !expiresAt) {
    return std::nullopt;
  }
  MessengerGameInvite invite;
  invite.inviteId = *inviteId;
  invite.gameTitle = *gameTitle;
  invite.gameIconUrl = absoluteAddress(tv::firstPresent(payload, {"gameIconUrl", "gameIconThumbnailUrl"}));
  invite.inviterLogin = nameOf(tv::field(payload, "inviterLogin"));
  invite.expiresAt = *expiresAt;
  return invite;
}

std::optional<MessengerMessage> MessengerJsonReader::messageFromJson(const Json& value, const QDateTime& now) const {
  if (!value.is_object()) return std::nullopt;
  const auto id = nameOf(value, {"id", "messageId"});
  const auto dialogId = tv::intOf(tv::field(value, "dialogId"));
  // Both an id and an integer dialogId are required; everything else falls back to defaults.
  if (!id || !dialogId) return std::nullopt;

  const Json& sender = firstObject(value, {"fromUser", "sender", "user"});
  MessengerMessage message;
  message.id = *id;
  message.dialogId = *dialogId;
  const auto type = nameOf(value, {"messageType", "kind"});
  if (type && type->toLower() == u"game_invite") {
    message.gameInvite = gameInviteFrom(tv::field(value, "payload"), value);
  }
  // The kind follows the parsed invite, not the type field alone, so a "game_invite" whose payload
  // is unreadable becomes a text message, which keeps gameInvite present exactly for that kind.
  message.kind = message.gameInvite ? MessengerMessageKind::gameInvite : MessengerMessageKind::text;
  // The top-level ids come first, then the nested sender's userId, else an empty string.
  message.fromUserId = nameOf(value, {"fromUserId", "userId"}).value_or(nameOf(tv::field(sender, "userId")).value_or(QString()));
  message.text = writtenTextOf(tv::field(value, "text")).value_or(QString());
  // A message without any readable time takes the caller's "now".
  message.createdAt = tv::epochMillisOf(value, {"mills", "createdAt", "date"}).value_or(now);
  message.clientMessageId = nameOf(tv::field(value, "clientMessageId"));
  message.fromLogin = nameOf(tv::field(value, "fromLogin"));
  if (!message.fromLogin) message.fromLogin = nameOf(tv::field(sender, "login"));
  message.fromAvatarUrl = absoluteAddress(tv::field(value, "fromAvatarUrl"));
  if (!message.fromAvatarUrl) message.fromAvatarUrl = imageAddress(tv::field(sender, "avatar"));
  message.edited = flagOrTime(value, "edited", "editedAt");
  message.deleted = flagOrTime(value, "deleted", "deletedAt");
  message.pinned = flagOrTime(value, "pinned", "pinnedAt");
  return message;
}

std::optional<MessengerDialog> MessengerJsonReader::dialogFromJson(const Json& value) const {
  if (!value.is_object()) return std::nullopt;
  const auto id = tv::intOf(value, {"id", "dialogId"});
  // Zero and negative ids are refused along with missing ones.
  if (!id || *id <= 0) return std::nullopt;

  MessengerDialog dialog;
  dialog.id = *id;
  // adminIds and createdBy are read before the members because each member's owner and admin flags
  // are derived from them; the creator is marked both owner and admin.
  for (const Json& admin : tv::collectionOf(tv::field(value, "adminIds"))) {
    if (auto adminId = nameOf(admin)) dialog.adminIds.append(*adminId);
  }
  dialog.createdBy = nameOf(tv::field(value, "createdBy"));
  for (const Json& entry : tv::collectionOf(tv::field(value, "members"))) {
    if (!entry.is_object()) continue;
    const auto userId = nameOf(entry, {"userId", "id"});
    if (!userId) continue;
    MessengerMember member;
    member.userId = *userId;
    member.name = nameOf(entry, {"login", "realName"}).value_or(*userId);
    member.avatarUrl = imageAddress(tv::field(entry, "avatar"));
    member.isOwner = tv::boolOf(tv::field(entry, "isOwner")) == true || dialog.createdBy == *userId;
    member.isAdmin = tv::boolOf(tv::field(entry, "isAdmin")) == true || dialog.createdBy == *userId ||
                     dialog.adminIds.contains(*userId);
    dialog.members.append(std::move(member));
  }

  // One timestamp is shared by the last and the pinned message so both fall back to the same time.
  const QDateTime now = QDateTime::currentDateTime();
  const auto lastRecord = messageFromJson(tv::firstPresent(value, {"lastMessage", "message", "pinnedMessage"}), now);
  // The companion's profile comes from "member" when that is an object, else from the first object
  // under the other keys; the static null from objectOrNull makes every later field lookup on it
  // yield none.
  const Json* peer = &objectOrNull(tv::field(value, "member"));
  if (peer->is_null()) peer = &firstObject(value, {"userInfo", "companion", "companionInfo", "user"});

  const auto type = nameOf(tv::field(value, "type")).value_or(QString()).toLower();
  dialog.isOfficial = tv::boolOf(tv::field(value, "official")) == true || type == u"official" ||
                      tv::boolOf(tv::field(*peer, "official")) == true;
  dialog.isVerified = tv::boolOf(tv::field(value, "verified")) == true || dialog.isOfficial;
  dialog.pinnedMessage = messageFromJson(tv::field(value, "pinnedMessage"), now);
  const auto isGroup = tv::boolOf(tv::field(value, "isGroup"));
  dialog.isGroup = isGroup ? *isGroup : type == u"group";

  // An explicit but unusable title is read as empty; the title then falls back to the peer's real
  // name, its login, and finally the id, e.g. id 42 gives "Dialog #42".
  if (const Json& title = tv::firstPresent(value, {"title", "name", "dialogTitle"}); !title.is_null()) {
    dialog.title = nameOf(title).value_or(QString());
  }
  if (dialog.title.isEmpty()) dialog.title = nameOf(tv::field(*peer, "realName")).value_or(QString());
  if (dialog.title.isEmpty()) dialog.title = nameOf(tv::field(*peer, "login")).value_or(QString());
  if (dialog.title.isEmpty()) dialog.title = QStringLiteral("Dialog #") + QString::number(*id);

  dialog.avatarUrl = imageAddress(tv::firstPresent(value, {"avatar", "avatarUrl"}));
  if (!dialog.avatarUrl) dialog.avatarUrl = imageAddress(tv::field(*peer, "avatar"));
  dialog.description = writtenTextOf(tv::field(value, "description")).value_or(QString());

  // A plain-text "lastMessage" wins; when that key holds an object, writtenTextOf refuses it, the
  // text keys are tried, and only then does the parsed record's preview text supply the line.
  if (auto last = writtenTextOf(tv::field(value, "lastMessage"))) {
    dialog.lastMessage = *last;
  } else if (auto text = writtenTextOf(tv::firstPresent(value, {"lastMessageText", "text"}))) {
    dialog.lastMessage = *text;
  } else if (lastRecord) {
    dialog.lastMessage = lastRecord->previewText();
  }
  dialog.lastMessageAt = tv::epochMillisOf(value, {"lastMessageTime", "lastMessageMills", "lastMessageAt"});
  if (!dialog.lastMessageAt && lastRecord) dialog.lastMessageAt = lastRecord->createdAt;
  // A negative count from the service is clamped, so -3 becomes 0.
  dialog.unreadCount = std::max<qint64>(0, tv::intOf(value, {"unread", "unreadCount", "newMessages"}).value_or(0));
  dialog.companionUserId = nameOf(value, {"userId2", "companionUserId"});
  if (!dialog.companionUserId) dialog.companionUserId = nameOf(tv::field(*peer, "userId"));
  // Without an explicit count, the number of readable members is used.
  dialog.memberCount = tv::intOf(tv::field(value, "memberCount")).value_or(dialog.members.size());
  dialog.canManage = tv::boolOf(tv::field(value, "canManage")).value_or(false);
  return dialog;
}

std::optional<MessengerDialog> MessengerJsonReader::dialogFromSocketPayload(const Json& event) const {
  return dialogFromJson(tv::field(event, "dialog"));
}

std::optional<MessengerMessage> MessengerJsonReader::messageFromSocketPayload(const Json& event, const QDateTime& now) const {
  // Events either wrap the message under "message" or are the message itself; the wrapped form is
  // tried first.
  if (auto message = messageFromJson(tv::field(event, "message"), now)) return message;
  return messageFromJson(event, now);
}

QList<MessengerDialog> MessengerJsonReader::dialogsFrom(const Json& value) const {
  return tv::readList(value, [this](const Json& entry) { return dialogFromJson(entry); });
}

QList<MessengerMessage> MessengerJsonReader::messagesFrom(const Json& value, const QDateTime& now) const {
  QList<MessengerMessage> messages = tv::readList(value, [&](const Json& entry) { return messageFromJson(entry, now); });
  // Dialogs keep the service's order, but messages are put oldest first here.
  sortMessagesByTime(messages);
  return messages;
}

std::optional<Json> messengerEventOf(const QString& frame) {
  // The frame is bounded by the same byte limit as an HTTP answer; anything that is not a JSON
  // object gives none.
  return json::objectOrNothing(frame.toUtf8(), {.maxBytes = http::kMaxJsonAnswerBytes});
}

void sortMessagesByTime(QList<MessengerMessage>& messages) {
  const auto earlier = [](const MessengerMessage& a, const MessengerMessage& b) { return a.createdAt < b.createdAt; };
  // Most changes keep the order (a message added at the end, one edited): checked without touching the list.
  if (std::is_sorted(messages.cbegin(), messages.cend(), earlier)) return;
  std::stable_sort(messages.begin(), messages.end(), earlier);
}

}  // namespace tessora
