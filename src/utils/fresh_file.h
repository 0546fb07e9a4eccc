#pragma once

// Opening files for writing at names someone else may have prepared: a link planted at the name
// must never redirect the bytes (or a truncation) to the file it points at.

#include <QFile>
#include <QString>

namespace tessora {

// Opens `file` for writing as a new file at its name: whatever stands there (a stale file, or a link,
// which is removed itself) is removed first, then the file is created exclusively, which never
// follows a link. False when the name could not be cleared or the file not created (another
// process took the name in between); file.errorString() then says why.
bool openFreshFile(QFile& file);

// The open(2) flag that refuses a link at the last component of a path where the platform has one;
// 0 elsewhere (callers then rely on O_EXCL or a fresh sibling).
int noFollowOpenFlag();

}  // namespace tessora
