#pragma once

// The root of a notification process: one rounded card with a message preview. It closes itself
// after 8 seconds; a click starts the launcher's messenger window on the dialog and closes the card.
// English only: the card shows the title and body it was given and nothing from the string table.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>

class QLabel;
class QTimer;

namespace tessora {

class DesktopMessengerNotificationApp : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kAutoClose{8000};

  // Starts the launcher's own executable detached with the given arguments; false when it failed.
  using LauncherStarter = std::function<bool(const QStringList& arguments)>;

  DesktopMessengerNotificationApp(QString title, QString body, qint64 dialogId, LauncherStarter startLauncher,
                                  QWidget* parent = nullptr);

  // "--messenger-window" and, for a dialog id above 0, "--dialog-id=<id>".
  static QStringList messengerWindowArguments(qint64 dialogId);
  // Starts this process's own executable detached.
  static bool startOwnExecutableDetached(const QStringList& arguments);

  // The auto-close timer: single-shot, started on construction.
  QTimer* autoCloseTimer() const { return autoClose_; }

  QString title() const { return title_; }
  QString body() const { return body_; }
  qint64 dialogId() const { return dialogId_; }

 public slots:
  // What a click does: stop the timer, start the messenger window, close.
  void openMessenger();

 signals:
  // The card closed (by the timer or after a click).
  void finished();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void finish();
  void layoutTexts();

  QString title_;
  QString body_;
  qint64 dialogId_;
  LauncherStarter startLauncher_;
  QTimer* autoClose_;
  QLabel* titleLabel_;
  QLabel* bodyLabel_;
  bool finished_ = false;
};

}  // namespace tessora
