#pragma once

// Checks of installed files against a manifest: size first, then the SHA-256 of the content streamed
// through OpenSSL's digest in blocks. Batches run on the global thread pool, several files at once,
// so the UI thread stays free; the caller awaits the future.

#include "services/desktop/runtime_manifest.h"

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace tessora {

// Lower-case hexadecimal SHA-256 of the file's content, or nothing when it cannot be read.
std::optional<QString> sha256OfFile(const QString& path);

struct ExpectedFile {
  QString localPath;
  qint64 size = 0;
  QString sha256;  // compared exactly with the lower-case hex digest
};

// What the file system says about a file: any write, rename or replacement changes it.
struct FileStamp {
  qint64 size = -1;
  qint64 modifiedNs = 0;
  qint64 changedNs = 0;
  quint64 inode = 0;
  quint64 device = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
std::optional<FileStamp> fileStamp(const QString& path);

struct FileCheck {
  bool inOrder = false;
  std::optional<FileStamp> stamp;  // of a file found in order, unchanged while it was hashed
};

// In order when the file exists, has the expected size and (only then hashed) the expected digest.
FileCheck checkFile(const ExpectedFile& file);
bool isFileInOrder(const ExpectedFile& file);

// The manifest's files as found under the installation folder.
std::vector<ExpectedFile> expectedFilesUnder(const QString& directory, const std::vector<RuntimeManifestFile>& files);

// One result per file, in the given order.
QFuture<std::vector<FileCheck>> checkFilesInBackground(std::vector<ExpectedFile> files);

// The check after downloading: a file whose earlier check found it in order and whose stamp has not
// changed since is in order without reading it again; every other file is checked in full.
// `earlier` has one entry per file (empty entries for files to check in full).
QFuture<std::vector<bool>> recheckFilesInBackground(std::vector<ExpectedFile> files,
                                                     std::vector<std::optional<FileStamp>> earlier);

}  // namespace tessora
