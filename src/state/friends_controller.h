#pragma once

// The signed-in user's friends: the friends list with incoming and outgoing requests and presence,
// player search, the five friend request actions, and friend invitations (a new link to share, the
// preview of someone's link and redeeming it). Belongs to one sign-in: an answer that arrives after
// sign-out finds its controller gone and changes nothing.

#include "services/user_records.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tessora {

class Account;
class UserSession;

class FriendsController : public QObject {
  Q_OBJECT

 public:
  FriendsController(UserSession& session, QObject* parent = nullptr);

  const LauncherFriendsSnapshot& friendsSnapshot() const { return friendsSnapshot_; }
  // The friends section's badge.
  int incomingFriendRequests() const { return int(friendsSnapshot_.incoming.size()); }
  // A load with its progress shown is under way.
  bool isLoadingFriends() const { return isLoadingFriends_; }
  // What the friends page shows in its error strip.
  const std::optional<QString>& friendsError() const { return friendsError_; }
  const std::optional<LauncherFriendInvite>& friendInvite() const { return friendInvite_; }
  quint64 friendsLoadGeneration() const { return friendsLoadGeneration_; }

  QCoro::Task<void> refreshFriends(bool silent = false);
  // Players by login or name; queries under 2 characters give none. A failure gives none and
  // becomes the friends error.
  QCoro::Task<QList<LauncherFriend>> searchPlayers(QString query);

  // Friend requests. None of them throws: a failure becomes the friends error and an error notice,
  // and the lists stay as they were; a success reloads the friends.
  QCoro::Task<void> sendFriendRequest(QString userId);
  QCoro::Task<void> acceptFriendRequest(LauncherFriend entry);   // nothing without a request id
  QCoro::Task<void> declineFriendRequest(LauncherFriend entry);  // nothing without a request id
  QCoro::Task<void> cancelFriendRequest(LauncherFriend entry);
  QCoro::Task<void> removeFriend(QString userId);

  // A new link to share; a failure is thrown (after becoming the friends error).
  QCoro::Task<LauncherFriendInvite> createFriendInvite();
  QCoro::Task<LauncherFriendInvitePreview> previewFriendInvite(QString token);
  // Sends the friend request of an invitation link; the pending token is forgotten either way.
  // Returns whether it worked (a failure is an error notice).
  QCoro::Task<bool> redeemFriendInvite(QString token);

  // --- For the account and the profile -----------------------------------------------------------
  // Reads the friends; only the newest load is applied. Does not throw.
  QCoro::Task<void> _loadFriends(bool showLoader);

 signals:
  void friendsChanged();
  void loadingChanged();
  void friendsErrorChanged();
  void friendInviteChanged();

 private:
  Account& account() const;
  QCoro::Task<void> _runFriendAction(QCoro::Task<void> action, QString successText);
  void _setFriendsError(std::optional<QString> error);
  void _setLoading(bool value);

  UserSession& session_;
  LauncherFriendsSnapshot friendsSnapshot_;
  bool isLoadingFriends_ = false;
  std::optional<QString> friendsError_;
  std::optional<LauncherFriendInvite> friendInvite_;
  quint64 friendsLoadGeneration_ = 0;
};

}  // namespace tessora
