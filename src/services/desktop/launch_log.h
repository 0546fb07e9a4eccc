#pragma once

// The game's launch log ("launcher-latest.log"). While a launch has it open, every write to that file
// goes through its one writer: the launch header, each line of the game's output and the launcher's
// diagnosis block are each written whole and in order, so a block never interleaves with game lines.
// Writes are appends, so nothing already in the file is ever overwritten.

#include <QString>
#include <QStringList>

#include <memory>

namespace tessora {

class LaunchLog {
 public:
  // Creates the file empty (replacing an earlier log) and makes this object its writer until close().
  // Returns null, with the system's message in `error`, when the file cannot be created.
  static std::shared_ptr<LaunchLog> create(const QString& path, QString* error = nullptr);

  // Appends the lines as one block: through the open writer of that file when a launch still has it
  // open, otherwise by opening the file for appending (creating it when missing). False when nothing
  // could be written.
  static bool append(const QString& path, const QStringList& lines);

  ~LaunchLog();
  LaunchLog(const LaunchLog&) = delete;
  LaunchLog& operator=(const LaunchLog&) = delete;

  const QString& path() const { return _path; }
  bool isOpen() const { return _fd >= 0; }

  // Each call is one write of the line(s) followed by line breaks; errors are ignored.
  void writeLine(const QString& line);
  void writeLines(const QStringList& lines);

  void close();

 private:
  LaunchLog(QString path, QString key, int fd);

  QString _path;
  QString _key;
  int _fd = -1;
};

}  // namespace tessora
