#pragma once

// Moving the launcher's downloaded content (game client, Java runtime, downloads) from one install
// root to another. Plain file-system work with no Qt objects, so it can run on a worker thread.
//
// Nothing is lost when a step fails: a file is renamed into place in one step, or copied to a
// temporary sibling, checked for its full size and then renamed into place; a source is deleted
// only after all of it arrived. Failures throw std::filesystem::filesystem_error (or
// std::runtime_error); what was moved before stays moved, the rest stays where it was.

#include <filesystem>

namespace tessora::install_move {

enum class FileTransfer {
  renameWhenPossible,  // rename within a volume, copy across volumes
  copyOnly,            // always copy, as if every rename crossed volumes
};

// True when `inner` is `outer` or lies inside it, after resolving links, "." and ".." (for the part
// of each path that exists).
bool isSameOrInside(const std::filesystem::path& inner, const std::filesystem::path& outer);

// Moves `source` to `target`. Nothing happens when the source does not exist. An existing target
// has the source merged into it (mergeInto) and then the source is deleted; otherwise the source is
// renamed to the target, or copied in full and then deleted when a rename is not possible. A
// folder is never moved into itself.
void movePath(const std::filesystem::path& source, const std::filesystem::path& target, FileTransfer transfer);

// Merges `source` into `target`: a file replaces the target file; a folder's entries are merged
// into the target folder of the same names (files of the same name replaced); any other
// combination is copied (copyEntity), which fails where a file stands in for a folder.
void mergeInto(const std::filesystem::path& source, const std::filesystem::path& target, FileTransfer transfer);

// Copies a file, or a folder with all its entries, to `target`. Symbolic links are recreated as
// links (never followed); other special files are left out.
void copyEntity(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace tessora::install_move
