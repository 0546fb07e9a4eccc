/*
 * Keeps the signed-in user's messenger state: the dialog list ordered newest first, the messages
 * of the one open dialog, the unread total, the loading and sending counters, the last error, and
 * a real-time socket. Data comes in two ways, from calls through services_->messenger (refresh,
 * open, send, edit, group operations) and from socket frames read by _handleFrame, and both end in
 * upsertDialog, upsertMessage, setDialogs and setMessages, which emit the change signals. Every
 * coroutine checks a QPointer after each wait, so a destroyed controller ends it without touching
 * state. initialize refreshes first and then connects; a generation counter silences the callbacks
 * of dropped sockets, an ended socket schedules a reconnect, and a successful auth triggers a
 * silent refresh.
 */
#include "state/messenger_controller.h"

#include "models/catalog_records.h"
#include "services/messenger_api.h"
#include "services/messenger_socket.h"
#include "state/account.h"
#include "state/state_services.h"
#include "state/user_session.h"
#include "utils/detached_task.h"
#include "utils/json_values.h"

#include <QSet>

#include <algorithm>

namespace tessora {

namespace {

namespace tv = tolerant;
using Json = nlohmann::ordered_json;

// Strict order, newest lastMessageAt first; a dialog with no time counts as the epoch and sinks to
// the end. Equal times compare false both ways, so a stable sort keeps their incoming order.
bool dialogOrder(const MessengerDialog& a, const MessengerDialog& b) {
  static const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0);
  return a.lastMessageAt.value_or(epoch) > b.lastMessageAt.value_or(epoch);
}

// Moves the one changed dialog of an ordered list to where a stable sort would put it (a new
// message moves one dialog up; sorting the whole list again costs far more).
void moveToItsPlace(QList<MessengerDialog>& dialogs, qsizetype index) {
  // Precondition: the list is ordered except at index. Example with times [9,7,5,3] and index 2
  // changed to 8: the up search stops at 7, and rotating gives [9,8,7,3].
  const auto begin = dialogs.begin();
  const auto changed = begin + index;
  // Up: before the first dialog it comes before; down: after the last one that comes before it.
  const auto up = std::find_if(begin, changed, [&](const MessengerDialog& d) { return dialogOrder(*changed, d); });
  // Found a newer position, so no downward move is needed.
  if (up != changed) {
    std::rotate(up, changed, changed + 1);
    return;
  }
  // The down search stops at the first dialog that is not newer than the changed one. With
  // [9,7,5,3] and index 1 changed to 1, nothing stops it, down is end, and the rotation gives
  // [9,5,3,1].
  const auto down = std::find_if(changed + 1, dialogs.end(), [&](const MessengerDialog& d) { return !dialogOrder(d, *changed); });
  std::rotate(changed, changed + 1, down);
}

// The trimmed text when it has 1 to 500 characters.
std::optional<QString> sendableText(const QString& text) {
  // The length is checked after trimming, so padding doesn't count; text of only spaces gives
  // nullopt, and callers then return without sending anything.
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty() || trimmed.size() > MessengerController::kMaxTextLength) return std::nullopt;
  return trimmed;
}

// Trimmed, blank ones dropped, the first of each kept.
QStringList cleanIds(const QStringList& ids) {
  // Order of first appearance is kept. Example: [" a", "a", "", "b "] gives ["a", "b"].
  QStringList out;
  for (const QString& id : ids) {
    const QString trimmed = id.trimmed();
    if (!trimmed.isEmpty() && !out.contains(trimmed)) out << trimmed;
  }
  return out;
}

// Matches on the server id, or on the client id when both copies carry one. A pending copy (id
// equal to its client id) therefore matches the server's confirmed copy that echoes the client id.
bool sameMessage(const MessengerMessage& listed, const MessengerMessage& incoming) {
  return listed.id == incoming.id ||
         (incoming.clientMessageId && listed.clientMessageId && *listed.clientMessageId == *incoming.clientMessageId);
}

}  // namespace

MessengerController::MessengerController(UserSession& session, QObject* parent)
    : QObject(parent), session_(session), services_(session.account().services()) {
  // Runs only when a socket exists, and reconnects only when the user id or token differs from the
  // ones the socket authenticated with; with no socket, the next connectSocket reads the current
  // user anyway.
  connect(&session_, &UserSession::userChanged, this, [this] {
    // A new token or user: the connection must authenticate afresh.
    if (socket_ && (user().userId() != connectedUserId_ || user().accessToken() != connectedToken_)) {
      dropSocket();
      connectSocket();
    }
  });
}

// Dropping bumps the generation and detaches the socket, so no socket callback reaches a destroyed
// controller.
MessengerController::~MessengerController() { dropSocket(); }

const LauncherUser& MessengerController::user() const { return session_.user(); }

Clock& MessengerController::clock() const { return *services_->clock; }

Clock& MessengerController::socketClock() const {
  // Socket timing and the reconnect delay use the separate messenger clock when one is supplied,
  // else the general clock.
  return services_->messengerClock ? *services_->messengerClock : *services_->clock;
}

QDateTime MessengerController::now() const {
  // Pending messages and invite expiry take their time from the injected clock, converted to
  // milliseconds.
  return QDateTime::fromMSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::milliseconds>(clock().now().time_since_epoch()).count());
}

std::optional<MessengerDialog> MessengerController::dialogWithId(qint64 dialogId) const {
  // Linear search; returns a copy, so later list changes don't affect it.
  for (const MessengerDialog& dialog : dialogs_) {
    if (dialog.id == dialogId) return dialog;
  }
  return std::nullopt;
}

std::optional<MessengerDialog> MessengerController::activeDialog() const {
  // Ids of zero or below mean no open dialog; closeDialog sets 0.
  if (activeDialogId_ <= 0) return std::nullopt;
  return dialogWithId(activeDialogId_);
}

qint64 MessengerController::unreadCount() const {
  qint64 sum = 0;
  // Recomputed on each call from the per-dialog counts.
  for (const MessengerDialog& dialog : dialogs_) sum += dialog.unreadCount;
  return sum;
}

// --- Lists -----------------------------------------------------------------------------------------

void MessengerController::emitUnreadIfChanged() {
  const qint64 unread = unreadCount();
  // lastUnread_ holds the last emitted total, so a dialog going from 3 to 0 while another goes
  // from 0 to 3 emits nothing.
  if (unread == lastUnread_) return;
  lastUnread_ = unread;
  emit unreadChanged();
}

void MessengerController::setDialogs(QList<MessengerDialog> dialogs) {
  // A change mostly keeps the order (a dialog read, one moved up is checked again): sorted only when needed.
  if (!std::is_sorted(dialogs.cbegin(), dialogs.cend(), dialogOrder)) {
    // Stable, so dialogs with equal times keep their incoming order; dialogsChanged is emitted
    // even when nothing moved.
    std::stable_sort(dialogs.begin(), dialogs.end(), dialogOrder);
  }
  dialogs_ = std::move(dialogs);
  emit dialogsChanged();
  emitUnreadIfChanged();
}

void MessengerController::setMessages(QList<MessengerMessage> messages) {
  // Messages are ordered by sortMessagesByTime before storing, so appended messages land by time,
  // not where they were inserted.
  sortMessagesByTime(messages);
  messages_ = std::move(messages);
  emit messagesChanged();
}

void MessengerController::upsertDialog(const MessengerDialog& dialog) {
  // Works on a copy: the dialog is replaced or appended, then only that entry is moved, so
  // setDialogs finds the list sorted and skips the full sort.
  QList<MessengerDialog> next = dialogs_;
  const auto it = std::find_if(next.begin(), next.end(), [&](const MessengerDialog& d) { return d.id == dialog.id; });
  if (it != next.end()) {
    *it = dialog;
    moveToItsPlace(next, std::distance(next.begin(), it));
  } else {
    next.append(dialog);
    moveToItsPlace(next, next.size() - 1);
  }
  setDialogs(std::move(next));
}

void MessengerController::changeDialog(qint64 dialogId,
                                       const std::function<MessengerDialog(const MessengerDialog&)>& change) {
  QList<MessengerDialog> next = dialogs_;
  const auto it = std::find_if(next.begin(), next.end(), [&](const MessengerDialog& d) { return d.id == dialogId; });
  // An unknown id does nothing, so events for unlisted dialogs never create them here.
  if (it == next.end()) return;
  *it = change(*it);
  moveToItsPlace(next, std::distance(next.begin(), it));
  setDialogs(std::move(next));
}

void MessengerController::upsertMessage(const MessengerMessage& message) {
  // Messages for another dialog, or when none is open, are ignored.
  if (message.dialogId != activeDialogId_ || activeDialogId_ <= 0) return;
  // Looked up without copying the list; the copy is made once, for the change.
  const auto found = std::find_if(messages_.cbegin(), messages_.cend(),
                                  [&](const MessengerMessage& m) { return sameMessage(m, message); });
  QList<MessengerMessage> next = messages_;
  // Replacing keeps the position; a pending copy is replaced this way by its failed copy, matched
  // through the client id.
  if (found != messages_.cend()) {
    next[std::distance(messages_.cbegin(), found)] = message;
  } else {
    next.append(message);
  }
  setMessages(std::move(next));
}

void MessengerController::removeMessage(const QString& id) {
  QList<MessengerMessage> next = messages_;
  // Matched by server id only; messagesChanged fires only when something was removed.
  next.removeIf([&](const MessengerMessage& m) { return m.id == id; });
  if (next.size() != messages_.size()) setMessages(std::move(next));
}

void MessengerController::touchDialog(const MessengerMessage& message) {
  // A deleted message leaves an empty preview; the time becomes the dialog's last-message time,
  // unread stays as it was, and the dialog moves up if that time is newer.
  const QString preview = message.deleted ? QString() : message.previewText();
  const QDateTime at = message.createdAt;
  changeDialog(message.dialogId, [&](const MessengerDialog& d) { return d.copyWith(preview, std::optional(at), std::nullopt); });
}

void MessengerController::mergeSnapshotMessages(qint64 dialogId, QList<MessengerMessage> received, bool hasMore) {
  if (dialogId != activeDialogId_) return;
  // The snapshot's time span decides which local messages outside it survive the merge.
  QDateTime newest, oldest;
  for (const MessengerMessage& m : received) {
    if (!newest.isValid() || m.createdAt > newest) newest = m.createdAt;
    if (!oldest.isValid() || m.createdAt < oldest) oldest = m.createdAt;
  }
  bool keptOlder = false;
  for (const MessengerMessage& listed : messages_) {
    if (listed.dialogId != dialogId) continue;
    const bool inSnapshot = std::any_of(received.cbegin(), received.cend(),
                                        [&](const MessengerMessage& m) { return sameMessage(listed, m) || sameMessage(m, listed); });
    if (inSnapshot) continue;
    // Example with a snapshot from 10 to 20: a local message at 25 is kept (it came by event), one
    // at 5 is kept and marks keptOlder, and one at 15 that the snapshot lacks is dropped.
    const bool older = oldest.isValid() && listed.createdAt < oldest;
    // Kept: own messages still on their way or failed, messages that came by event after the
    // snapshot was taken, and older pages already loaded.
    if (listed.pending || listed.failed || !newest.isValid() || listed.createdAt > newest || older) {
      // An empty snapshot leaves newest invalid: then only pending and failed messages are kept,
      // everything else is dropped.
      if (!newest.isValid() && !listed.pending && !listed.failed) continue;
      received.append(listed);
      keptOlder = keptOlder || older;
    }
  }
  const bool hadMore = hasMoreMessages_;
  // When older pages were kept, the snapshot's flag, which describes only its own page, would be
  // wrong, so the earlier flag stays.
  hasMoreMessages_ = keptOlder ? hadMore : hasMore;
  setMessages(std::move(received));
  if (hadMore != hasMoreMessages_) emit busyChanged();
}

void MessengerController::setError(std::optional<QString> error) {
  // errorChanged fires only on a real change.
  if (error_ == error) return;
  error_ = std::move(error);
  emit errorChanged();
}

void MessengerController::setActiveDialogId(qint64 dialogId) {
  if (activeDialogId_ == dialogId) return;
  activeDialogId_ = dialogId;
  emit activeDialogChanged();
}

void MessengerController::setLoading(bool on) {
  // A counter, not a flag: nested operations each add one, so openDirectDialog plus its inner
  // refresh go 1, 2, 1, 0; clamped at zero, and busyChanged fires on every call.
  loading_ = std::max(0, loading_ + (on ? 1 : -1));
  emit busyChanged();
}

void MessengerController::setSending(bool on) {
  sending_ = std::max(0, sending_ + (on ? 1 : -1));
  emit busyChanged();
}

void MessengerController::applyMessageAnswer(const MessengerMessage& message, const std::optional<MessengerDialog>& dialog) {
  upsertMessage(message);
  if (dialog) upsertDialog(*dialog);
}

QString MessengerController::newClientId(const char* prefix) const {
  // Prefix, microseconds and the current message count, e.g. "launcher-123456-4"; two ids in one
  // microsecond differ only if the message count changed between them.
  return QString::fromLatin1(prefix) + QString::number(microsecondsSinceEpoch(clock().now())) + QLatin1Char('-') +
         QString::number(messages_.size());
}

// --- Lifecycle and reading ----------------------------------------------------------------------------

QCoro::Task<void> MessengerController::initialize() {
  // The flag is set before the first wait, so a second call during the first refresh returns at
  // once.
  if (initialized_) co_return;
  initialized_ = true;
  QPointer<MessengerController> self(this);
  co_await refresh();
  if (!self) co_return;
  // The socket connects only after the first refresh ended, failed or not, and only while the
  // controller still exists.
  connectSocket();
}

QCoro::Task<void> MessengerController::refresh(qint64 dialogId, bool silent) {
  QPointer<MessengerController> self(this);
  auto services = services_;
  // Silent refreshes (socket catch-ups) leave the loading counter and the current error alone.
  if (!silent) {
    setLoading(true);
    setError(std::nullopt);
  }
  // Example: refresh A takes ticket 1, refresh B ticket 2; B answers first and shows its list,
  // then A's answer fails 1 > 2 and its list is dropped.
  const quint64 ticket = ++dialogListRequests_;
  try {
    MessengerSnapshot snapshot = co_await services->messenger.fetchMessenger(dialogId, user());
    if (!self) co_return;
    // A list older than one already shown is not shown.
    if (ticket > dialogListShown_) {
      dialogListShown_ = ticket;
      setDialogs(std::move(snapshot.dialogs));
    }
    // Messages only for the dialog still open; an answer for one the user left is dropped.
    if (dialogId > 0 && dialogId == activeDialogId_) {
      mergeSnapshotMessages(dialogId, std::move(snapshot.messages), snapshot.hasMore);
      // Started without waiting, so refresh ends without waiting for the read mark.
      startDetached(markDialogRead(dialogId), QStringLiteral("marking a dialog read"));
    }
  } catch (const std::exception& e) {
    if (!self) co_return;
    // After a failure the list stays as it was; the loading count still drops below.
    setError(sessionErrorText(std::current_exception()));
  }
  if (!silent) setLoading(false);
}

QCoro::Task<void> MessengerController::openDialog(MessengerDialog dialog) {
  if (dialog.id <= 0) co_return;
  // The dialog is selected and emptied first, so the view shows no old messages while its own
  // load.
  setActiveDialogId(dialog.id);
  hasMoreMessages_ = false;
  setMessages({});
  // Shown read at once; refresh then fetches the messages and marks the dialog read on the server.
  upsertDialog(dialog.copyWith(std::nullopt, std::nullopt, 0));
  co_await refresh(dialog.id);
}

QCoro::Task<void> MessengerController::openDialogById(qint64 dialogId) {
  if (dialogId <= 0) co_return;
  if (auto listed = dialogWithId(dialogId)) {
    co_await openDialog(*listed);
    co_return;
  }
  // Not listed yet: the dialog is selected now and shown once the service returns it.
  setActiveDialogId(dialogId);
  hasMoreMessages_ = false;
  setMessages({});
  co_await refresh(dialogId);
}

QCoro::Task<void> MessengerController::openDirectDialog(QString userId) {
  // A blank id does nothing, before any loading or error change.
  const QString id = userId.trimmed();
  if (id.isEmpty()) co_return;
  QPointer<MessengerController> self(this);
  auto services = services_;
  setLoading(true);
  setError(std::nullopt);
  try {
    MessengerDialog dialog = co_await services->messenger.getDialogByUserId(user(), id);
    if (!self) co_return;
    // Listed before opening; openDialog then replaces it once more with unread zero.
    upsertDialog(dialog);
    co_await openDialog(dialog);
    if (!self) co_return;
  } catch (const std::exception&) {
    if (!self) co_return;
    setError(sessionErrorText(std::current_exception()));
  }
  setLoading(false);
}

QCoro::Task<void> MessengerController::openOfficialDialog(QString language) {
  QPointer<MessengerController> self(this);
  auto services = services_;
  setLoading(true);
  setError(std::nullopt);
  try {
    // Same flow as a direct dialog, with the dialog chosen by language.
    MessengerDialog dialog = co_await services->messenger.openOfficialDialog(language, user());
    if (!self) co_return;
    upsertDialog(dialog);
    co_await openDialog(dialog);
    if (!self) co_return;
  } catch (const std::exception&) {
    if (!self) co_return;
    setError(sessionErrorText(std::current_exception()));
  }
  setLoading(false);
}

void MessengerController::closeDialog() {
  setActiveDialogId(0);
  // busyChanged fires only when the more-messages flag actually went from true to false.
  const bool hadMore = hasMoreMessages_;
  hasMoreMessages_ = false;
  setMessages({});
  if (hadMore) emit busyChanged();
}

QCoro::Task<void> MessengerController::markDialogRead(qint64 dialogId) {
  if (dialogId <= 0) co_return;
  QPointer<MessengerController> self(this);
  auto services = services_;
  // Cleared locally before the request, so the badge goes at once.
  changeDialog(dialogId, [](const MessengerDialog& d) { return d.copyWith(std::nullopt, std::nullopt, 0); });
  try {
    const auto dialog = co_await services->messenger.markDialogRead(dialogId, user());
    if (!self) co_return;
    // The server's dialog is stored with unread forced to zero, so the cleared badge stays
    // whatever count it carries; when the call fails the local zero stays too.
    if (dialog) upsertDialog(dialog->copyWith(std::nullopt, std::nullopt, 0));
  } catch (const std::exception&) {
    // Marking read is best effort.
  }
}

QCoro::Task<void> MessengerController::loadOlderMessages() {
  // One page at a time, only while the server reported more, and only with a message to page back
  // from.
  if (loadingOlder_ || !hasMoreMessages_ || messages_.isEmpty() || activeDialogId_ <= 0) co_return;
  QPointer<MessengerController> self(this);
  auto services = services_;
  const qint64 dialogId = activeDialogId_;
  // The dialog and the anchor are captured, so a page that arrives after the user switched dialogs
  // is dropped.
  const QString oldestId = messages_.first().id;
  loadingOlder_ = true;
  setLoading(true);
  try {
    MessengerSnapshot page = co_await services->messenger.fetchMessagesPage(oldestId, dialogId, user());
    if (!self) co_return;
    if (dialogId == activeDialogId_) {
      QList<MessengerMessage> next = messages_;
      for (const MessengerMessage& older : page.messages) {
        // Duplicates by id and messages of other dialogs are skipped; setMessages then sorts the
        // added ones into place.
        const bool listed = std::any_of(next.cbegin(), next.cend(), [&](const MessengerMessage& m) { return m.id == older.id; });
        if (!listed && older.dialogId == dialogId) next.append(older);
      }
      hasMoreMessages_ = page.hasMore;
      setMessages(std::move(next));
    }
  } catch (const std::exception&) {
    if (!self) co_return;
    setError(sessionErrorText(std::current_exception()));
  }
  loadingOlder_ = false;
  setLoading(false);
}

// --- Own messages ----------------------------------------------------------------------------------

MessengerMessage MessengerController::pendingMessage(const QString& clientId, qint64 dialogId, QString text) const {
  MessengerMessage pending;
  // Id and client id are equal, so removeMessage can drop the pending copy by id and sameMessage
  // can match the server's copy through the client id.
  pending.id = clientId;
  pending.clientMessageId = clientId;
  pending.dialogId = dialogId;
  pending.fromUserId = user().userId();
  pending.text = std::move(text);
  pending.createdAt = now();
  pending.fromLogin = user().login();
  pending.pending = true;
  return pending;
}

QCoro::Task<void> MessengerController::deliverPending(MessengerMessage pending,
                                                      std::function<QCoro::Task<SentMessage>()> send) {
  QPointer<MessengerController> self(this);
  // The pending copy is shown and its dialog moved up before the request, so the message appears
  // at once.
  setSending(true);
  upsertMessage(pending);
  touchDialog(pending);
  try {
    const auto [message, dialog] = co_await send();
    if (!self) co_return;
    // The pending copy is removed before the answer is applied, so a confirmed copy with a new id
    // and no client id doesn't appear beside it.
    removeMessage(pending.id);
    applyMessageAnswer(message, dialog);
  } catch (const std::exception&) {
    if (!self) co_return;
    // Matched by id, the pending copy is replaced in place by its failed copy and stays listed.
    upsertMessage(pending.asFailed());
    setError(sessionErrorText(std::current_exception()));
  }
  setSending(false);
}

QCoro::Task<void> MessengerController::sendMessage(QString text) {
  const auto checked = sendableText(text);
  // Nothing is sent without valid text and an open dialog.
  if (!checked || activeDialogId_ <= 0) co_return;
  auto services = services_;
  const qint64 dialogId = activeDialogId_;
  const QString clientId = newClientId("launcher-");
  // Named, not a temporary inside the co_await: g++ 12 destroys such a lambda twice.
  const auto send = [services, clientId, dialogId, text = *checked, user = user()] {
    return services->messenger.sendMessage(clientId, dialogId, text, user);
  };
  co_await deliverPending(pendingMessage(clientId, dialogId, *checked), send);
}

QCoro::Task<void> MessengerController::sendGameInvite(LauncherGame game, LauncherGameServer server) {
  // An invite needs an open dialog and a server id that is not blank.
  if (activeDialogId_ <= 0 || server.id().trimmed().isEmpty()) co_return;
  auto services = services_;
  const qint64 dialogId = activeDialogId_;
  const QString clientId = newClientId("invite-");

  MessengerGameInvite invite;
  invite.inviteId = clientId;
  invite.gameTitle = game.title();
  // Falls back to the thumbnail when no full icon is given.
  invite.gameIconUrl = game.iconUrl() ? game.iconUrl() : game.iconThumbnailUrl();
  invite.inviterLogin = user().login();
  // The local copy expires kInviteLifetime after now.
  invite.expiresAt = now().addSecs(kInviteLifetime.count());

  // This text is only the local preview; the service is given the game and server.
  MessengerMessage pending = pendingMessage(clientId, dialogId, user().login() + QStringLiteral(" приглашает вас в игру"));
  pending.kind = MessengerMessageKind::gameInvite;
  pending.gameInvite = invite;
  const auto send = [services, clientId, dialogId, game, server, user = user()] {
    return services->messenger.sendGameInvite(clientId, dialogId, game, server, user);
  };
  co_await deliverPending(std::move(pending), send);
}

QCoro::Task<void> MessengerController::editMessage(MessengerMessage message, QString text) {
  const auto checked = sendableText(text);
  // Only confirmed text messages can be edited; nothing changes locally until the server answers.
  if (!checked || message.pending || message.kind != MessengerMessageKind::text) co_return;
  QPointer<MessengerController> self(this);
  auto services = services_;
  try {
    const auto [edited, dialog] = co_await services->messenger.editMessage(message.id, *checked, user());
    if (!self) co_return;
    applyMessageAnswer(edited, dialog);
  } catch (const std::exception&) {
    if (!self) co_return;
    setError(sessionErrorText(std::current_exception()));
  }
}

QCoro::Task<void> MessengerController::deleteMessage(MessengerMessage message) {
  // Pending messages have no server id yet, so they can't be deleted.
  if (message.pending) co_return;
  QPointer<MessengerController> self(this);
  auto services = services_;
  try {
    const auto [deleted, dialog] = co_await services->messenger.deleteMessage(message.id, user());
    if (!self) co_return;
    applyMessageAnswer(deleted, dialog);
  } catch (const std::exception&) {
    if (!self) co_return;
    setError(sessionErrorText(std::current_exception()));
  }
}

QCoro::Task<void> MessengerController::pinMessage(MessengerMessage message, bool pinned) {
  // Pending and deleted messages can't be pinned.
  if (message.pending || message.deleted) co_return;
  QPointer<MessengerController> self(this);
  auto services = services_;
  try {
    const auto [changed, dialog] = co_await services->messenger.pinMessage(message.id, pinned, user());
    if (!self) co_return;
    applyMessageAnswer(changed, dialog);
  } catch (const std::exception&) {
    if (!self) co_return;
    setError(sessionErrorText(std::current_exception()));
  }
}

// --- Groups ------------------------------------------------------------------------------------------

bool MessengerController::canManageActiveGroup() const {
  const auto dialog = activeDialog();
  // False when no dialog is open, or when the open one is not listed.
  return dialog && dialog->isGroup && dialog->canManage;
}

// One group operation: loading on and the error cleared, the returned dialog upserted, a failure kept
// as the error. `call` is made at once, before the first wait.
QCoro::Task<void> MessengerController::runGroupOperation(std::function<QCoro::Task<MessengerDialog>()> call) {
  QPointer<MessengerController> self(this);
  setLoading(true);
  setError(std::nullopt);
  try {
    // Whatever the call throws is kept as the error, and the loading count still drops.
    MessengerDialog dialog = co_await call();
    if (!self) co_return;
    upsertDialog(dialog);
  } catch (const std::exception&) {
    if (!self) co_return;
    setError(sessionErrorText(std::current_exception()));
  }
  setLoading(false);
}

QCoro::Task<void> MessengerController::createGroupDialog(QStringList friendIds, QString title) {
  const QStringList ids = cleanIds(friendIds);
  if (ids.isEmpty()) co_return;
  QString name = title.trimmed();
  // A blank title falls back to the default group name.
  if (name.isEmpty()) name = QStringLiteral("Групповой чат");
  QPointer<MessengerController> self(this);
  auto services = services_;
  setLoading(true);
  setError(std::nullopt);
  try {
    MessengerDialog dialog = co_await services->messenger.createGroupDialog(ids, name, user());
    if (!self) co_return;
    upsertDialog(dialog);
    co_await openDialog(dialog);
    if (!self) co_return;
  } catch (const std::exception&) {
    if (!self) co_return;
    setError(sessionErrorText(std::current_exception()));
  }
  setLoading(false);
}

QCoro::Task<void> MessengerController::updateActiveGroup(QString description, QString title) {
  if (!canManageActiveGroup()) co_return;
  const QString name = title.trimmed();
  const QString about = description.trimmed();
  // Limits apply to the trimmed text; invalid input does nothing and sets no error.
  if (name.isEmpty() || name.size() > 120 || about.size() > 500) co_return;
  // activeDialogId_ is read when the call is made, before the first wait, so it names the group
  // checked above.
  co_await runGroupOperation([&] {
    return services_->messenger.updateGroupDialog(about, activeDialogId_, name, user());
  });
}

QCoro::Task<void> MessengerController::addMembersToActiveGroup(QStringList friendIds) {
  if (!canManageActiveGroup()) co_return;
  const QStringList ids = cleanIds(friendIds);
  if (ids.isEmpty()) co_return;
  co_await runGroupOperation([&] {
    return services_->messenger.addGroupMembers(activeDialogId_, ids, user());
  });
}

QCoro::Task<void> MessengerController::removeMemberFromActiveGroup(MessengerMember member) {
  if (!canManageActiveGroup()) co_return;
  const MessengerDialog group = *activeDialog();
  // Owners and the user themself can't be removed, nor anyone from a group of two or fewer listed
  // members; a group of three allows it.
  if (member.isOwner || member.userId == user().userId() || group.members.size() <= 2) co_return;
  const QStringList ids{member.userId};
  co_await runGroupOperation([&] {
    return services_->messenger.removeGroupMembers(activeDialogId_, ids, user());
  });
}

QCoro::Task<void> MessengerController::toggleGroupAdmin(MessengerMember member) {
  if (!canManageActiveGroup()) co_return;
  const MessengerDialog group = *activeDialog();
  if (member.isOwner || member.userId == user().userId()) co_return;
  // Every administrator the dialog names, listed as a member or not (the member list may be
  // partial), without the owners, who stay administrators anyway.
  QSet<QString> owners;
  // The creator counts as an owner even when the member list doesn't name them.
  for (const MessengerMember& m : group.members) {
    if (m.isOwner) owners.insert(m.userId);
  }
  if (group.createdBy) owners.insert(*group.createdBy);
  QStringList admins;
  const auto addAdmin = [&](const QString& id) {
    if (!owners.contains(id) && !admins.contains(id)) admins << id;
  };
  for (const QString& id : group.adminIds) addAdmin(id);
  for (const MessengerMember& m : group.members) {
    if (m.isAdmin) addAdmin(m.userId);
  }
  // Toggle: with admins [u1, u2], toggling u2 sends [u1]; toggling u3 sends [u1, u2, u3]. The full
  // list is always sent.
  if (admins.contains(member.userId)) {
    admins.removeAll(member.userId);
  } else {
    admins << member.userId;
  }
  co_await runGroupOperation([&] {
    return services_->messenger.updateGroupAdmins(admins, activeDialogId_, user());
  });
}

QCoro::Task<void> MessengerController::uploadActiveGroupAvatar(QString filePath) {
  // Only a managing user can upload, and the returned dialog is upserted.
  if (!canManageActiveGroup()) co_return;
  co_await runGroupOperation([&] {
    return services_->messenger.uploadGroupAvatar(activeDialogId_, filePath, user());
  });
}

// --- Real-time connection -------------------------------------------------------------------------

void MessengerController::connectSocket() {
  // One socket at a time; with no URI configured there is no connection and so no reconnect.
  if (socket_) return;
  const QUrl address = services_->messenger.config().webSocketUri;
  if (address.isEmpty()) return;  // no real-time connection configured
  // Each handler captures this generation; once dropSocket bumps it, signals from the old socket
  // are ignored.
  const quint64 generation = ++connectionGeneration_;
  connectedUserId_ = user().userId();
  connectedToken_ = user().accessToken();
  socket_ = new MessengerSocket(socketClock(), this);
  connect(socket_, &MessengerSocket::opened, this, [this, generation] {
    if (generation != connectionGeneration_ || !socket_) return;
    // Authenticates with the credentials remembered at connect time, which userChanged compares
    // against.
    const Json frame{{"type", "auth"},
                     {"userId", connectedUserId_.toStdString()},
                     {"accessToken", connectedToken_.toStdString()},
                     {"firstAuth", true}};
    socket_->sendText(QString::fromStdString(frame.dump()));
  });
  connect(socket_, &MessengerSocket::frameReceived, this, [this, generation](const QString& frame) {
    if (generation == connectionGeneration_) _handleFrame(frame);
  });
  // An ended socket is dropped and a new one is scheduled, not opened at once.
  connect(socket_, &MessengerSocket::ended, this, [this, generation] {
    if (generation != connectionGeneration_) return;
    dropSocket();
    scheduleReconnect();
  });
  socket_->open(address, MessengerApi::kRequestTimeout);
}

void MessengerController::dropSocket() {
  // The generation is bumped first, so queued callbacks of the old socket do nothing.
  ++connectionGeneration_;
  if (socket_) {
    MessengerSocket* old = socket_;
    socket_ = nullptr;
    old->disconnect(this);
    old->close();
    // Deleted later, not at once, because dropSocket can run inside the socket's own ended signal.
    old->deleteLater();
  }
  if (authenticated_) {
    authenticated_ = false;
    emit connectionChanged();
  }
}

void MessengerController::scheduleReconnect() {
  // At most one reconnect waits at a time; connectSocket does nothing if a socket already exists
  // by then.
  if (reconnectPending_) return;
  reconnectPending_ = true;
  socketClock().callAfter(kReconnectDelay, this, [this] {
    reconnectPending_ = false;
    connectSocket();
  });
}

void MessengerController::onAuthenticated() {
  // The first auth loads the list only when it is still empty, since initialize's refresh normally
  // filled it.
  const bool first = !authenticatedBefore_;
  authenticatedBefore_ = true;
  authenticated_ = true;
  emit connectionChanged();
  if (first) {
    if (dialogs_.isEmpty()) startDetached(refresh(0, true), QStringLiteral("refreshing the messenger"));
    return;
  }
  // Back after a loss: what was sent meanwhile arrived by no event.
  startDetached(refresh(activeDialogId_, true), QStringLiteral("catching up the messenger"));
}

void MessengerController::_handleFrame(const QString& frame) {
  const auto read = messengerEventOf(frame);
  // Frames that can't be read as events are ignored.
  if (!read) return;
  const Json& event = *read;
  const QString type = tv::textForm(tv::field(event, "type")).value_or(QString());
  const MessengerJsonReader& reader = services_->messenger.reader();

  if (type == u"auth") {
    if (tv::textForm(tv::field(event, "auth")).value_or(QString()) == u"success") onAuthenticated();
    return;
  }
  if (type == u"message/notify" || type == u"message/my") {
    // A message event without a readable message is ignored entirely.
    const auto message = reader.messageFromSocketPayload(event, now());
    if (!message) return;
    const auto dialog = reader.dialogFromSocketPayload(event);
    if (dialog) upsertDialog(*dialog);
    // The open dialog gets the message and is marked read; other dialogs get a notification only
    // for messages from others.
    if (message->dialogId == activeDialogId_) {
      upsertMessage(*message);
      startDetached(markDialogRead(message->dialogId), QStringLiteral("marking a dialog read"));
    } else if (type == u"message/notify") {
      // The event's dialog already counts this message; an unlisted one gains nothing.
      if (!dialog) {
        // Without a dialog in the event, the listed dialog's unread count is raised by one by
        // hand.
        changeDialog(message->dialogId,
                     [](const MessengerDialog& d) { return d.copyWith(std::nullopt, std::nullopt, d.unreadCount + 1); });
      }
      // The title falls back to the sender's login, then to the fixed name.
      const QString title = dialog ? dialog->title : message->fromLogin.value_or(QStringLiteral("Tessora"));
      lastNotificationTitle_ = title;
      lastNotificationBody_ = message->text;
      // The serial grows on each notification, so two equal ones in a row still differ.
      ++notificationSerial_;
      notificationEvent_ = MessengerNotificationEvent{message->dialogId, title, message->previewText()};
      emit notificationRaised();
    }
    // Every message event, own or not, updates the dialog's preview and time.
    touchDialog(*message);
    return;
  }
  if (type == u"message/edited" || type == u"message/deleted" || type == u"message/pinned" ||
      type == u"message/unpinned") {
    // Each part is applied only when the event carries it.
    if (const auto message = reader.messageFromSocketPayload(event, now())) upsertMessage(*message);
    if (const auto dialog = reader.dialogFromSocketPayload(event)) upsertDialog(*dialog);
    return;
  }
  if (type == u"dialog/created" || type == u"dialog/updated") {
    if (const auto dialog = reader.dialogFromSocketPayload(event)) upsertDialog(*dialog);
    return;
  }
  if (type == u"dialog/removed") {
    // The id comes as text; when it doesn't parse, the event is ignored.
    const auto text = tv::textForm(tv::field(event, "dialogId"));
    const auto dialogId = text ? tv::parseDecimalInteger(*text) : std::nullopt;
    if (!dialogId) return;
    QList<MessengerDialog> next = dialogs_;
    next.removeIf([&](const MessengerDialog& d) { return d.id == *dialogId; });
    setDialogs(std::move(next));
    // Removing the open dialog closes it and clears its messages.
    if (*dialogId == activeDialogId_) closeDialog();
  }
}

}  // namespace tessora
