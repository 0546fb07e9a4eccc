#pragma once

// Writes small ZIP archives for tests (entries stored uncompressed, Unix permission bits kept), so
// update packages of any shape can be built without an archiver.

#include <QByteArray>
#include <QList>
#include <QString>

namespace tessora::test {

struct ZipEntry {
  QString name;        // "/"-separated; a name ending in "/" is a folder
  QByteArray content;  // ignored for folders
  int mode = 0644;     // Unix permission bits
  bool link = false;   // a symbolic link whose target is `content`
};

// Throws std::runtime_error when the file cannot be written.
void writeZipArchive(const QString& path, const QList<ZipEntry>& entries);

}  // namespace tessora::test
