#pragma once

// The whole content of the separate messenger window once signed in: the Messages section alone,
// without sidebar, menu or separate-window button, with the in-window notification bar (never a
// desktop card). It opens the dialog it was started for.

#include <QWidget>

namespace tessora {
class Account;
}

namespace tessora::ui {

class MessengerWindowScreen : public QWidget {
  Q_OBJECT

 public:
  // `openDialogId` above 0: that dialog is opened at once.
  MessengerWindowScreen(Account& account, qint64 openDialogId, QWidget* parent = nullptr);
};

}  // namespace tessora::ui
