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

// In order when the file exists, has the expected size and (only then hashed) the expected digest.
bool isFileInOrder(const ExpectedFile& file);

// The manifest's files as found under the installation folder.
std::vector<ExpectedFile> expectedFilesUnder(const QString& directory, const std::vector<RuntimeManifestFile>& files);

// One result per file, in the given order: true when the file is in order.
QFuture<std::vector<bool>> checkFilesInBackground(std::vector<ExpectedFile> files);

}  // namespace tessora
