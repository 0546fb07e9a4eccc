/*
 * Runs the signed-in user's password change and e-mail binding against the auth service, keeps a
 * busy flag, and posts every outcome to the notice centre under the account-security domain. Each
 * operation sets busy, withdraws the earlier account-security notices and then awaits the service.
 * After every await it checks a QPointer to itself, so an answer that arrives after sign-out, when
 * this controller is destroyed with the session, changes nothing. Failures are caught as an
 * exception_ptr and posted only once the controller is known to still exist, and busy is cleared
 * last.
 */
#include "state/account_security_controller.h"

#include "state/account.h"
#include "state/notice_centre.h"
#include "state/state_services.h"
#include "state/user_session.h"

#include <QPointer>

namespace tessora {

AccountSecurityController::AccountSecurityController(UserSession& session, QObject* parent)
    : QObject(parent), session_(session) {}

Account& AccountSecurityController::account() const { return session_.account(); }

void AccountSecurityController::_setBusy(bool value) {
  isBusy_ = value;
  emit busyChanged();
}

// Rethrows the failure to sort it. An unavailable auth service gets the shared technical-problems
// text, any other auth failure shows the service's own message, and anything else goes through
// sessionErrorText.
void AccountSecurityController::_postServiceFailure(std::exception_ptr failure) {
  NoticeCentre& notices = account().notices();
  try {
    std::rethrow_exception(failure);
  } catch (const AuthException& e) {
    if (e.kind() == AuthFailureKind::serviceUnavailable) {
      notices.postError(NoticeDomain::accountSecurity, NoticeCode::technicalProblems, account()._technicalProblemsText());
    } else {
      notices.postError(NoticeDomain::accountSecurity, NoticeCode::message, e.message());
    }
  } catch (...) {
    notices.postError(NoticeDomain::accountSecurity, NoticeCode::message, sessionErrorText(failure));
  }
}

QCoro::Task<void> AccountSecurityController::changePassword(QString newPassword, QString oldPassword) {
  QPointer<AccountSecurityController> self(this);
  auto services = account().services();
  _setBusy(true);
  // Drops the previous success or error so it is not shown next to the new attempt.
  account().notices().withdraw(NoticeDomain::accountSecurity);
  const LauncherUser user = session_.user();
  std::exception_ptr failure;
  try {
    co_await services->auth.changePassword(newPassword, oldPassword, user);
    if (!self) co_return;
    // Only the account the password was changed for has its saved password replaced: after a
    // sign-out this controller is gone and nothing is saved.
    const std::optional<SavedCredentials>& saved = account().savedCredentials();
    // The saved login, trimmed, is preferred; when nothing is saved or the login is blank, the
    // session user's login is used.
    QString login = saved ? saved->login.trimmed() : QString();
    if (login.isEmpty()) login = session_.user().login();
    co_await account()._saveCredentials(login, newPassword, session_.user());
    if (!self) co_return;
    account().notices().postSuccess(NoticeDomain::accountSecurity, NoticeCode::passwordChanged,
                                    account().strings().passwordChanged());
  } catch (...) {
    failure = std::current_exception();
  }
  // This one check covers both the success path and the catch path, so a destroyed controller
  // posts no failure and leaves busy alone.
  if (!self) co_return;
  if (failure) _postServiceFailure(failure);
  _setBusy(false);
}

QCoro::Task<void> AccountSecurityController::sendEmailBinding(QString email) {
  QPointer<AccountSecurityController> self(this);
  auto services = account().services();
  _setBusy(true);
  account().notices().withdraw(NoticeDomain::accountSecurity);
  std::exception_ptr failure;
  try {
    const LauncherEmailBindSendResult result = co_await services->auth.sendEmailBinding(email, session_.user());
    if (!self) co_return;
    co_await _loadEmailBinding();
    if (!self) co_return;
    // The service's answer tells whether the old and the new address must both confirm, and that
    // picks the change text over the first-binding text.
    account().notices().postSuccess(NoticeDomain::accountSecurity, NoticeCode::emailConfirmationSent,
                                    result.requiresOldAndNewConfirmation
                                        ? account().strings().emailConfirmationSentForChange()
                                        : account().strings().emailConfirmationSent());
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) _postServiceFailure(failure);
  _setBusy(false);
}

QCoro::Task<void> AccountSecurityController::_loadEmailBinding() {
  QPointer<AccountSecurityController> self(this);
  auto services = account().services();
  std::optional<LauncherEmailBinding> binding;
  try {
    binding = co_await services->auth.fetchEmailBinding(session_.user());
  } catch (...) {
    co_return;  // the earlier binding stays
  }
  // The answer belongs to the session it was asked for; after a sign-out it is dropped.
  if (!self) co_return;
  emailBinding_ = binding;
  // A non-empty bound address is copied into the session's user. An empty one leaves the user as
  // it was, although the binding itself is still stored and announced.
  if (!binding->email.isEmpty()) session_._setUser(session_.user().copyWith(std::nullopt, binding->email));
  emit emailBindingChanged();
}

QCoro::Task<void> AccountSecurityController::refreshEmailBinding() {
  co_await _loadEmailBinding();
}

}  // namespace tessora
