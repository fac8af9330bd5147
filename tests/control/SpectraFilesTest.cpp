#include "control/SpectraFiles.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempWorkDir.h"

namespace {

// Lines of about 1 KB, so that a few thousand of them pass the flushing size several times.
std::string line(std::size_t k, int i) {
  return "Iter " + std::to_string(i) + "\t" + std::string(1000 + k, static_cast<char>('a' + k));
}

TEST(SpectraFiles, WritesAsTheRunGoesWhatOneWritingAtTheEndWould) {
  TempWorkDir dir;
  SpectraFiles files;
  std::string expected[3];
  for (std::size_t k = 0; k < 2; ++k) {
    files.add("P" + std::to_string(k));
    expected[k] = "P" + std::to_string(k) + "\n";
  }
  for (int i = 1; i <= 3000; ++i) {
    if (i == 1200) {
      files.add("Population 2 added at iteration 1200");
      expected[2] = "Population 2 added at iteration 1200\n";
    }
    for (std::size_t k = 0; k < files.size(); ++k) {
      files.append(k, line(k, i));
      expected[k] += line(k, i) + "\n";
    }
    // Less than a file's flushing size waits in memory.
    if (i % 500 == 0) {
      // A copy: a DLL exports no address of the constant (Windows builds).
      ASSERT_LT(expected[0].size() - dir.read("spectra.pop0.txt").size(),
                std::size_t{SpectraFiles::FILE_BYTES});
    }
  }
  files.flush();
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(dir.read("spectra.pop" + std::to_string(k) + ".txt"), expected[k]) << k;
  }
  EXPECT_TRUE(files.unwritable().empty());
}

TEST(SpectraFiles, ANewRunStartsItsFilesAnewAndCreatesFilesWithoutIterations) {
  TempWorkDir dir;
  SpectraFiles files;
  files.add("P0");
  files.append(0, "Iter 1\tfirst run");
  files.flush();
  files.clear();
  files.add("P0");
  files.flush();
  EXPECT_EQ(dir.read("spectra.pop0.txt"), "P0\n");
}

TEST(SpectraFiles, NamesTheFilesThatCouldNotBeWritten) {
  TempWorkDir dir;
  std::filesystem::create_directory("spectra.pop1.txt");  // a folder cannot be opened as a file
  SpectraFiles files;
  files.add("P0");
  files.add("P1");
  files.flush();
  files.append(1, "Iter 1");
  files.flush();
  EXPECT_EQ(files.unwritable(), std::vector<std::string>{"spectra.pop1.txt"});
  EXPECT_EQ(dir.read("spectra.pop0.txt"), "P0\n");
}

}  // namespace
