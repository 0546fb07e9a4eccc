/*
 * Keeps messenger dialogs, their members and messages in SQLite and renders them as JSON for
 * clients. There are three dialog kinds: direct, one per pair of users and found by direct_key;
 * official, between kStudioUserId and a single user; and group, with owner, admin and member
 * roles. Changing methods first check the caller with the require helpers, which throw
 * MessengerRefusal carrying a messenger_error code. Writes that touch several rows run inside
 * Database::transaction, so a refusal or SQL error leaves nothing half written. Read state is a
 * per-member last_read_id: insertMessage moves the sender's mark to the new message, and unread
 * counts the messages above the viewer's mark.
 */
#include "store/messenger_store.h"

#include "store/social_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>

namespace tessora::sandbox {

namespace {

namespace err = messenger_error;

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Orders the two ids so both users map to one key. The comparison is by string, so "7" and "12"
// give "12:7".
QString directKey(const QString& a, const QString& b) {
  return a < b ? a + QLatin1Char(':') + b : b + QLatin1Char(':') + a;
}

// Drops blanks and repeats but keeps first-seen order, so " 5", "5", "" and "6" give "5" and "6".
QStringList uniqueTrimmed(const QStringList& ids) {
  QStringList out;
  for (const QString& id : ids) {
    const QString trimmed = id.trimmed();
    if (!trimmed.isEmpty() && !out.contains(trimmed)) out << trimmed;
  }
  return out;
}

// Picks the text by language prefix: "ru" and "uk" get their own greeting, and anything else,
// including an empty code, gets English. The caller lower-cases the code first.
QString greeting(const QString& language) {
  if (language.startsWith(QLatin1String("ru"))) {
    return QStringLiteral("Здравствуйте! Это служба поддержки Tessora. Напишите нам, если что-то не работает.");
  }
  if (language.startsWith(QLatin1String("uk"))) {
    return QStringLiteral("Вітаємо! Це служба підтримки Tessora. Напишіть нам, якщо щось не працює.");
  }
  return QStringLiteral("Hello! This is Tessora support. Write to us whenever something does not work.");
}

}  // namespace

// --- Reading ----------------------------------------------------------------------------------------

QList<qint64> MessengerStore::dialogIdsOf(const QString& userId) {
  // Sorted by newest activity first: the time of the latest message, or the dialog's creation time
  // when it has none, with the higher dialog id first on ties.
  QSqlQuery query = ctx_.db.exec(
      QStringLiteral("SELECT d.id FROM messenger_dialogs d JOIN messenger_members m ON m.dialog_id = d.id"
                     " WHERE m.user_id = ? ORDER BY COALESCE((SELECT MAX(created_at) FROM messenger_messages"
                     " WHERE dialog_id = d.id), d.created_at) DESC, d.id DESC"),
      {userId});
  QList<qint64> ids;
  while (query.next()) ids << query.value(0).toLongLong();
  return ids;
}

QStringList MessengerStore::memberIds(qint64 dialogId) {
  // Ordered by join time, then by user id for members added in the same call, such as everyone
  // written by insertGroup.
  QSqlQuery query = ctx_.db.exec(
      QStringLiteral("SELECT user_id FROM messenger_members WHERE dialog_id = ? ORDER BY joined_at, user_id"), {dialogId});
  QStringList ids;
  while (query.next()) ids << query.value(0).toString();
  return ids;
}

QString MessengerStore::role(qint64 dialogId, const QString& userId) {
  // An empty string means the user is not a member, which requireMember relies on.
  return ctx_.db.scalar(QStringLiteral("SELECT role FROM messenger_members WHERE dialog_id = ? AND user_id = ?"),
                        {dialogId, userId})
      .value_or(QVariant())
      .toString();
}

void MessengerStore::requireMember(qint64 dialogId, const QString& userId) {
  // Checks that the dialog exists before checking membership, so a missing dialog and a missing
  // membership give different codes.
  if (!ctx_.db.scalar(QStringLiteral("SELECT 1 FROM messenger_dialogs WHERE id = ?"), {dialogId})) {
    throw MessengerRefusal{err::kDialogNotFound};
  }
  if (role(dialogId, userId).isEmpty()) throw MessengerRefusal{err::kNoAccess};
}

void MessengerStore::requireGroup(qint64 dialogId) {
  const auto kind = ctx_.db.scalar(QStringLiteral("SELECT kind FROM messenger_dialogs WHERE id = ?"), {dialogId});
  if (!kind) throw MessengerRefusal{err::kDialogNotFound};
  // Direct and official dialogs have no managers, so managing them is refused with kNoPermission.
  if (kind->toString() != QLatin1String("group")) throw MessengerRefusal{err::kNoPermission};
}

void MessengerStore::requireManager(qint64 dialogId, const QString& userId) {
  // This order fixes which refusal a caller sees: missing dialog, then not a group, then not a
  // member, then neither owner nor admin.
  requireGroup(dialogId);
  requireMember(dialogId, userId);
  const QString r = role(dialogId, userId);
  if (r != QLatin1String("owner") && r != QLatin1String("admin")) throw MessengerRefusal{err::kNoPermission};
}

Json MessengerStore::userJson(const QString& userId) {
  Json out = Json::object();
  out["userId"] = toStd(userId);
  // A user id without an account still yields userId and avatar, only without login and realName.
  if (const auto account = ctx_.accounts.byId(userId)) {
    out["login"] = toStd(account->login);
    if (!account->realName.isEmpty()) out["realName"] = toStd(account->realName);
  }
  // The avatar URL is built from the id whether or not a file exists.
  out["avatar"] = toStd(ctx_.url(QStringLiteral("/cdn/avatars/") + userId + QStringLiteral(".png")));
  if (userId == QLatin1String(kStudioUserId)) out["official"] = true;
  return out;
}

Json MessengerStore::messageJson(qint64 messageId) {
  QSqlQuery q = ctx_.db.exec(
      QStringLiteral("SELECT id, dialog_id, from_user_id, text, kind, payload, client_message_id, created_at, edited_at,"
                     " deleted_at, (SELECT pinned_message_id FROM messenger_dialogs WHERE id = dialog_id) = id"
                     " FROM messenger_messages WHERE id = ?"),
      {messageId});
  // An unknown id yields a null Json, which callers test with is_null.
  if (!q.next()) return Json();
  const QString from = q.value(2).toString();
  // A deleted message stays as a row with deleted_at set; its text and invite payload are blanked
  // in the output.
  const bool deleted = !q.value(9).isNull();
  Json out = Json::object();
  out["id"] = toStd(q.value(0).toString());
  out["dialogId"] = q.value(1).toLongLong();
  out["fromUserId"] = toStd(from);
  const Json sender = userJson(from);
  if (sender.contains("login")) out["fromLogin"] = sender["login"];
  out["fromUser"] = sender;
  out["text"] = deleted ? std::string() : toStd(q.value(3).toString());
  out["mills"] = q.value(7).toLongLong();
  if (!q.value(6).isNull()) out["clientMessageId"] = toStd(q.value(6).toString());
  out["edited"] = !q.value(8).isNull();
  if (!q.value(8).isNull()) out["editedAt"] = q.value(8).toLongLong();
  out["deleted"] = deleted;
  if (deleted) out["deletedAt"] = q.value(9).toLongLong();
  out["pinned"] = q.value(10).toBool();
  out["messageType"] = toStd(q.value(4).toString());
  // Only invite messages carry a payload, and only while they are not deleted.
  if (q.value(4).toString() == QLatin1String("game_invite") && !deleted) {
    out["payload"] = parseJsonOr(q.value(5).toString(), Json::object());
  }
  return out;
}

Json MessengerStore::dialogJson(qint64 dialogId, const QString& viewerId) {
  QSqlQuery q = ctx_.db.exec(
      QStringLiteral("SELECT kind, title, description, avatar_file, created_by, pinned_message_id, created_at"
                     " FROM messenger_dialogs WHERE id = ?"),
      {dialogId});
  if (!q.next()) return Json();
  const QString kind = q.value(0).toString();
  Json out = Json::object();
  out["id"] = dialogId;
  out["type"] = toStd(kind);
  out["isGroup"] = kind == QLatin1String("group");

  const QStringList members = memberIds(dialogId);
  if (kind == QLatin1String("group")) {
    out["title"] = toStd(q.value(1).toString());
    out["description"] = toStd(q.value(2).toString());
    if (!q.value(3).isNull()) {
      // The file's base name, which holds its write time, serves as a version parameter, so a new
      // avatar gets a new URL.
      out["avatar"] = toStd(ctx_.url(QStringLiteral("/messenger/avatars/%1.jpg?v=%2")
                                         .arg(dialogId)
                                         .arg(QFileInfo(q.value(3).toString()).baseName())));
    }
    out["createdBy"] = toStd(q.value(4).toString());
    Json admins = Json::array();
    Json list = Json::array();
    for (const QString& id : members) {
      // Runs one role query per member.
      const QString r = role(dialogId, id);
      Json member = userJson(id);
      // The official flag is dropped for members listed inside a group.
      member.erase("official");
      member["isOwner"] = r == QLatin1String("owner");
      member["isAdmin"] = r == QLatin1String("owner") || r == QLatin1String("admin");
      // The admin list includes the owner.
      if (r == QLatin1String("admin") || r == QLatin1String("owner")) admins.push_back(toStd(id));
      list.push_back(std::move(member));
    }
    out["adminIds"] = std::move(admins);
    out["members"] = std::move(list);
    out["memberCount"] = members.size();
    const QString viewerRole = role(dialogId, viewerId);
    out["canManage"] = viewerRole == QLatin1String("owner") || viewerRole == QLatin1String("admin");
  } else {
    QString peer;
    for (const QString& id : members) {
      // The peer is the last member who is not the viewer. A viewer alone in the dialog sees
      // themselves as the peer.
      if (id != viewerId) peer = id;
    }
    if (peer.isEmpty()) peer = viewerId;
    out["userId2"] = toStd(peer);
    out["member"] = userJson(peer);
    if (kind == QLatin1String("official")) {
      out["title"] = "Tessora";
      out["official"] = true;
      out["verified"] = true;
    }
  }

  // MAX over a dialog without messages returns a NULL row, hence the isNull test.
  const auto lastId = ctx_.db.scalar(QStringLiteral("SELECT MAX(id) FROM messenger_messages WHERE dialog_id = ?"), {dialogId});
  if (lastId && !lastId->isNull()) {
    out["lastMessage"] = messageJson(lastId->toLongLong());
    out["lastMessageTime"] = out["lastMessage"]["mills"];
  }
  if (!q.value(5).isNull()) {
    // A pin pointing at a message that no longer exists is left out.
    const Json pinned = messageJson(q.value(5).toLongLong());
    if (!pinned.is_null()) out["pinnedMessage"] = pinned;
  }
  // A viewer without a membership row counts from 0.
  const qint64 lastRead = ctx_.db.scalar(QStringLiteral("SELECT last_read_id FROM messenger_members WHERE dialog_id = ?"
                                                        " AND user_id = ?"),
                                         {dialogId, viewerId})
                              .value_or(QVariant(0))
                              .toLongLong();
  // Counts only non-deleted messages from others above the mark. With a mark of 40, an own message
  // 41, another's message 42 and another's deleted message 43, unread is 1.
  out["unread"] = ctx_.db.scalar(QStringLiteral("SELECT COUNT(*) FROM messenger_messages WHERE dialog_id = ? AND id > ?"
                                                " AND from_user_id <> ? AND deleted_at IS NULL"),
                                 {dialogId, lastRead, viewerId})
                      .value_or(QVariant(0))
                      .toLongLong();
  return out;
}

Json MessengerStore::messagesPage(qint64 dialogId, qint64 beforeId, int limit, bool* hasMore) {
  // A limit below 1 becomes 1 and one above 200 becomes 200.
  limit = std::clamp(limit, 1, 200);
  QSqlQuery q = ctx_.db.exec(
      QStringLiteral("SELECT id FROM messenger_messages WHERE dialog_id = ? AND (? = 0 OR id < ?) ORDER BY id DESC LIMIT ?"),
      {dialogId, beforeId, beforeId, limit + 1});
  QList<qint64> ids;
  while (q.next()) ids << q.value(0).toLongLong();
  *hasMore = ids.size() > limit;
  if (*hasMore) ids.removeLast();
  Json out = Json::array();
  // Rows are fetched newest first and emitted oldest first.
  for (auto it = ids.crbegin(); it != ids.crend(); ++it) out.push_back(messageJson(*it));
  return out;
}

std::optional<qint64> MessengerStore::dialogOfMessage(qint64 messageId) {
  const auto id = ctx_.db.scalar(QStringLiteral("SELECT dialog_id FROM messenger_messages WHERE id = ?"), {messageId});
  if (!id) return std::nullopt;
  return id->toLongLong();
}

// --- Changing ---------------------------------------------------------------------------------------

void MessengerStore::markRead(qint64 dialogId, const QString& userId) {
  requireMember(dialogId, userId);
  // Moves the mark to the dialog's newest message id, including the reader's own and deleted
  // messages, or to 0 in an empty dialog.
  ctx_.db.exec(QStringLiteral("UPDATE messenger_members SET last_read_id = COALESCE((SELECT MAX(id) FROM"
                              " messenger_messages WHERE dialog_id = ?), 0) WHERE dialog_id = ? AND user_id = ?"),
               {dialogId, dialogId, userId});
}

void MessengerStore::requireAccounts(const QStringList& ids) {
  for (const QString& id : ids) {
    // kStudioUserId and ids without an account are both refused as kNotAFriend.
    if (id == QLatin1String(kStudioUserId) || !ctx_.accounts.byId(id)) throw MessengerRefusal{err::kNotAFriend};
  }
}

void MessengerStore::requireFriends(const QString& userId, const QStringList& ids) {
  requireAccounts(ids);
  // A SocialStore over the same database is built on each call.
  SocialStore social(ctx_.db);
  for (const QString& id : ids) {
    if (!social.areFriends(userId, id)) throw MessengerRefusal{err::kNotAFriend};
  }
}

qint64 MessengerStore::directDialog(const QString& userId, const QString& otherUserId) {
  const QString other = otherUserId.trimmed();
  // A blank target or the user themselves is refused before any lookup.
  if (other.isEmpty() || other == userId) throw MessengerRefusal{err::kNoPermission};
  if (!ctx_.accounts.byId(other)) throw MessengerRefusal{err::kDialogNotFound};
  const QString key = directKey(userId, other);
  // An existing pair returns its dialog without touching membership.
  if (const auto id = ctx_.db.scalar(QStringLiteral("SELECT id FROM messenger_dialogs WHERE direct_key = ?"), {key})) {
    return id->toLongLong();
  }
  qint64 id = 0;
  // The dialog row and both memberships are written together, so if any insert throws, none of
  // them remain.
  ctx_.db.transaction([&] {
    const qint64 now = nowMs();
    // lastInsertId supplies the autoincrement id needed by the membership rows.
    id = ctx_.db.exec(QStringLiteral("INSERT INTO messenger_dialogs (kind, direct_key, created_by, created_at)"
                                     " VALUES ('direct', ?, ?, ?)"),
                      {key, userId, now})
             .lastInsertId()
             .toLongLong();
    for (const QString& member : {userId, other}) {
      ctx_.db.exec(QStringLiteral("INSERT INTO messenger_members (dialog_id, user_id, joined_at) VALUES (?, ?, ?)"),
                   {id, member, now});
    }
  });
  return id;
}

qint64 MessengerStore::officialDialog(const QString& userId, const QString& language) {
  // One official dialog per user, found through the same unique direct_key column as direct
  // dialogs.
  const QString key = QStringLiteral("official:") + userId;
  if (const auto id = ctx_.db.scalar(QStringLiteral("SELECT id FROM messenger_dialogs WHERE direct_key = ?"), {key})) {
    return id->toLongLong();
  }
  qint64 id = 0;
  ctx_.db.transaction([&] {
    const qint64 now = nowMs();
    id = ctx_.db.exec(QStringLiteral("INSERT INTO messenger_dialogs (kind, title, direct_key, created_by, created_at)"
                                     " VALUES ('official', 'Tessora', ?, ?, ?)"),
                      {key, QString::fromLatin1(kStudioUserId), now})
             .lastInsertId()
             .toLongLong();
    for (const QString& member : {QString::fromLatin1(kStudioUserId), userId}) {
      ctx_.db.exec(QStringLiteral("INSERT INTO messenger_members (dialog_id, user_id, joined_at) VALUES (?, ?, ?)"),
                   {id, member, now});
    }
    // The greeting is written in the same transaction, so a new official dialog always starts with
    // a message; insertMessage also moves the studio account's read mark.
    insertMessage(id, QString::fromLatin1(kStudioUserId), greeting(language.trimmed().toLower()), QStringLiteral("text"),
                  QString(), QString(), now);
  });
  return id;
}

QString MessengerStore::checkedText(const QString& text) {
  // The stored text is trimmed, and its length is checked after trimming against kMaxTextLength in
  // QString units.
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) throw MessengerRefusal{err::kEmptyText};
  if (trimmed.size() > kMaxTextLength) throw MessengerRefusal{err::kTextTooLong};
  return trimmed;
}

void MessengerStore::checkRate(const QString& userId) {
  // Counts this user's messages in all dialogs within the last kRateLimitWindowMs, deleted ones
  // included because their rows remain; reaching kRateLimitMessages is refused.
  const qint64 recent = ctx_.db.scalar(QStringLiteral("SELECT COUNT(*) FROM messenger_messages WHERE from_user_id = ?"
                                                      " AND created_at > ?"),
                                       {userId, nowMs() - kRateLimitWindowMs})
                            .value_or(QVariant(0))
                            .toLongLong();
  if (recent >= kRateLimitMessages) throw MessengerRefusal{err::kRateLimited};
}

qint64 MessengerStore::insertMessage(qint64 dialogId, const QString& userId, const QString& text, const QString& kind,
                                     const QString& payload, const QString& clientMessageId, qint64 createdAt) {
  const qint64 id = ctx_.db.exec(QStringLiteral("INSERT INTO messenger_messages (dialog_id, from_user_id, text, kind,"
                                                " payload, client_message_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                                 {dialogId, userId, text, kind, payload.isEmpty() ? QVariant() : QVariant(payload),
                                  clientMessageId.isEmpty() ? QVariant() : QVariant(clientMessageId), createdAt})
                        .lastInsertId()
                        .toLongLong();
  // The sender has read everything up to their own message.
  ctx_.db.exec(QStringLiteral("UPDATE messenger_members SET last_read_id = ? WHERE dialog_id = ? AND user_id = ?"),
               {id, dialogId, userId});
  return id;
}

qint64 MessengerStore::sendMessage(qint64 dialogId, const QString& userId, const QString& text,
                                   const QString& clientMessageId) {
  // Refusals come in the order membership, then text, then rate.
  requireMember(dialogId, userId);
  const QString checked = checkedText(text);
  checkRate(userId);
  return insertMessage(dialogId, userId, checked, QStringLiteral("text"), QString(), clientMessageId.trimmed(), nowMs());
}

qint64 MessengerStore::sendGameInvite(qint64 dialogId, const QString& userId, const QString& gameId,
                                      const QString& serverId, qint64 instance, const QString& requestId,
                                      const QString& clientMessageId) {
  requireMember(dialogId, userId);
  // The game id is trimmed; an unknown game or a blank server id is refused as kNoPermission.
  QSqlQuery game = ctx_.db.exec(QStringLiteral("SELECT id, name FROM games WHERE id = ?"), {gameId.trimmed()});
  if (!game.next() || serverId.trimmed().isEmpty()) throw MessengerRefusal{err::kNoPermission};
  checkRate(userId);
  // When the inviter has no account, the user id is used in place of the login.
  const auto inviter = ctx_.accounts.byId(userId);
  const qint64 now = nowMs();
  const QString inviteId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString id = game.value(0).toString();
  // The game title and icon URL are copied into the payload when it is sent. The expiry here and
  // in the invite row come from the same now plus kInviteLifetimeMs.
  Json payload{{"schemaVersion", 1},
               {"inviteId", toStd(inviteId)},
               {"gameId", toStd(id)},
               {"gameTitle", toStd(game.value(1).toString())},
               {"gameIconUrl", toStd(ctx_.url(QStringLiteral("/cdn/games/") + id + QStringLiteral("/icon-thumb.png")))},
               {"inviterLogin", toStd(inviter ? inviter->login : userId)},
               {"expiresAt", now + kInviteLifetimeMs}};
  const QString text = (inviter ? inviter->login : userId) + QStringLiteral(" приглашает вас в игру");
  qint64 messageId = 0;
  // The message and the invite row are written together. The invite row keeps the message id, so
  // deleteMessage can remove it.
  ctx_.db.transaction([&] {
    messageId = insertMessage(dialogId, userId, text, QStringLiteral("game_invite"), fromStd(payload.dump()),
                              clientMessageId.trimmed(), now);
    ctx_.db.exec(QStringLiteral("INSERT INTO messenger_game_invites (invite_id, message_id, game_id, server_id, instance,"
                                " request_id, inviter_id, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                 {inviteId, messageId, id, serverId.trimmed(), instance, requestId.trimmed(), userId,
                  now + kInviteLifetimeMs});
  });
  return messageId;
}

qint64 MessengerStore::ownMessage(const QString& messageId, const QString& userId) {
  bool ok = false;
  // A non-numeric id becomes -1, which matches no row and so gives kMessageNotFound.
  const qint64 id = messageId.trimmed().toLongLong(&ok);
  QSqlQuery q = ctx_.db.exec(QStringLiteral("SELECT dialog_id, from_user_id, deleted_at FROM messenger_messages WHERE id = ?"),
                             {ok ? id : -1});
  if (!q.next()) throw MessengerRefusal{err::kMessageNotFound};
  // Membership is checked before authorship, so someone no longer in the dialog is refused with
  // kNoAccess even for their own message.
  requireMember(q.value(0).toLongLong(), userId);
  if (q.value(1).toString() != userId) throw MessengerRefusal{err::kNotOwnMessage};
  // A deleted message cannot be edited or deleted again.
  if (!q.value(2).isNull()) throw MessengerRefusal{err::kAlreadyDeleted};
  return id;
}

qint64 MessengerStore::editMessage(const QString& messageId, const QString& userId, const QString& text) {
  const qint64 id = ownMessage(messageId, userId);
  const QString checked = checkedText(text);
  // Only plain text messages can be edited, so invites are refused; the new text is validated
  // before the kind is checked.
  if (ctx_.db.scalar(QStringLiteral("SELECT kind FROM messenger_messages WHERE id = ?"), {id})->toString() != QLatin1String("text")) {
    throw MessengerRefusal{err::kNoPermission};
  }
  ctx_.db.exec(QStringLiteral("UPDATE messenger_messages SET text = ?, edited_at = ? WHERE id = ?"), {checked, nowMs(), id});
  return id;
}

qint64 MessengerStore::deleteMessage(const QString& messageId, const QString& userId) {
  const qint64 id = ownMessage(messageId, userId);
  // The soft delete, clearing any pin on the message and dropping its invite row happen together.
  ctx_.db.transaction([&] {
    ctx_.db.exec(QStringLiteral("UPDATE messenger_messages SET deleted_at = ? WHERE id = ?"), {nowMs(), id});
    ctx_.db.exec(QStringLiteral("UPDATE messenger_dialogs SET pinned_message_id = NULL WHERE pinned_message_id = ?"), {id});
    ctx_.db.exec(QStringLiteral("DELETE FROM messenger_game_invites WHERE message_id = ?"), {id});
  });
  return id;
}

qint64 MessengerStore::pinMessage(const QString& messageId, const QString& userId, bool pinned) {
  bool ok = false;
  const qint64 id = messageId.trimmed().toLongLong(&ok);
  // Any member may pin or unpin, not only the author; a deleted message cannot be pinned.
  QSqlQuery q = ctx_.db.exec(QStringLiteral("SELECT dialog_id, deleted_at FROM messenger_messages WHERE id = ?"), {ok ? id : -1});
  if (!q.next()) throw MessengerRefusal{err::kMessageNotFound};
  const qint64 dialogId = q.value(0).toLongLong();
  requireMember(dialogId, userId);
  if (!q.value(1).isNull()) throw MessengerRefusal{err::kAlreadyDeleted};
  if (pinned) {
    // Pinning replaces the dialog's current pin, since a dialog holds one pin.
    ctx_.db.exec(QStringLiteral("UPDATE messenger_dialogs SET pinned_message_id = ? WHERE id = ?"), {id, dialogId});
  } else {
    // Clears the pin only when this message is the current one, so unpinning an older message
    // leaves a newer pin in place.
    ctx_.db.exec(QStringLiteral("UPDATE messenger_dialogs SET pinned_message_id = NULL WHERE id = ? AND pinned_message_id = ?"),
                 {dialogId, id});
  }
  return id;
}

qint64 MessengerStore::createGroup(const QString& ownerId, const QString& title, const QStringList& memberIds) {
  QStringList members = uniqueTrimmed(memberIds);
  // The owner is taken out of the chosen list and added back as owner by insertGroup.
  members.removeAll(ownerId);
  const QString trimmedTitle = title.trimmed();
  if (trimmedTitle.isEmpty() || trimmedTitle.size() > kMaxGroupTitle) throw MessengerRefusal{err::kBadGroupTitle};
  if (members.isEmpty()) throw MessengerRefusal{err::kNoMembersChosen};
  // The owner counts as one of the kMaxGroupMembers.
  if (members.size() + 1 > kMaxGroupMembers) throw MessengerRefusal{err::kMemberLimit};
  // Friendship is checked only after the title and size checks pass.
  requireFriends(ownerId, members);
  return insertGroup(ownerId, trimmedTitle, members);
}

// Does no checks itself; seedIfEmpty calls it directly to skip the friendship rule.
qint64 MessengerStore::insertGroup(const QString& ownerId, const QString& title, const QStringList& members) {
  qint64 id = 0;
  ctx_.db.transaction([&] {
    const qint64 now = nowMs();
    id = ctx_.db.exec(QStringLiteral("INSERT INTO messenger_dialogs (kind, title, created_by, created_at)"
                                     " VALUES ('group', ?, ?, ?)"),
                      {title, ownerId, now})
             .lastInsertId()
             .toLongLong();
    // The owner row gets role 'owner'; the other rows take the column default 'member'.
    ctx_.db.exec(QStringLiteral("INSERT INTO messenger_members (dialog_id, user_id, role, joined_at) VALUES (?, ?, 'owner', ?)"),
                 {id, ownerId, now});
    for (const QString& member : members) {
      ctx_.db.exec(QStringLiteral("INSERT INTO messenger_members (dialog_id, user_id, joined_at) VALUES (?, ?, ?)"),
                   {id, member, now});
    }
  });
  return id;
}

void MessengerStore::updateGroup(qint64 dialogId, const QString& userId, const QString& title, const QString& description) {
  requireManager(dialogId, userId);
  const QString t = title.trimmed();
  const QString d = description.trimmed();
  if (t.isEmpty() || t.size() > kMaxGroupTitle) throw MessengerRefusal{err::kBadGroupTitle};
  // An empty description is allowed.
  if (d.size() > kMaxGroupDescription) throw MessengerRefusal{err::kBadGroupDescription};
  ctx_.db.exec(QStringLiteral("UPDATE messenger_dialogs SET title = ?, description = ? WHERE id = ?"), {t, d, dialogId});
}

void MessengerStore::addMembers(qint64 dialogId, const QString& userId, const QStringList& ids) {
  requireManager(dialogId, userId);
  QStringList added = uniqueTrimmed(ids);
  const QStringList current = memberIds(dialogId);
  // Ids already in the group are dropped silently; the call is refused only when nothing remains.
  added.erase(std::remove_if(added.begin(), added.end(), [&](const QString& id) { return current.contains(id); }),
              added.end());
  if (added.isEmpty()) throw MessengerRefusal{err::kNoMembersChosen};
  // The total after adding must fit within kMaxGroupMembers.
  if (current.size() + added.size() > kMaxGroupMembers) throw MessengerRefusal{err::kMemberLimit};
  requireFriends(userId, added);
  ctx_.db.transaction([&] {
    const qint64 now = nowMs();
    for (const QString& member : added) {
      ctx_.db.exec(QStringLiteral("INSERT INTO messenger_members (dialog_id, user_id, joined_at) VALUES (?, ?, ?)"),
                   {dialogId, member, now});
    }
  });
}

void MessengerStore::removeMembers(qint64 dialogId, const QString& userId, const QStringList& ids) {
  requireManager(dialogId, userId);
  const QStringList removed = uniqueTrimmed(ids);
  if (removed.isEmpty()) throw MessengerRefusal{err::kNoMembersChosen};
  const QStringList current = memberIds(dialogId);
  for (const QString& id : removed) {
    // The owner cannot be removed, not even by themselves. Every id is checked before any delete
    // runs.
    if (role(dialogId, id) == QLatin1String("owner")) throw MessengerRefusal{err::kOwnerCannotLeave};
    if (!current.contains(id)) throw MessengerRefusal{err::kNoPermission};
  }
  // A group must keep at least two members: with 3 members, removing 2 leaves 1 and is refused.
  if (current.size() - removed.size() < 2) throw MessengerRefusal{err::kTooFewMembers};
  ctx_.db.transaction([&] {
    for (const QString& id : removed) {
      ctx_.db.exec(QStringLiteral("DELETE FROM messenger_members WHERE dialog_id = ? AND user_id = ?"), {dialogId, id});
    }
  });
}

void MessengerStore::updateAdmins(qint64 dialogId, const QString& userId, const QStringList& adminIds) {
  requireManager(dialogId, userId);
  // Replaces the whole admin set. Listed members become admins, every other non-owner member
  // becomes a plain member, and an empty list demotes all admins.
  const QStringList admins = uniqueTrimmed(adminIds);
  const QStringList current = memberIds(dialogId);
  for (const QString& id : admins) {
    if (!current.contains(id)) throw MessengerRefusal{err::kNoPermission};
  }
  ctx_.db.transaction([&] {
    for (const QString& id : current) {
      // The owner's role is never changed here.
      if (role(dialogId, id) == QLatin1String("owner")) continue;
      ctx_.db.exec(QStringLiteral("UPDATE messenger_members SET role = ? WHERE dialog_id = ? AND user_id = ?"),
                   {admins.contains(id) ? QStringLiteral("admin") : QStringLiteral("member"), dialogId, id});
    }
  });
}

void MessengerStore::setGroupAvatar(qint64 dialogId, const QString& userId, const QByteArray& jpeg) {
  requireManager(dialogId, userId);
  const QString folder = ctx_.paths.media + QStringLiteral("/messenger");
  if (!QDir().mkpath(folder)) throw MessengerRefusal{err::kServerError};
  // The millisecond time in the name gives each upload a new file and a new URL version in
  // dialogJson.
  const QString path = folder + QStringLiteral("/group-%1-%2.jpg").arg(dialogId).arg(nowMs());
  QSaveFile file(path);
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves no partial file at path.
  if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.commit()) {
    throw MessengerRefusal{err::kServerError};
  }
  // The old path is read before the update and removed only after the row points at the new file;
  // a failed removal is ignored.
  const auto old = groupAvatarFile(dialogId);
  ctx_.db.exec(QStringLiteral("UPDATE messenger_dialogs SET avatar_file = ? WHERE id = ?"), {path, dialogId});
  if (old && *old != path) QFile::remove(*old);
}

std::optional<QString> MessengerStore::groupAvatarFile(qint64 dialogId) {
  // Only group dialogs have avatars; other kinds and groups without one give nullopt.
  const auto path = ctx_.db.scalar(QStringLiteral("SELECT avatar_file FROM messenger_dialogs WHERE id = ? AND kind = 'group'"),
                                   {dialogId});
  if (!path || path->isNull()) return std::nullopt;
  return path->toString();
}

// --- First start -------------------------------------------------------------------------------------

void MessengerStore::seedIfEmpty() {
  // Runs once per database, because the mark is written only at the end of a full seed.
  if (ctx_.db.meta(QStringLiteral("messenger-seeded")) == QLatin1String("1")) return;
  const QString player = QStringLiteral("1001"), creator = QStringLiteral("1002"), moderator = QStringLiteral("1003");
  // Seeds only when all three accounts exist; otherwise it returns without the mark, so a later
  // start tries again.
  if (!ctx_.accounts.byId(player) || !ctx_.accounts.byId(creator) || !ctx_.accounts.byId(moderator)) return;
  const qint64 now = nowMs();
  const qint64 minute = 60 * 1000, hour = 60 * minute, day = 24 * hour;
  struct Line {
    const QString* from;
    qint64 ago;
    const char* text;
  };
  // The mark is set last, after every dialog and message of the history is stored.
  {
    // Messages get increasing ids in list order, with creation times set to now minus each line's
    // ago value.
    const auto history = [&](qint64 dialogId, std::initializer_list<Line> lines) {
      for (const Line& line : lines) {
        const qint64 id = insertMessage(dialogId, *line.from, QString::fromUtf8(line.text), QStringLiteral("text"), QString(),
                                        QString(), now - line.ago);
        Q_UNUSED(id);
      }
    };
    // directDialog returns an existing dialog for the pair if there is one.
    const qint64 withCreator = directDialog(player, creator);
    history(withCreator, {{&creator, 2 * day + 3 * hour, "Hi! Did you try the new sky islands map?"},
                          {&player, 2 * day + 2 * hour, "Not yet, is it out already?"},
                          {&creator, 2 * day + 2 * hour - 4 * minute, "Since this morning. The bridges are finally fixed."},
                          {&player, 3 * hour, "Played it, the last island is hard!"},
                          {&creator, 40 * minute, "Told you. Want to try it together tonight?"},
                          {&creator, 39 * minute, "I will send an invite when I am online."}});
    // The creator's last two lines are unread for the player.
    ctx_.db.exec(QStringLiteral("UPDATE messenger_members SET last_read_id = (SELECT MAX(id) - 2 FROM messenger_messages"
                                " WHERE dialog_id = ?) WHERE dialog_id = ? AND user_id = ?"),
                 {withCreator, withCreator, player});

    const qint64 withModerator = directDialog(player, moderator);
    history(withModerator, {{&moderator, 5 * day, "Welcome to Tessora! Ask me if anything looks broken."},
                            {&player, 5 * day - 20 * minute, "Thanks, all good so far."}});

    // insertGroup bypasses createGroup's friendship and size checks.
    const qint64 group = insertGroup(creator, QStringLiteral("Builders' club"), {player, moderator});
    ctx_.db.exec(QStringLiteral("UPDATE messenger_dialogs SET description = ? WHERE id = ?"),
                 {QStringLiteral("Maps, ideas and play tests"), group});
    // insertGroup writes only the owner and plain members, so the admin role is set afterwards.
    ctx_.db.exec(QStringLiteral("UPDATE messenger_members SET role = 'admin' WHERE dialog_id = ? AND user_id = ?"),
                 {group, moderator});
    history(group, {{&creator, day + 5 * hour, "Welcome to the club! Post your map ideas here."},
                    {&moderator, day + 4 * hour, "Reminder: new versions go through review before release."},
                    {&player, day + 3 * hour, "Could we have a parkour map with checkpoints?"},
                    {&creator, 2 * hour, "Working on it. A first version is in the catalogue tomorrow."}});
    // The group's earliest message is pinned.
    const qint64 pinned = ctx_.db.scalar(QStringLiteral("SELECT MIN(id) FROM messenger_messages WHERE dialog_id = ?"), {group})
                              ->toLongLong();
    ctx_.db.exec(QStringLiteral("UPDATE messenger_dialogs SET pinned_message_id = ? WHERE id = ?"), {pinned, group});
    // Written last, after every dialog and message of the demo history is stored.
    ctx_.db.setMeta(QStringLiteral("messenger-seeded"), QStringLiteral("1"));
  }
}

}  // namespace tessora::sandbox
