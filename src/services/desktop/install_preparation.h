#pragma once

// Getting downloaded files ready to run: executable permission bits through the file API, and on
// macOS the removal of the download quarantine attributes.

#include "services/desktop/process_runner.h"

#include <QCoroTask>
#include <QString>

namespace tessora {

// Adds the execute bits for owner, group and others (like "chmod +x"). False when that failed.
bool makeExecutable(const QString& path);

// Makes every regular file directly inside the folder executable; failures are ignored. Links are
// left alone so nothing outside the folder changes.
void makeFilesInFolderExecutable(const QString& folder);

// On macOS runs "xattr -dr" for com.apple.quarantine and com.apple.provenance on the folder (results
// ignored). Elsewhere there is nothing to remove.
QCoro::Task<void> clearQuarantineAttributes(ProcessRunner runner, QString folder);

}  // namespace tessora
