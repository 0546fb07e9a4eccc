#pragma once

// Tells the user about a message that arrived in a dialog that is not open: a bar over the window
// ("title: body", with "Open" when the dialog is known: it stays until used or dismissed, else it
// goes after 5 seconds), and in the main launcher window a desktop notification card. Each
// notification of the messenger is shown once.

#include "l10n/app_strings.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace tessora {
class MessengerController;
}

namespace tessora::ui {

class NotificationCards;

class MessengerNotifier : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kBarMs = 5000;

  struct Options {
    std::function<AppStrings()> strings;
    // Opens the Messages section on the dialog.
    std::function<void(qint64 dialogId)> openDialog;
    // Desktop cards; none: only the bar (the separate messenger window).
    NotificationCards* cards = nullptr;
  };

  // The bar floats over `host`, at its top.
  MessengerNotifier(MessengerController& messenger, Options options, QWidget* host);

  QString text() const;
  qint64 dialogId() const { return dialogId_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void notify();
  void place();

  MessengerController& messenger_;
  Options options_;
  quint64 handledSerial_ = 0;
  qint64 dialogId_ = 0;
  QLabel* text_;
  QPushButton* open_;
  QPushButton* dismiss_;
  QTimer* timer_;
};

}  // namespace tessora::ui
