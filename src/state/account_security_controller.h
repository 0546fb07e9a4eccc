#pragma once

// The signed-in user's account security: the password change and the e-mail binding.

#include "services/auth_api.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tessora {

class Account;
class UserSession;

class AccountSecurityController : public QObject {
  Q_OBJECT

 public:
  AccountSecurityController(UserSession& session, QObject* parent = nullptr);

  const std::optional<LauncherEmailBinding>& emailBinding() const { return emailBinding_; }
  // A password change or an e-mail binding is being sent.
  bool isBusy() const { return isBusy_; }

  QCoro::Task<void> changePassword(QString newPassword, QString oldPassword);
  QCoro::Task<void> sendEmailBinding(QString email);
  QCoro::Task<void> refreshEmailBinding();

  // --- For the account ---------------------------------------------------------------------------
  // Reads the binding; a failure keeps the earlier one. A confirmed address becomes the user's.
  QCoro::Task<void> _loadEmailBinding();

 signals:
  void emailBindingChanged();
  void busyChanged();

 private:
  Account& account() const;
  void _setBusy(bool value);
  void _postServiceFailure(std::exception_ptr failure);

  UserSession& session_;
  std::optional<LauncherEmailBinding> emailBinding_;
  bool isBusy_ = false;
};

}  // namespace tessora
