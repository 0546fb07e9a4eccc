#pragma once

// The first screen of a signed-out launcher: the logo, the language picker and a glass card with
// either the choice view (new player or existing account) or the first-time view.

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVariantAnimation;

namespace tessora {
class Account;
}

namespace tessora::ui {

class AuthMessageBanner;

class WelcomeScreen : public QWidget {
  Q_OBJECT

 public:
  enum class View { choice, firstTime };

  static constexpr int kEntranceMs = 1100;
  static constexpr int kViewChangeMs = 360;

  WelcomeScreen(Account& account, std::function<void()> onLogIn, std::function<void()> onRegister,
                QWidget* parent = nullptr);

  View view() const { return view_; }
  void showView(View view);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  void playEntrance();
  void applyEntrance(qreal progress);
  void chooseLanguage(int index);

  Account& account_;
  std::function<void()> onLogIn_;
  std::function<void()> onRegister_;
  View view_ = View::choice;
  bool entrancePlayed_ = false;

  QWidget* logo_;
  QWidget* rest_;
  QLabel* languageLabel_;
  QComboBox* languages_;
  QStackedWidget* views_;
  QLabel* choiceTitle_;
  QLabel* choiceSubtitle_;
  QPushButton* firstTimeButton_;
  QPushButton* existingAccountButton_;
  QLabel* storyTitle_;
  QLabel* storyBody_;
  QPushButton* createAccountButton_;
  QPushButton* backButton_;
  AuthMessageBanner* error_;
  QVariantAnimation* entrance_ = nullptr;
  QVariantAnimation* viewChange_ = nullptr;
};

}  // namespace tessora::ui
