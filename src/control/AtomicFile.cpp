#include "control/AtomicFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
// FlushFileBuffers needs a handle with write access; opening it changes nothing in the file.
bool flushToDisk(const std::filesystem::path& file) {
  const HANDLE handle = CreateFileW(file.wstring().c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool flushed = FlushFileBuffers(handle) != 0;
  CloseHandle(handle);
  return flushed;
}

// Windows offers no way to flush a folder: NTFS journals the rename itself.
void flushFolderToDisk(const std::filesystem::path&) {}
#else
// A file system that cannot sync (EINVAL, ENOTSUP) promises nothing more, and that is no
// reason to refuse the file; an I/O error is.
bool syncDescriptor(int descriptor) {
  return fsync(descriptor) == 0 || errno == EINVAL || errno == ENOTSUP;
}

// The content and length; the file's times may reach the disk later.
bool syncData(int descriptor) {
  return fdatasync(descriptor) == 0 || errno == EINVAL || errno == ENOTSUP;
}

// Makes the rename itself durable: the folder's entry is what names the new file. Best effort,
// as the file's content is already on disk.
void flushFolderToDisk(const std::filesystem::path& folder) {
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  syncDescriptor(descriptor);
  close(descriptor);
}
#endif

std::filesystem::path folderOf(const std::string& name) {
  const std::filesystem::path parent = std::filesystem::path(name).parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

}  // namespace

AtomicFile::AtomicFile(std::string name, bool binary)
    : name_(std::move(name)),
      part_(name_ + ".part"),
      out_(part_, binary ? std::ios::trunc | std::ios::binary : std::ios::trunc) {}

AtomicFile::~AtomicFile() {
  if (committed_) return;
  out_.close();
  std::remove(part_.c_str());
}

// std::filesystem::rename replaces an existing file on every platform (C's rename does not on
// Windows). The text reaches the disk before the rename, so that after a power loss the name
// holds either the old file or the whole new one.
bool AtomicFile::commit(FolderFlush folder) {
  commitTogether({this}, folder);
  return committed_;
}

void AtomicFile::commitTogether(const std::vector<AtomicFile*>& files, FolderFlush folder) {
  std::vector<std::string> parts;
  for (AtomicFile* file : files) {
    file->out_.close();
    parts.push_back(file->part_);
  }
  const std::vector<bool> flushed = flushEachToDisk(parts);
  bool anyCommitted = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    AtomicFile& file = *files[i];
    std::error_code error;
    const bool written = !file.out_.fail() && flushed[i];
    if (written) std::filesystem::rename(file.part_, file.name_, error);
    file.committed_ = written && !error;
    anyCommitted = anyCommitted || file.committed_;
  }
  if (anyCommitted && folder == FolderFlush::kNow) flushFolderOf(files.front()->name_);
}

void AtomicFile::flushFolderOf(const std::string& name) { flushFolderToDisk(folderOf(name)); }

bool AtomicFile::flushDataToDisk(const std::vector<std::string>& names) {
  const std::vector<bool> flushed = flushEachToDisk(names);
  return std::find(flushed.begin(), flushed.end(), false) == flushed.end();
}

#if defined(_WIN32)
std::vector<bool> AtomicFile::flushEachToDisk(const std::vector<std::string>& names) {
  std::vector<bool> flushed;
  for (const std::string& name : names) flushed.push_back(::flushToDisk(std::filesystem::path(name)));
  return flushed;
}
#else
// The writes of every file are started before the first is waited for, so that the disk takes
// them together rather than one file after another: the first wait commits what the file
// system noted for all of them.
std::vector<bool> AtomicFile::flushEachToDisk(const std::vector<std::string>& names) {
  std::vector<int> descriptors;
  for (const std::string& name : names) {
    const int descriptor = open(name.c_str(), O_WRONLY | O_CLOEXEC);
    descriptors.push_back(descriptor);
#if defined(__linux__)
    if (descriptor >= 0) sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  }
  std::vector<bool> flushed;
  for (const int descriptor : descriptors) {
    if (descriptor < 0) {
      flushed.push_back(false);
      continue;
    }
    const bool synced = syncData(descriptor);
    flushed.push_back(close(descriptor) == 0 && synced);
  }
  return flushed;
}
#endif
