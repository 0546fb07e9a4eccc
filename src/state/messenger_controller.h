#pragma once

// The signed-in user's messenger: the dialog list (newest activity first), the open dialog and its
// messages (oldest first), busy and error state, the last incoming-message notification, and one
// websocket connection that is authenticated, listened to and reconnected 5 seconds after every
// loss for as long as the session lives. Every action of the messenger screens is an operation
// here; own messages appear at once as pending and are confirmed or marked failed.
//
// Answers are applied to what they belong to: messages only to the dialog they were asked for
// while it is still open, pages merged by id, so late answers and repeated presses never show a
// message twice or in the wrong dialog. Only the current connection is listened to; a connection
// that was replaced (a reconnect, a change of user) is silenced before it is closed. After every
// re-authentication but the first, the dialog list and the open dialog's newest page are fetched
// again, so messages sent while the connection was down appear.
//
// Operations never throw; failures end in `error` (except marking read, which stays silent).

#include "services/messenger_records.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tessora {

class Account;
class Clock;
class LauncherGame;
class LauncherGameServer;
class LauncherUser;
class MessengerApi;
class MessengerSocket;
class UserSession;
struct StateServices;

struct MessengerNotificationEvent {
  qint64 dialogId = 0;
  QString title;
  QString body;

  bool operator==(const MessengerNotificationEvent&) const = default;
};

class MessengerController : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kReconnectDelay{5000};
  static constexpr int kMaxTextLength = 500;
  static constexpr std::chrono::seconds kInviteLifetime{600};

  MessengerController(UserSession& session, QObject* parent = nullptr);
  ~MessengerController() override;

  // --- State -----------------------------------------------------------------------------------
  const QList<MessengerDialog>& dialogs() const { return dialogs_; }
  const QList<MessengerMessage>& messages() const { return messages_; }
  qint64 activeDialogId() const { return activeDialogId_; }
  std::optional<MessengerDialog> activeDialog() const;
  std::optional<MessengerDialog> dialogWithId(qint64 dialogId) const;
  // A refresh, a dialog opening, a page load or a group operation is under way.
  bool isLoading() const { return loading_ > 0; }
  // An own message or game invitation is on its way.
  bool isSending() const { return sending_ > 0; }
  bool hasMoreMessages() const { return hasMoreMessages_; }
  bool isLoadingOlder() const { return loadingOlder_; }
  const std::optional<QString>& error() const { return error_; }
  // The sum of the dialogs' unread counts.
  qint64 unreadCount() const;
  // Incremented once per notified incoming message.
  quint64 notificationSerial() const { return notificationSerial_; }
  const std::optional<QString>& lastNotificationTitle() const { return lastNotificationTitle_; }
  const std::optional<QString>& lastNotificationBody() const { return lastNotificationBody_; }
  const std::optional<MessengerNotificationEvent>& notificationEvent() const { return notificationEvent_; }
  // The websocket is open and authenticated.
  bool isConnected() const { return authenticated_; }

  // --- Lifecycle -------------------------------------------------------------------------------
  // Loads the dialog list, then opens the real-time connection. A second call does nothing.
  QCoro::Task<void> initialize();

  // --- Reading and navigation ------------------------------------------------------------------
  QCoro::Task<void> refresh(qint64 dialogId = 0, bool silent = false);
  QCoro::Task<void> openDialog(MessengerDialog dialog);
  QCoro::Task<void> openDialogById(qint64 dialogId);
  QCoro::Task<void> openDirectDialog(QString userId);
  QCoro::Task<void> openOfficialDialog(QString language);
  void closeDialog();
  QCoro::Task<void> markDialogRead(qint64 dialogId);
  // One page older than the oldest listed message; refused while a page load runs.
  QCoro::Task<void> loadOlderMessages();

  // --- Own messages ----------------------------------------------------------------------------
  QCoro::Task<void> sendMessage(QString text);
  QCoro::Task<void> editMessage(MessengerMessage message, QString text);
  QCoro::Task<void> deleteMessage(MessengerMessage message);
  QCoro::Task<void> pinMessage(MessengerMessage message, bool pinned);
  QCoro::Task<void> sendGameInvite(LauncherGame game, LauncherGameServer server);

  // --- Groups (friends are given by their user ids) ----------------------------------------------
  QCoro::Task<void> createGroupDialog(QStringList friendIds, QString title);
  QCoro::Task<void> updateActiveGroup(QString description, QString title);
  QCoro::Task<void> addMembersToActiveGroup(QStringList friendIds);
  QCoro::Task<void> removeMemberFromActiveGroup(MessengerMember member);
  QCoro::Task<void> toggleGroupAdmin(MessengerMember member);
  // The picture file, already prepared as a square JPEG.
  QCoro::Task<void> uploadActiveGroupAvatar(QString filePath);

  // --- For the account and tests ----------------------------------------------------------------
  // Handles one websocket text frame as if it had arrived on the connection.
  void _handleFrame(const QString& frame);

 signals:
  void dialogsChanged();
  // The open dialog's messages were replaced.
  void messagesChanged();
  // Another dialog was opened, or the open one closed.
  void activeDialogChanged();
  // isLoading, isSending, hasMoreMessages or isLoadingOlder changed.
  void busyChanged();
  void errorChanged();
  // The sum of unread counts changed.
  void unreadChanged();
  // A message arrived in a dialog that is not open: notificationSerial and the notification data
  // were updated.
  void notificationRaised();
  void connectionChanged();

 private:
  const LauncherUser& user() const;
  Clock& clock() const;
  Clock& socketClock() const;
  QDateTime now() const;

  // Lists (each replaces the whole list and emits its signal).
  void setDialogs(QList<MessengerDialog> dialogs);
  void setMessages(QList<MessengerMessage> messages);
  void upsertDialog(const MessengerDialog& dialog);
  void changeDialog(qint64 dialogId, const std::function<MessengerDialog(const MessengerDialog&)>& change);
  // Puts the message into the open dialog's list when it belongs to it.
  void upsertMessage(const MessengerMessage& message);
  void removeMessage(const QString& id);
  void touchDialog(const MessengerMessage& message);
  void mergeSnapshotMessages(qint64 dialogId, QList<MessengerMessage> received, bool hasMore);
  void setError(std::optional<QString> error);
  void setActiveDialogId(qint64 dialogId);
  void setLoading(bool on);
  void setSending(bool on);
  void emitUnreadIfChanged();
  void applyMessageAnswer(const MessengerMessage& message, const std::optional<MessengerDialog>& dialog);
  QString newClientId(const char* prefix) const;
  // An own message of the open dialog as it is shown until the service has it.
  MessengerMessage pendingMessage(const QString& clientId, qint64 dialogId, QString text) const;
  // Shows `pending` at once, lets `send` deliver it and puts the service's answer in its place; a refused
  // message stays in the list, marked failed.
  using SentMessage = std::pair<MessengerMessage, std::optional<MessengerDialog>>;
  QCoro::Task<void> deliverPending(MessengerMessage pending, std::function<QCoro::Task<SentMessage>()> send);
  bool canManageActiveGroup() const;
  QCoro::Task<void> runGroupOperation(std::function<QCoro::Task<MessengerDialog>()> call);

  // Connection
  void connectSocket();
  void dropSocket();
  void scheduleReconnect();
  void onAuthenticated();

  UserSession& session_;
  std::shared_ptr<StateServices> services_;
  QList<MessengerDialog> dialogs_;
  QList<MessengerMessage> messages_;
  qint64 activeDialogId_ = 0;
  int loading_ = 0;
  int sending_ = 0;
  bool hasMoreMessages_ = false;
  bool loadingOlder_ = false;
  std::optional<QString> error_;
  quint64 notificationSerial_ = 0;
  std::optional<QString> lastNotificationTitle_;
  std::optional<QString> lastNotificationBody_;
  std::optional<MessengerNotificationEvent> notificationEvent_;
  qint64 lastUnread_ = 0;
  quint64 dialogListRequests_ = 0;  // dialog lists asked for
  quint64 dialogListShown_ = 0;     // the newest of them shown

  bool initialized_ = false;
  MessengerSocket* socket_ = nullptr;
  quint64 connectionGeneration_ = 0;
  bool authenticated_ = false;
  bool authenticatedBefore_ = false;
  bool reconnectPending_ = false;
  QString connectedUserId_;
  QString connectedToken_;
};

}  // namespace tessora
