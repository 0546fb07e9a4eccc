#pragma once

// Starts the notification cards of the main launcher: each card is a short-lived process of the
// launcher's own executable, handed its content in a private notification file. At most one card
// of this launcher is shown: the previous one is ended first, and only a process this object holds
// as its own child is ever signalled. Failures are silent; a file already written is removed.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QProcess>

namespace tessora::ui {

class NotificationCards : public QObject {
  Q_OBJECT

 public:
  // `program`: the executable to start; empty: this process's own.
  explicit NotificationCards(QString program = {}, QObject* parent = nullptr);
  ~NotificationCards() override;

  // Shows a card for the message; false when its file could not be written (a card that then
  // fails to start removes its file).
  bool show(qint64 dialogId, const QString& title, const QString& body);

  // The card process started last, while it runs.
  QProcess* current() const { return current_; }

 private:
  QString program_;
  QPointer<QProcess> current_;
};

}  // namespace tessora::ui
