#include "control/GrowingFile.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "support/TempWorkDir.h"

namespace {

// Lines wait in memory whatever the stream's own flushes; a flush writes whole lines only, the
// end everything.
TEST(GrowingFile, WritesWholeLinesOnlyWhenItsOwnerFlushes) {
  TempWorkDir dir;
  GrowingFile file("grow.txt");
  std::ostream out(&file);
  out << "first " << 1 << std::endl << "second" << std::flush;
  out << '\n' << "unfinish";
  EXPECT_EQ(dir.read("grow.txt"), "");
  file.flushLines();
  EXPECT_EQ(dir.read("grow.txt"), "first 1\nsecond\n");
  out << "ed line";
  file.flushLines();
  EXPECT_EQ(dir.read("grow.txt"), "first 1\nsecond\n");
  file.flushAll();
  EXPECT_EQ(dir.read("grow.txt"), "first 1\nsecond\nunfinished line");
  EXPECT_TRUE(file.written());
}

// Memory stays bounded: past the limit the whole lines are written at once.
TEST(GrowingFile, WritesWhenTooMuchWaits) {
  TempWorkDir dir;
  GrowingFile file("grow.txt");
  std::ostream out(&file);
  const std::string line(1000, 'x');
  std::string expected;
  while (dir.read("grow.txt").empty()) {
    out << line << '\n' << "half";
    out << " line" << '\n';
    expected += line + "\nhalf line\n";
    ASSERT_LE(expected.size(), 2 * GrowingFile::kMaxWaitingBytes);
  }
  const std::string written = dir.read("grow.txt");
  EXPECT_GE(written.size() + 2 * 1011, std::size_t{GrowingFile::kMaxWaitingBytes});
  EXPECT_EQ(written.back(), '\n');
  EXPECT_EQ(expected.substr(0, written.size()), written);
}

TEST(GrowingFile, SaysWhenItCannotBeWritten) {
  TempWorkDir dir;
  GrowingFile file("no such folder/grow.txt");
  std::ostream out(&file);
  out << "lost\n";
  file.flushAll();
  EXPECT_FALSE(file.written());
}

}  // namespace
