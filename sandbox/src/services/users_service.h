#pragma once

// The users service ("/users"): public profiles, friends with requests and presence, player search,
// invitation links with preview and redeem, the user's own profile and privacy settings, and avatar
// and header uploads, which the user-content host ("/cdn/uploads/...") then serves.
//
// Friends requests refuse with a text under "error"; settings, presence and profile reads with the
// integer codes the launcher maps (0 is an expired session); uploads with their own codes.

#include "http/sandbox_http.h"
#include "sandbox_context.h"
#include "store/social_store.h"

namespace tessora::sandbox {

class UsersService : public Service {
 public:
  explicit UsersService(SandboxContext& context);
  QString prefix() const override { return QStringLiteral("/users"); }
  std::optional<Response> handle(const Request& request) override;

  static constexpr qint64 kAvatarMaxBytes = 10 * 1024 * 1024;
  static constexpr qint64 kHeaderMaxBytes = 15 * 1024 * 1024;

 private:
  Response friends(const Request& request, const Account& user);
  Response search(const Request& request, const Account& user);
  Response createRequest(const Json& body, const Account& user);
  Response answerRequest(const Json& body, const Account& user, bool accept);
  Response cancelRequest(const Json& body, const Account& user);
  Response removeFriend(const Json& body, const Account& user);
  Response createInvite(const Account& user);
  Response previewInvite(const Request& request);
  Response redeemInvite(const Json& body, const Account& user);
  Response presence(const Account& user);
  Response profile(const Request& request, const Account& user);
  Response settingsInfo(const Account& user);
  Response changeSettingsInfo(const Json& body, const Account& user);
  Response privacy(const Account& user);
  Response changePrivacy(const Json& body, const Account& user);
  Response upload(const Request& request, bool avatar);

  // The user's entry as the friends lists and search show it.
  Json entryOf(const Account& account, const QString& viewerId, bool withRelationship);
  Json imageOf(const QString& relativeFile, const QString& painted);
  Json presenceOf(const QString& userId);

  SandboxContext& ctx_;
  SocialStore store_;
};

}  // namespace tessora::sandbox
