#pragma once

// The questions the main screen asks about invitations that came from outside (a link, the command
// line): a friend invitation ("Send a friend request to @login?") and a game invitation ("Join
// game"). Each pending invitation is asked about once, after the signed-in user's data is loaded;
// an answer takes it, a refusal or a closed window drops it. A game invitation the user accepts
// inside the launcher (a messenger message) does not come through here and is not asked again.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace tessora {
class Account;
class UserSession;
}

namespace tessora::ui {

struct InviteQuestionActions {
  std::function<void()> openFriends;
  std::function<void(const QString& text)> showError;
  // Shows a question window; unset: opened over the host.
  std::function<void(QDialog* dialog)> showDialog;
};

class InviteQuestions : public QObject {
  Q_OBJECT

 public:
  InviteQuestions(QWidget* host, Account& account, UserSession& session, InviteQuestionActions actions);

  // Looks for a pending invitation not asked about yet (also called when one arrives).
  void check();
  // The window of the question being asked (for the tests); null when none is open.
  QDialog* openQuestion() const { return question_; }

 private:
  QCoro::Task<void> askAboutFriendInvite(QString token);
  void askAboutGameInvite(const QString& inviteId);
  void show(QDialog* dialog);

  QWidget* host_;
  Account& account_;
  UserSession& session_;
  InviteQuestionActions actions_;
  std::optional<QString> askedFriendToken_;
  std::optional<QString> askedGameInvite_;
  QPointer<QDialog> question_;
};

}  // namespace tessora::ui
