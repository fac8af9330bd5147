#include "control/AtomicFile.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempWorkDir.h"

namespace {

std::unique_ptr<AtomicFile> fileWith(const std::string& name, const std::string& text) {
  auto file = std::make_unique<AtomicFile>(name);
  file->stream() << text;
  return file;
}

// Files committed together replace what was there, each whole, and leave no part file.
TEST(AtomicFile, FilesCommittedTogetherTakeTheirPlaces) {
  TempWorkDir dir;
  fileWith("b.txt", "old")->commit();
  auto a = fileWith("a.txt", "first\n");
  auto b = fileWith("b.txt", "second\n");
  auto empty = fileWith("empty.txt", "");
  AtomicFile::commitTogether({a.get(), b.get(), empty.get()});
  EXPECT_TRUE(a->committed() && b->committed() && empty->committed());
  EXPECT_EQ(dir.read("a.txt"), "first\n");
  EXPECT_EQ(dir.read("b.txt"), "second\n");
  EXPECT_TRUE(dir.exists("empty.txt"));
  for (const char* part : {"a.txt.part", "b.txt.part", "empty.txt.part"}) {
    EXPECT_FALSE(dir.exists(part)) << part;
  }
}

// A file that cannot be written is told apart; the others of its group are committed all the
// same, with either folder flush.
TEST(AtomicFile, AFileThatCannotBeWrittenLeavesTheOthersCommitted) {
  for (const auto folder : {AtomicFile::FolderFlush::kNow, AtomicFile::FolderFlush::kLater}) {
    TempWorkDir dir;
    auto unwritable = fileWith("missing/x.txt", "lost");
    auto written = fileWith("y.txt", "kept");
    AtomicFile::commitTogether({unwritable.get(), written.get()}, folder);
    EXPECT_FALSE(unwritable->committed());
    EXPECT_TRUE(written->committed());
    EXPECT_EQ(dir.read("y.txt"), "kept");
    EXPECT_FALSE(dir.exists("missing"));
  }
}

// Flushing existing files reports each of them; a missing one fails alone.
TEST(AtomicFile, FlushesEachFileToDisk) {
  TempWorkDir dir;
  fileWith("z.txt", "z")->commit();
  EXPECT_EQ(AtomicFile::flushEachToDisk({"z.txt", "none.txt", "z.txt"}),
            (std::vector<bool>{true, false, true}));
  EXPECT_FALSE(AtomicFile::flushDataToDisk({"z.txt", "none.txt"}));
  EXPECT_TRUE(AtomicFile::flushDataToDisk({"z.txt"}));
}

}  // namespace
