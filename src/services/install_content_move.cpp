/*
 * Moves file-system entries without losing data. movePath renames the source, or copies it through
 * copyIntoPlace and then deletes it; an existing target instead gets mergeInto, which walks
 * folders entry by entry and swaps single files in with replaceFile. Real copies end in
 * copyEntity, and each copied file is size-checked under a temporary name before a rename makes it
 * visible.
 */
#include "services/install_content_move.h"

#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tessora::install_move {

namespace fs = std::filesystem;

namespace {

// symlink_status counts a dangling link as existing; an error while reading the status counts as
// absent.
bool entryExists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// A fresh name next to `target` for an entry under construction.
fs::path temporarySibling(const fs::path& target) {
  // Each thread has its own generator, so workers need no lock; the sibling stays in the target's
  // folder, so the final rename never crosses volumes.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  return target.parent_path() / (target.filename().string() + ".moving-" + std::to_string(random()));
}

void copyFileChecked(const fs::path& source, const fs::path& target) {
  fs::copy_file(source, target, fs::copy_options::overwrite_existing);
  // Equal sizes are the only completeness check: a short copy throws io_error.
  if (fs::file_size(source) != fs::file_size(target)) {
    throw fs::filesystem_error("copy is incomplete", source, target, std::make_error_code(std::errc::io_error));
  }
}

// Copies `source` in full under a temporary name next to `target`, then renames it to `target`:
// the copy appears at once or not at all.
void copyIntoPlace(const fs::path& source, const fs::path& target) {
  const fs::path temporary = temporarySibling(target);
  try {
    copyEntity(source, temporary);
    fs::rename(temporary, target);
  } catch (...) {
    // Removes whatever part of the copy exists, then rethrows the original error.
    std::error_code ignored;
    fs::remove_all(temporary, ignored);
    throw;
  }
}

// Puts the file `source` at `target` (replacing a file there) in one visible step.
void replaceFile(const fs::path& source, const fs::path& target, FileTransfer transfer) {
  if (transfer == FileTransfer::renameWhenPossible) {
    std::error_code ec;
    // Any rename error, such as crossing volumes, falls back to a copy; the source file then stays
    // for the caller to delete.
    fs::rename(source, target, ec);
    if (!ec) return;
  }
  copyIntoPlace(source, target);
}

}  // namespace

bool isSameOrInside(const fs::path& inner, const fs::path& outer) {
  // Compares whole path elements, not text. Outer "/a/b/" against inner "/a/b/c" matches "/", "a"
  // and "b", skips the trailing empty element and gives true; inner "/a/bc" fails on "bc" versus
  // "b".
  const fs::path a = fs::weakly_canonical(inner);
  const fs::path b = fs::weakly_canonical(outer);
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi) {
    if (bi->empty()) continue;  // the empty last element of a trailing "/"
    if (ai == a.end() || *ai != *bi) return false;
    ++ai;
  }
  return true;
}

void movePath(const fs::path& source, const fs::path& target, FileTransfer transfer) {
  if (!entryExists(source)) return;
  // This is checked before any change: a target equal to the source would otherwise be merged into
  // itself and then deleted.
  if (isSameOrInside(target, source)) {
    throw fs::filesystem_error("cannot move a folder into itself", source, target,
                               std::make_error_code(std::errc::invalid_argument));
  }
  if (entryExists(target)) {
    mergeInto(source, target, transfer);
    // The source goes only after the whole merge finished without throwing.
    fs::remove_all(source);
    return;
  }
  fs::create_directories(target.parent_path());
  if (transfer == FileTransfer::renameWhenPossible) {
    std::error_code ec;
    fs::rename(source, target, ec);
    if (!ec) return;
  }
  copyIntoPlace(source, target);  // across volumes
  fs::remove_all(source);
}

void mergeInto(const fs::path& source, const fs::path& target, FileTransfer transfer) {
  const fs::file_status sourceStatus = fs::symlink_status(source);
  const fs::file_status targetStatus = fs::symlink_status(target);
  // A link is moved as an entry of its own, never followed.
  if (fs::is_regular_file(sourceStatus) || fs::is_symlink(sourceStatus)) {
    fs::create_directories(target.parent_path());
    replaceFile(source, target, transfer);
    return;
  }
  if (fs::is_directory(sourceStatus) && (fs::is_directory(targetStatus) || !fs::exists(targetStatus))) {
    fs::create_directories(target);
    for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
      mergeInto(entry.path(), target / entry.path().filename(), transfer);
    }
    return;
  }
  copyEntity(source, target);
}

void copyEntity(const fs::path& source, const fs::path& target) {
  const fs::file_status status = fs::symlink_status(source);
  if (fs::is_symlink(status)) {
    if (entryExists(target)) fs::remove(target);
    fs::create_symlink(fs::read_symlink(source), target);
  } else if (fs::is_regular_file(status)) {
    fs::create_directories(target.parent_path());
    copyFileChecked(source, target);
  } else if (fs::is_directory(status)) {
    fs::create_directories(target);
    if (!fs::is_directory(fs::symlink_status(target))) {
      throw fs::filesystem_error("not a folder", target, std::make_error_code(std::errc::not_a_directory));
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
      copyEntity(entry.path(), target / entry.path().filename());
    }
  }
}

}  // namespace tessora::install_move
