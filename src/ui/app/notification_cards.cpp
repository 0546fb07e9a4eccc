#include "ui/app/notification_cards.h"

#include "services/launch_arguments.h"
#include "services/messenger_notification_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>

namespace tessora::ui {

NotificationCards::NotificationCards(QString program, QObject* parent)
    : QObject(parent), program_(program.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(program)) {}

NotificationCards::~NotificationCards() {
  // A card outlives nothing of ours: it closes by itself, so it is left to do so.
  if (current_) {
    current_->disconnect(this);
    current_->setParent(nullptr);
    QObject::connect(current_.data(), &QProcess::finished, current_.data(), &QObject::deleteLater);
  }
}

bool NotificationCards::show(qint64 dialogId, const QString& title, const QString& body) {
  // The previous card: our own child process, so signalling it can reach nobody else.
  if (current_ && current_->state() != QProcess::NotRunning) current_->kill();

  const auto path = notification_file::write(dialogId, title, body, QCoreApplication::applicationPid(),
                                             QDateTime::currentMSecsSinceEpoch() * 1000);
  if (!path) return false;
  auto* process = new QProcess(this);
  process->setProgram(program_);
  process->setArguments({QString::fromLatin1(launch_switch::kNotificationWindow),
                         QString::fromLatin1(launch_switch::kNotificationFile) + QLatin1Char('=') + *path});
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
  const QString file = *path;
  QObject::connect(process, &QProcess::errorOccurred, process, [process, file](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    QFile::remove(file);  // nobody will read it
    process->deleteLater();
  });
  current_ = process;
  process->start();
  return true;
}

}  // namespace tessora::ui
