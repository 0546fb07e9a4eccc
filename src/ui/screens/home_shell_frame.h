#pragma once

// The main screen's frame after sign-in: the orange top bar with the launcher's title, the signed-in
// user's login and the sign-out action, over an empty page. The home shell's sections go inside.

#include <QWidget>

class QLabel;
class QPushButton;

namespace tessora {
class SessionController;
}

namespace tessora::ui {

class LauncherTopBar;

class HomeShellFrame : public QWidget {
  Q_OBJECT

 public:
  explicit HomeShellFrame(SessionController& session, QWidget* parent = nullptr);

 private:
  void refresh();
  void signOut();

  SessionController& session_;
  LauncherTopBar* topBar_;
  QLabel* login_;
  QPushButton* signOut_;
};

}  // namespace tessora::ui
