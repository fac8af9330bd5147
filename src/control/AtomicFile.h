#pragma once

#include <fstream>
#include <string>
#include <vector>

// A result file written whole or not at all: the text goes to "<name>.part", which takes the
// file's place only when commit() finds everything written and has flushed it to disk, so that
// neither a process killed while writing nor a power loss leaves a file that looks complete but
// is cut short (as far as the file system keeps its promise for flushed data and renames).
class AtomicFile {
 public:
  // After the rename the folder is flushed, which makes the new name itself durable; several
  // files written together may leave that to one flushFolderOf() after the last of them.
  enum class FolderFlush { kNow, kLater };

  // A binary file is written byte for byte (no line-end translation on Windows).
  explicit AtomicFile(std::string name, bool binary = false);
  // An uncommitted part file is removed.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  std::ostream& stream() { return out_; }
  // Puts the written text in the file's place; false when it could not be written or moved.
  bool commit(FolderFlush folder = FolderFlush::kNow);
  // Commits several files of one folder at once: their texts reach the disk together, which
  // costs one wait for the disk instead of one per file, then each takes its place. Each file's
  // committed() tells whether it was written and moved.
  static void commitTogether(const std::vector<AtomicFile*>& files,
                             FolderFlush folder = FolderFlush::kNow);
  bool committed() const { return committed_; }
  // Flushes the folder that holds the file `name` to disk (best effort).
  static void flushFolderOf(const std::string& name);
  // Flushes what the system holds of the existing files `names` to disk, their content and
  // length (their times may come later); false on an I/O error or when one cannot be opened.
  static bool flushDataToDisk(const std::vector<std::string>& names);
  // The same for each file: whether its content and length reached the disk.
  static std::vector<bool> flushEachToDisk(const std::vector<std::string>& names);

 private:
  std::string name_;
  std::string part_;
  std::ofstream out_;
  bool committed_ = false;
};
