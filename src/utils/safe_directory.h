#pragma once

// Folders in places other users can write to (the shared temporary directory). A name there may have
// been planted by someone else — a symbolic link to a folder of ours, or their own directory — so a
// folder is used only when it is a real directory owned by the current user and closed to everybody else.

#include <QString>

#include <optional>

namespace tessora {

// Makes `path` a directory only the current user can enter: creates it with mode 0700 when nothing is
// there (its parent must exist), or accepts an existing entry only when it is a real directory (not a
// link) owned by the current user, taking group and other access away from it. False when something
// else stands at that name or the directory cannot be made. Off Unix: creates the directory with its
// parents.
bool ensurePrivateDirectory(const QString& path);

// The current user's own folder in the system temporary directory: "<temp>/<prefix>-<user id>",
// made private as by ensurePrivateDirectory. None when that name is taken by anything else; the
// caller then has no safe folder there and must do without.
std::optional<QString> privateTempDirectory(const QString& prefix = QStringLiteral("tessora"));

}  // namespace tessora
