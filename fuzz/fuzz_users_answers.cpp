// The users service's answers (friends, requests, invitations, presence, profiles, profile and privacy
// settings, picture uploads), through the client's real transport and JSON step: every operation, any
// status and any body ends as its result or a UsersApiException. Every friend read has an id, a
// picture read has at least one address and an invitation link is absolute.
#include "services/users_api.h"
#include "support/canned_network.h"
#include "support/fuzz_environment.h"
#include "support/service_inputs.h"

using namespace tessora;

namespace {

void check(const std::optional<LauncherUserImage>& image) {
  if (image && !image->originalUrl && !image->thumbnailUrl) fuzz::fail("a picture without an address");
}

void check(const QList<LauncherFriend>& friends) {
  for (const LauncherFriend& entry : friends) {
    if (entry.userId.isEmpty()) fuzz::fail("a friend without an id");
    check(entry.avatar);
    (void)entry.displayName();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ensureApplication();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* network = new fuzz::CannedNetwork();
  static fuzz::InstantClock clock;
  const fuzz::CannedAnswer canned = fuzz::cannedAnswerOf(QByteArrayView(data, static_cast<qsizetype>(size)));
  network->setAnswer(canned.status, canned.body);
  const UsersApi api({.baseUri = QUrl(QStringLiteral("https://users.example/api/")),
                      .imageBaseUri = QUrl(QStringLiteral("https://images.example/"))},
                     clock, network);
  const LauncherUser user = fuzz::player();
  const QString other = QStringLiteral("u-2");
  using Refusal = UsersApiException;
  // Sixteen choices for seventeen operations: the last two share one, told apart by the body's length.
  switch (canned.operation % 16) {
    case 0: {
      const auto snapshot = fuzz::run<Refusal>(api.fetchFriends(user));
      if (snapshot) {
        check(snapshot->friends);
        check(snapshot->incoming);
        check(snapshot->outgoing);
      }
      break;
    }
    case 1:
      if (const auto found = fuzz::run<Refusal>(api.searchPlayers(QStringLiteral("an"), user))) check(*found);
      break;
    case 2: fuzz::run<Refusal>(api.sendFriendRequest(other, user)); break;
    case 3: fuzz::run<Refusal>(api.acceptFriendRequest(5, user)); break;
    case 4: fuzz::run<Refusal>(api.declineFriendRequest(5, user)); break;
    case 5: fuzz::run<Refusal>(api.cancelFriendRequest(5, other, user)); break;
    case 6: fuzz::run<Refusal>(api.removeFriend(other, user)); break;
    case 7: {
      const auto invite = fuzz::run<Refusal>(api.createFriendInvite(user));
      if (invite && (invite->url.isRelative() || !invite->url.isValid())) fuzz::fail("an invitation link without a scheme");
      break;
    }
    case 8: fuzz::run<Refusal>(api.previewFriendInvite(QStringLiteral("invite-token"))); break;
    case 9: fuzz::run<Refusal>(api.redeemFriendInvite(QStringLiteral("invite-token"), user)); break;
    case 10: fuzz::run<Refusal>(api.fetchFriendPresence(user)); break;
    case 11: {
      const auto profile = fuzz::run<Refusal>(api.fetchProfile(other, user));
      if (profile) {
        check(profile->avatar);
        check(profile->header);
        check(profile->friends);
      }
      break;
    }
    case 12: {
      const auto settings = fuzz::run<Refusal>(api.fetchSettingsInfo(user));
      if (settings) {
        check(settings->avatar);
        check(settings->header);
      }
      break;
    }
    case 13: fuzz::run<Refusal>(api.saveSettingsInfo(LauncherProfileSettings{.login = QStringLiteral("anna")}, user)); break;
    case 14: fuzz::run<Refusal>(api.fetchPrivacySettings(user)); break;
    default:
      if (canned.body.size() % 2) {
        fuzz::run<Refusal>(api.savePrivacySettings(LauncherPrivacySettings{}, user));
      } else {
        fuzz::run<Refusal>(api.uploadProfileImageBytes(QByteArrayLiteral("\xff\xd8\xff\xd9"), ProfileImageTarget::avatar, user));
      }
      break;
  }
  return 0;
}
