#pragma once

// Replacing a file so that a reader, a crash or a second writer never sees it half written.

#include <QByteArray>
#include <QString>

namespace tessora {

// Writes `bytes` to a new sibling "<path>.<random>.tmp" (created owner-only, never through an
// existing name or link), flushes it to disk and renames it over `path` in one step. Each writer
// has its own temporary name, so writers of several threads or processes never mix their bytes:
// the file is always one writer's whole content. On failure the temporary file is removed, `path`
// is left as it was, and std::system_error is thrown. The parent folder must exist.
//
// Temporary files older than an hour that an earlier writer left behind (a crash between
// creating and renaming) are removed on the way.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

}  // namespace tessora
