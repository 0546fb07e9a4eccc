#pragma once

// Copies a running game's console output into its launch log with secrets removed, and keeps the first
// 4000 characters of each stream in memory for the report of a game that ended at once. Lives as a
// child of the GameProcess it listens to; the log is closed when both streams have ended.

#include <QObject>
#include <QString>

#include <memory>

namespace tessora {

class GameProcess;
class LaunchLog;

class GameOutputCapture final : public QObject {
  Q_OBJECT

 public:
  static constexpr qsizetype kBufferLimit = 4000;

  GameOutputCapture(GameProcess* process, std::shared_ptr<LaunchLog> log, QString accessToken);

  const QString& standardOutput() const { return _stdout; }
  const QString& standardError() const { return _stderr; }

  // Removes a session id, quoted or unquoted token values, and every occurrence of the access token
  // itself from one line of output.
  static QString redactSensitiveOutput(const QString& line, const QString& accessToken);

 private:
  void _capture(QString& buffer, const QString& line);

  std::shared_ptr<LaunchLog> _log;
  QString _accessToken;
  QString _stdout;
  QString _stderr;
};

}  // namespace tessora
