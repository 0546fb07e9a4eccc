#pragma once

// The two screens shown around the automatic sign-in: "checking" while a saved session is verified,
// and "no connection" when the auth service could not be reached.

#include <QWidget>

class QLabel;
class QPushButton;

namespace tessora {
class Account;
}

namespace tessora::ui {

class AuthBootstrapScreen : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxCardWidth = 420;

  // The account gives the language only; the screen has no controls.
  explicit AuthBootstrapScreen(Account& account, QWidget* parent = nullptr);

 private:
  void refresh();

  Account& account_;
  QLabel* title_;
  QLabel* subtitle_;
};

class AuthConnectionErrorScreen : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxCardWidth = 560;

  explicit AuthConnectionErrorScreen(Account& account, QWidget* parent = nullptr);

 private:
  void refresh();
  void retry();

  Account& account_;
  QLabel* title_;
  QLabel* body_;
  QLabel* advice_;
  QPushButton* retry_;
  QLabel* supportAddress_;
};

}  // namespace tessora::ui
