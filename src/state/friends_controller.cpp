/*
 * Holds the signed-in user's friends snapshot, error text, loading flag and latest invite, and
 * each change is followed by its own signal. Every coroutine keeps a QPointer to itself, so a
 * reply that arrives after destruction changes nothing. Request actions go through
 * _runFriendAction: a failure becomes the error plus an error notice, and a success becomes a
 * success notice plus a quiet _loadFriends. Overlapping loads are ordered by a generation counter.
 */
#include "state/friends_controller.h"

#include "state/account.h"
#include "state/catalog_controller.h"
#include "state/notice_centre.h"
#include "state/profile_controller.h"
#include "state/social_rules.h"
#include "state/state_services.h"
#include "state/user_session.h"

#include <QPointer>

namespace tessora {

namespace {

// Awaits a task that yields text and drops the text, so a service call returning QString fits
// _runFriendAction's Task<void> parameter; an exception still propagates through it.
QCoro::Task<void> withoutResult(QCoro::Task<QString> task) { co_await std::move(task); }

}  // namespace

FriendsController::FriendsController(UserSession& session, QObject* parent) : QObject(parent), session_(session) {}

Account& FriendsController::account() const { return session_.account(); }

void FriendsController::_setFriendsError(std::optional<QString> error) {
  // Equal values return early, so the signal fires only on a real change; two empty optionals
  // count as equal.
  if (friendsError_ == error) return;
  friendsError_ = std::move(error);
  emit friendsErrorChanged();
}

void FriendsController::_setLoading(bool value) {
  if (isLoadingFriends_ == value) return;
  isLoadingFriends_ = value;
  emit loadingChanged();
}

QCoro::Task<void> FriendsController::_loadFriends(bool showLoader) {
  QPointer<FriendsController> self(this);
  auto services = account().services();
  // Each load takes a fresh number, and a reply whose number is no longer the newest is dropped:
  // if loads 3 and 4 overlap and 3 answers last, only 4's result stands.
  const quint64 generation = ++friendsLoadGeneration_;
  if (showLoader) _setLoading(true);
  std::optional<LauncherFriendsSnapshot> snapshot;
  try {
    // Any failure is swallowed and leaves snapshot empty, which the branch below turns into the
    // load-failed error.
    snapshot = co_await services->users.fetchFriends(session_.user());
  } catch (...) {
  }
  // After a sign-out the controller is gone; a newer load supersedes this one.
  if (!self || friendsLoadGeneration_ != generation) co_return;
  if (snapshot) {
    // Game titles from the catalog are merged into the snapshot before it is stored, and the
    // profile receives the same friends list.
    friendsSnapshot_ = withGameTitles(std::move(*snapshot), gameTitlesOf(session_.catalog().games()));
    session_.profile()._replaceFriends(friendsSnapshot_.friends);
    _setFriendsError(std::nullopt);
    emit friendsChanged();
  } else {
    _setFriendsError(account().strings().friendsLoadFailed());
  }
  // Only the newest load reaches this line, so a superseded load never clears the flag of the load
  // that replaced it; the flag is cleared even when this load did not set it.
  _setLoading(false);
}

QCoro::Task<void> FriendsController::refreshFriends(bool silent) { co_await _loadFriends(!silent); }

QCoro::Task<QList<LauncherFriend>> FriendsController::searchPlayers(QString query) {
  QPointer<FriendsController> self(this);
  auto services = account().services();
  try {
    QList<LauncherFriend> found = co_await services->users.searchPlayers(query, session_.user());
    if (!self) co_return QList<LauncherFriend>();
    co_return withGameTitles(std::move(found), gameTitlesOf(session_.catalog().games()));
  } catch (...) {
  }
  // The error is set only while the controller exists; the caller gets an empty list either way.
  if (self) _setFriendsError(account().strings().friendsLoadFailed());
  co_return QList<LauncherFriend>();
}

QCoro::Task<void> FriendsController::_runFriendAction(QCoro::Task<void> action, QString successText) {
  QPointer<FriendsController> self(this);
  bool failed = false;
  try {
    co_await std::move(action);
  } catch (...) {
    failed = true;
  }
  if (!self) co_return;
  NoticeCentre& notices = account().notices();
  if (failed) {
    const QString text = account().strings().friendActionFailed();
    _setFriendsError(text);
    notices.postError(NoticeDomain::friends, NoticeCode::friendAction, text);
    co_return;
  }
  notices.postSuccess(NoticeDomain::friends, NoticeCode::friendAction, successText);
  _setFriendsError(std::nullopt);
  // The reload is quiet, without the loading flag, and runs only after success, so a failed action
  // leaves the lists as they were.
  co_await _loadFriends(false);
}

QCoro::Task<void> FriendsController::sendFriendRequest(QString userId) {
  auto services = account().services();
  co_await _runFriendAction(withoutResult(services->users.sendFriendRequest(userId, session_.user())),
                            account().strings().friendRequestSent());
}

QCoro::Task<void> FriendsController::acceptFriendRequest(LauncherFriend entry) {
  // An entry without a request id has nothing to accept, so nothing is called.
  if (!entry.requestId) co_return;
  auto services = account().services();
  co_await _runFriendAction(services->users.acceptFriendRequest(*entry.requestId, session_.user()),
                            account().strings().friendRequestAccepted());
}

QCoro::Task<void> FriendsController::declineFriendRequest(LauncherFriend entry) {
  if (!entry.requestId) co_return;
  auto services = account().services();
  co_await _runFriendAction(services->users.declineFriendRequest(*entry.requestId, session_.user()),
                            account().strings().friendRequestDeclined());
}

QCoro::Task<void> FriendsController::cancelFriendRequest(LauncherFriend entry) {
  auto services = account().services();
  co_await _runFriendAction(services->users.cancelFriendRequest(entry.requestId, entry.userId, session_.user()),
                            account().strings().friendRequestCancelled());
}

QCoro::Task<void> FriendsController::removeFriend(QString userId) {
  auto services = account().services();
  co_await _runFriendAction(services->users.removeFriend(userId, session_.user()), account().strings().friendRemoved());
}

QCoro::Task<LauncherFriendInvite> FriendsController::createFriendInvite() {
  QPointer<FriendsController> self(this);
  auto services = account().services();
  // Keeps the caught exception so the friends error can be set outside the handler and the same
  // exception rethrown to the caller.
  std::exception_ptr failure;
  try {
    LauncherFriendInvite invite = co_await services->users.createFriendInvite(session_.user());
    if (self) {
      // The invite is stored and signalled only while the controller exists; the caller receives
      // it either way.
      friendInvite_ = invite;
      _setFriendsError(std::nullopt);
      emit friendInviteChanged();
    }
    co_return invite;
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) _setFriendsError(account().strings().friendActionFailed());
  std::rethrow_exception(failure);
}

QCoro::Task<LauncherFriendInvitePreview> FriendsController::previewFriendInvite(QString token) {
  auto services = account().services();
  co_return co_await services->users.previewFriendInvite(token);
}

QCoro::Task<bool> FriendsController::redeemFriendInvite(QString token) {
  QPointer<FriendsController> self(this);
  auto services = account().services();
  std::optional<QString> status;
  try {
    status = co_await services->users.redeemFriendInvite(token, session_.user());
  } catch (...) {
  }
  if (!self) co_return false;
  // The pending invite is cleared before the outcome is read, so success and failure both forget
  // it.
  account().clearPendingFriendInvite();
  NoticeCentre& notices = account().notices();
  const AppStrings text = account().strings();
  if (!status) {
    notices.postError(NoticeDomain::friends, NoticeCode::friendInviteInvalid, text.inviteInvalid());
    co_return false;
  }
  notices.postSuccess(NoticeDomain::friends, NoticeCode::friendAction,
                      *status == u"already_friends" ? text.navFriends() : text.friendRequestSent());
  co_await _loadFriends(false);
  co_return true;
}

}  // namespace tessora
