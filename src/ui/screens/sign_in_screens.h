#pragma once

// The sign-in and registration forms. Both read the account, refresh when what they show changes and start its
// operations; neither holds any rule of its own beyond the field checks.

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace tessora {
class Account;
}

namespace tessora::ui {

class AuthGradientButton;
class AuthMessageBanner;
class AuthScaffold;
class TessoraAuthField;

// Field checks, shared with anything else that asks for the same input.
namespace auth_checks {
inline constexpr int kLoginPasswordMinimum = 4;
inline constexpr int kRegisterPasswordMinimum = 6;
inline constexpr int kLoginMinimum = 3;
inline constexpr int kLoginMaximum = 15;
}  // namespace auth_checks

class LoginScreen : public QWidget {
  Q_OBJECT

 public:
  // Without `onRegister` (the messenger window) the registration link opens the registration
  // screen as a new page.
  explicit LoginScreen(Account& account, std::function<void()> onRegister = {}, QWidget* parent = nullptr);

  TessoraAuthField* loginField() const { return login_; }
  TessoraAuthField* passwordField() const { return password_; }

  // Runs the checks and, when they pass, starts the sign-in.
  void submit();

 private:
  void refresh();
  void fillSavedCredentials();
  QCoro::Task<void> loadSavedCredentials();
  void openRegistration();

  Account& account_;
  std::function<void()> onRegister_;
  bool filled_ = false;
  AuthScaffold* scaffold_;
  TessoraAuthField* login_;
  TessoraAuthField* password_;
  AuthMessageBanner* error_;
  AuthGradientButton* submit_;
  QLabel* noAccount_;
  QPushButton* registerLink_;
};

class RegisterScreen : public QWidget {
  Q_OBJECT

 public:
  // Without `onLogIn` the screen was opened as a page: its sign-in link closes it, and a finished
  // registration goes back to the first page.
  explicit RegisterScreen(Account& account, std::function<void()> onLogIn = {},
                          std::function<void()> onRegistered = {}, QWidget* parent = nullptr);

  TessoraAuthField* loginField() const { return login_; }
  TessoraAuthField* emailField() const { return email_; }
  TessoraAuthField* passwordField() const { return password_; }

  void submit();

 private:
  void refresh();
  QCoro::Task<void> registerAccount(QString email, QString password, QString login);
  void openLogIn();

  Account& account_;
  std::function<void()> onLogIn_;
  std::function<void()> onRegistered_;
  AuthScaffold* scaffold_;
  TessoraAuthField* login_;
  TessoraAuthField* email_;
  TessoraAuthField* password_;
  AuthMessageBanner* error_;
  AuthGradientButton* submit_;
  QLabel* haveAccount_;
  QPushButton* logInLink_;
};

}  // namespace tessora::ui
