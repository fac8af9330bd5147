// A checkpoint whose checksum was made to fit after its content was changed (edited by hand, or
// written by a faulty program) is refused or resumed, never a crash, a hang or a memory fault:
// thousands of changed copies of a real checkpoint, each with a valid checksum, are resumed.
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/CheckpointFile.h"
#include "control/MiraProcessorTextOut.h"
#include "control/SettingsSnapshot.h"
#include "support/CerrCapture.h"
#include "support/TempWorkDir.h"

namespace fs = std::filesystem;

namespace {

// Two cell populations with N, S and P genes, a phage, random genetic events and a pattern: the
// checkpoint holds every kind of section.
const char* const kScript = R"(DECLARE
NONSPECIFIC = 2
SPECIFIC = 1
VOLUME = 1
FLOW = 0.1
SUBSTRATES_NS = 10, 5
SUBSTRATES_SS = 1
COMSUB = 10, 5
RANDOM_SEED = 7
MUT_PROBABILITY = 0.3
HGT_PROBABILITY = 0.3
HGT_NS_PROB = 1
HGT_SS_PROB = 1
HGT_SP_PROB = 1
GENE_LOSS_PROBABILITY = 0.2
GL_NS_PROB = 1
GL_SS_PROB = 1
GL_SP_PROB = 1
POPULATION = 1
SIZE = 1e8
INCREASER = LIEBIG
GENE_N = 1; allele_values: 1, 0.5; allele_concentrations: 0.5, 0.5
GENE_N = 2; allele_values: 0.5; allele_concentrations: 1
GENE_P = 1; allele_values: 1; allele_concentrations: 1
END POP
POPULATION = 2
SIZE = 1e8
INCREASER = SYMBIOTIC
GENE_N = 1; allele_values: 0.8; allele_concentrations: 1
GENE_S = 1; allele_values: 1, 2; allele_concentrations: 0.3, 0.7
GENE_P = 2; allele_values: 1; allele_concentrations: 1
END POP
PHAGE = 3
SIZE = 1e7
GENE_V = 1; allele_values: 1; allele_concentrations: 1
END PHAGE
END DECLARE
NS_PATTERN = 1: 5, 2; 8, 3
S_ITERATE = 4
ITERATE = 2
)";

constexpr std::size_t kHeaderBytes = 20 + 4 + 8 + 8;
constexpr int kCopies = 2000;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The header of a checkpoint around `payload`, with the payload's own length and checksum.
std::string withHeader(const std::string& original, const std::string& payload) {
  std::string file = original.substr(0, 24);
  const std::uint64_t length = payload.size();
  const std::uint64_t checksum = CheckpointFile::hash(payload);
  file.append(reinterpret_cast<const char*>(&length), sizeof length);
  file.append(reinterpret_cast<const char*>(&checksum), sizeof checksum);
  return file + payload;
}

// One change of a copy: a byte, or a number of 4 or 8 bytes set to a value a reader must not
// trust (counts, indexes, sizes, iterations).
std::string changed(std::string payload, std::mt19937_64& draw) {
  const std::size_t at = draw() % payload.size();
  const std::uint64_t extremes[] = {0,           1,          2,          0xFF,
                                    0xFFFFFFFF,  0x7FFFFFFF, 1ull << 31, 1ull << 40,
                                    ~0ull,       ~0ull - 1,  1ull << 63, draw()};
  const std::uint64_t value = extremes[draw() % std::size(extremes)];
  switch (draw() % 4) {
    case 0:
      payload[at] = static_cast<char>(draw());
      break;
    case 1:
      std::memcpy(&payload[at], &value, std::min<std::size_t>(4, payload.size() - at));
      break;
    case 2:
      std::memcpy(&payload[at], &value, std::min<std::size_t>(8, payload.size() - at));
      break;
    default: {
      const double odd[] = {std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(), -1.0, 1e300, -1e300};
      const double number = odd[draw() % std::size(odd)];
      std::memcpy(&payload[at], &number, std::min<std::size_t>(8, payload.size() - at));
    }
  }
  return payload;
}

// The run's folder lies in memory where the system offers that: every resume flushes a dozen
// result files to disk.
fs::path runFolder() {
  const fs::path memory = "/dev/shm";
  const std::string name = "microcosm-checkpoint-" + fs::current_path().filename().string();
  return fs::is_directory(memory) ? memory / name : fs::current_path() / name;
}

// A run stopped after three iterations leaves its checkpoint and result files; each changed copy
// of the checkpoint is resumed in a fresh copy of that folder.
class CheckpointMutation : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(script_, kScript);
    fs::create_directories(folder_);
    {
      CerrCapture quiet;
      SettingsSnapshot::restoreDefaults();
      MiraProcessorTextOut stopped(nullptr, nullptr, nullptr, folder_);
      MiraProcessorTextOut::CheckpointOptions stopAfterThree;
      stopAfterThree.stopAfter = 3;
      stopped.setCheckpointOptions(stopAfterThree);
      stopped.processFileScript(script_.string());
    }
    for (const auto& entry : fs::directory_iterator(folder_)) {
      files_[entry.path().filename().string()] = readFile(entry.path());
    }
    original_ = files_.at(MiraProcessorTextOut::kCheckpointFile);
    ASSERT_GT(original_.size(), kHeaderBytes);
    payload_ = original_.substr(kHeaderBytes);
  }

  void TearDown() override {
    SettingsSnapshot::restoreDefaults();
    fs::remove_all(folder_);
  }

  // Resumes the checkpoint with `payload` and a checksum that fits it; true when it is refused.
  // A resumed run may end with an error of the model, as a script may.
  bool refused(const std::string& payload) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    for (const auto& [name, content] : files_) writeFile(folder_ / name, content);
    CerrCapture quiet;
    SettingsSnapshot::restoreDefaults();
    MiraProcessorTextOut processor(nullptr, nullptr, nullptr, folder_);
    try {
      processor.resumeFileScript(script_.string(), withHeader(original_, payload));
    } catch (const CheckpointError& refusal) {
      EXPECT_STRNE(refusal.what(), "");
      return true;
    } catch (const std::exception&) {
    }
    return false;
  }

  TempWorkDir dir_;
  const fs::path folder_ = runFolder();
  // Relative: the checkpoint records the path, and its bytes must not depend on where the
  // temporary folder lies.
  const fs::path script_ = "script.txt";
  std::map<std::string, std::string> files_;
  std::string original_;
  std::string payload_;
};

TEST_F(CheckpointMutation, AChangedCheckpointWithAFittingChecksumIsRefusedOrResumed) {
  std::mt19937_64 draw(2026);
  int refusals = 0;
  for (int copy = 0; copy < kCopies; ++copy) refusals += refused(changed(payload_, draw));
  EXPECT_GT(refusals, kCopies / 4) << refusals << " of " << kCopies << " refused";
}

// The largest 64-bit integer at every place (its upper half is the largest 32-bit one): a population
// so numbered overflowed its message, a substrate count so large sized the vessel's lists before
// they were checked, an iteration count so large overflowed as the run went on.
TEST_F(CheckpointMutation, TheLargestIntegerAtAnyPlaceIsRefusedOrResumed) {
  const std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  int refusals = 0;
  for (std::size_t at = 0; at + sizeof largest <= payload_.size(); ++at) {
    std::string payload = payload_;
    std::memcpy(&payload[at], &largest, sizeof largest);
    refusals += refused(payload);
  }
  EXPECT_GT(refusals, 0);
}

}  // namespace
