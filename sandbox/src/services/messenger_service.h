#pragma once

// The messenger service ("/messenger"): every request is a JSON POST that carries userId and
// accessToken in its body (the group avatar a multipart form with the same fields). Answers are
// {"type":"error","error":<code>} for a refusal, else the records asked for. Each change is also
// published to the members' websocket connections (see MessengerHub):
//   message/notify to the other members and message/my to the sender for a new message;
//   message/edited, message/deleted, message/pinned, message/unpinned to every member;
//   dialog/created, dialog/updated to every member; dialog/removed to a removed member.
// Controls for tests ("/__sandbox/messenger"): GET sockets (connections per user id),
// POST drop {"userId": optional} (aborts connections as a network loss would).

#include "http/sandbox_http.h"
#include "sandbox_context.h"
#include "services/messenger_hub.h"
#include "store/messenger_store.h"

namespace tessora::sandbox {

class MessengerService : public Service {
 public:
  MessengerService(SandboxContext& context, MessengerHub& hub) : ctx_(context), hub_(hub), store_(context) {}
  QString prefix() const override { return QStringLiteral("/messenger"); }
  std::optional<Response> handle(const Request& request) override;

  MessengerStore& store() { return store_; }

 private:
  Response route(const QString& path, const Json& body, const Account& user);
  Response uploadAvatar(const Request& request);
  // {"message", "dialog"} for the user, after publishing `type` for the message to the members.
  Response messageAnswer(qint64 messageId, const QString& userId, const char* eventType);
  Response dialogAnswer(qint64 dialogId, const QString& userId, const char* eventType);
  void publishDialog(qint64 dialogId, const QStringList& userIds, const char* eventType);

  SandboxContext& ctx_;
  MessengerHub& hub_;
  MessengerStore store_;
};

class MessengerControlService : public Service {
 public:
  explicit MessengerControlService(MessengerHub& hub) : hub_(hub) {}
  QString prefix() const override { return QStringLiteral("/__sandbox/messenger"); }
  std::optional<Response> handle(const Request& request) override;

 private:
  MessengerHub& hub_;
};

}  // namespace tessora::sandbox
