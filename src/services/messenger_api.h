#pragma once

// The client of the platform's messenger service: the dialog list and pages of messages, sending,
// editing, deleting and pinning messages, game invitations into a dialog, and group dialogs with
// their members, administrators, descriptions and avatars. Every operation is a JSON POST whose body
// starts with the signed-in user's "userId" and "accessToken" (the avatar a multipart form with the
// same fields). The real-time side is MessengerSocket (services/messenger_socket.h).
//
// Failures reach the caller as MessengerApiException: the service's numbered refusals with their
// fixed English texts, statuses outside 200 to 299, answers that are not JSON objects, transport
// failures (whose texts never carry the request address or the token), and answers that lack the
// record an operation returns. The operations keep no reference to the MessengerApi, and read the
// clock only before their request is sent, so an answer that arrives late touches neither.

#include "services/clock.h"
#include "services/launcher_user.h"
#include "services/messenger_records.h"
#include "utils/service_exception.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace tessora {

class LauncherGame;
class LauncherGameServer;

enum class MessengerApiError {
  unavailable,    // no answer: time-out, socket, TLS, protocol
  httpStatus,     // a status outside 200 to 299
  invalidAnswer,  // not JSON, or not a JSON object
  recordMissing,  // the answer lacks the dialog or message the operation returns
  requestFailed,  // "error_message", or a refusal without a known code
  // The service's numbered refusals, in the order of their codes (0 to 19).
  sessionExpired,
  noAccess,
  emptyText,
  textTooLong,
  dialogNotFound,
  serverError,
  messageNotFound,
  notOwnMessage,
  alreadyDeleted,
  onlyFriends,
  noFriendsSelected,
  noPermission,
  badGroupTitle,
  badGroupDescription,
  badGroupAvatar,
  memberLimit,
  ownerCannotBeRemoved,
  tooFewMembers,
  blockedByPrivacy,
  rateLimited,
};

using MessengerApiException = CodedServiceException<MessengerApiError>;

class MessengerApi {
 public:
  struct Config {
    QUrl baseUri;       // the messenger service
    QUrl webSocketUri;  // its real-time socket

    // The build's addresses (ServiceEndpoints::current()).
    static Config forBuild();
  };

  // Applied separately to opening the request, waiting for the response head and reading the body;
  // also the limit for opening the websocket.
  static constexpr std::chrono::milliseconds kRequestTimeout{12000};
  static constexpr int kMessagesPageSize = 50;
  // The largest group avatar file sent.
  static constexpr qint64 kMaxAvatarBytes = 8 * 1024 * 1024;

  // `network` nullptr: the calling thread's shared network manager.
  explicit MessengerApi(Config config, Clock& clock = Clock::system(), QNetworkAccessManager* network = nullptr);
  ~MessengerApi();

  const Config& config() const;
  const MessengerJsonReader& reader() const;

  using MessageAnswer = std::pair<MessengerMessage, std::optional<MessengerDialog>>;

  // "/messenger": the dialogs, and for a dialog id above 0 its newest messages.
  QCoro::Task<MessengerSnapshot> fetchMessenger(qint64 dialogId, LauncherUser user) const;
  // "/message/list": the page of messages before the given one (no dialogs).
  QCoro::Task<MessengerSnapshot> fetchMessagesPage(QString beforeMessageId, qint64 dialogId, LauncherUser user) const;
  QCoro::Task<std::optional<MessengerDialog>> markDialogRead(qint64 dialogId, LauncherUser user) const;
  QCoro::Task<MessengerDialog> getDialogByUserId(LauncherUser user, QString userId2) const;
  QCoro::Task<MessengerDialog> openOfficialDialog(QString language, LauncherUser user) const;
  QCoro::Task<MessageAnswer> sendMessage(QString clientMessageId, qint64 dialogId, QString text, LauncherUser user) const;
  QCoro::Task<MessageAnswer> editMessage(QString messageId, QString text, LauncherUser user) const;
  QCoro::Task<MessageAnswer> deleteMessage(QString messageId, LauncherUser user) const;
  QCoro::Task<MessageAnswer> pinMessage(QString messageId, bool pinned, LauncherUser user) const;
  QCoro::Task<MessageAnswer> sendGameInvite(QString clientMessageId, qint64 dialogId, LauncherGame game,
                                            LauncherGameServer server, LauncherUser user) const;
  QCoro::Task<MessengerDialog> createGroupDialog(QStringList memberIds, QString title, LauncherUser user) const;
  QCoro::Task<MessengerDialog> updateGroupDialog(QString description, qint64 dialogId, QString title, LauncherUser user) const;
  QCoro::Task<MessengerDialog> addGroupMembers(qint64 dialogId, QStringList memberIds, LauncherUser user) const;
  QCoro::Task<MessengerDialog> removeGroupMembers(qint64 dialogId, QStringList memberIds, LauncherUser user) const;
  QCoro::Task<MessengerDialog> updateGroupAdmins(QStringList adminIds, qint64 dialogId, LauncherUser user) const;
  // Sends the prepared JPEG file as the group's avatar.
  QCoro::Task<MessengerDialog> uploadGroupAvatar(qint64 dialogId, QString filePath, LauncherUser user) const;

  // The fixed English text of a numbered refusal ("Messenger request failed." for unknown codes).
  static QString refusalText(std::optional<qint64> code);

  struct Shared;

 private:
  std::shared_ptr<const Shared> d_;
};

}  // namespace tessora
