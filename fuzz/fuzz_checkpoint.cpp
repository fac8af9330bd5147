// Resumes runs from changed copies of real checkpoints. Before the first input, runs of small
// scripts (phages, transfers, gene losses, stochastic iterations, ADD_CELLS, files recording
// every n-th iteration) are stopped after a few iterations; their checkpoints and folders are
// kept, so the checkpoints are always those of the library being fuzzed. Each
// input picks one, changes the checkpoint's sections, refits the section lengths, the payload's
// length and its checksum (so that every change reaches the restore code), and resumes the run
// in a fresh copy of its folder. The resumption is refused with CheckpointError or goes on to
// the script's end: a crash, a hang, a sanitizer report, an allocation beyond the fuzzer's
// limit, a resumed run that fails inside a standard container (an index or size the restore let
// through) or a checkpoint written by a resumed run that the next resumption refuses is a finding.
//
// An input is a list of edit instructions, read by this target, rather than a whole checkpoint
// changed by a custom mutator: the instructions name places by section number and offset, so an
// input stays a few dozen bytes, libFuzzer's own mutations of it stay meaningful (a changed byte
// is another place or value, never a broken checksum), and a saved finding still means
// something after the fields inside the sections change. Only the generic layout is assumed:
// the header ("MICROCOSM-CHECKPOINT", uint32 version, uint64 payload length, uint64 checksum)
// and sections of a text name, a uint64 length and the values.
//
// Input: byte 0 chooses the checkpoint (bits 0-1) and the resumed run's options: bit 2 writes a
// checkpoint after every iteration, bit 3 stops after one more iteration and resumes the
// checkpoint so written (in the same folder). Then up to kMaxEdits edits of kEditBytes bytes:
// operation, section, offset (uint16, little-endian, taken modulo the section's length) and
// eight bytes of operands.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "FuzzLimits.h"
#include "control/CheckpointFile.h"
#include "control/MiraProcessorTextOut.h"
#include "control/SettingsSnapshot.h"

namespace fs = std::filesystem;

namespace {

const std::string kMagic = "MICROCOSM-CHECKPOINT";
// The magic text and the version; then the payload's length and checksum.
constexpr std::size_t kFixedHeaderBytes = 20 + 4;
constexpr std::size_t kHeaderBytes = kFixedHeaderBytes + 8 + 8;
constexpr std::size_t kEditBytes = 12;
constexpr std::size_t kMaxEdits = 16;
const fs::path kRunFolder = "run";

// Two cell populations with N, S and P genes, a phage, random mutations, transfers and gene
// losses, an inflow pattern, a scripted transfer and ADD_CELLS between stochastic commands.
const char* const kCommunity = R"(DECLARE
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
S_ITERATE = 3
HGT = acceptor: 1; donor: 2; gene_type: N; sub_num: 1; p_size: 1e6
ADD_CELLS = pop: 2; size: 1e6
S_ITERATE = 2
GENE_LOSS = pop: 1; gene_type: N; sub_num: 2; count: 0.3
ITERATE = 2
)";

// A phage that infects the first population (the second is immune), a population declared empty
// and brought in by ADD_CELLS, phages added during the run, then stochastic iterations.
const char* const kPhages = R"(DECLARE
NONSPECIFIC = 1
SPECIFIC = 0
VOLUME = 1
FLOW = 0.1
SUBSTRATES_NS = 10
SUBSTRATES_SS = 0
COMSUB = 10
RANDOM_SEED = 3
K_N_PHAGE = 1e-9
MUT_PROBABILITY = 0.5
POPULATION = 1
SIZE = 1e8
K_DEATH = 1e-13
INCREASER = LIEBIG
GENE_N = 1; allele_values: 1.0, 0.7; allele_concentrations: 0.6, 0.4
END POP
POPULATION = 2
SIZE = 1e8
K_DEATH = 1e-13
INCREASER = LIEBIG
GENE_N = 1; allele_values: 0.8; allele_concentrations: 1
GENE_I = 1; allele_values: 1.0; allele_concentrations: 1
END POP
POPULATION = 3
SIZE = 0
INCREASER = LIEBIG
GENE_N = 1; allele_values: 2; allele_concentrations: 1
END POP
PHAGE = 4
SIZE = 1e9
GENE_V = 1; allele_values: 2.0; allele_concentrations: 1
END PHAGE
END DECLARE
ITERATE = 2
ADD_CELLS = pop: 3; size: 1000
ADD_PHAGE = type: 0; p_size: 1e9; virulence: 3
S_ITERATE = 3
ITERATE = 1
)";

struct RunSetting {
  const char* script;
  const char* scriptName;
  MiraProcessorTextOut::OutputOptions output;
  long stopAfter;
};

// The runner's options (bounded memory, --every, --no-spectra, --stop-when-extinct) and the
// library's defaults; stopped inside a stochastic command and between commands.
std::vector<RunSetting> runSettings() {
  MiraProcessorTextOut::OutputOptions full;
  MiraProcessorTextOut::OutputOptions everySecond;
  everySecond.every = 2;
  everySecond.boundedMemory = true;
  MiraProcessorTextOut::OutputOptions thin;
  thin.boundedMemory = true;
  thin.spectra = false;
  thin.stopWhenExtinct = true;
  MiraProcessorTextOut::OutputOptions everyThird;
  everyThird.every = 3;
  return {{kCommunity, "community.txt", full, 2},
          {kCommunity, "community.txt", everySecond, 4},
          {kPhages, "phages.txt", thin, 2},
          {kPhages, "phages.txt", everyThird, 4}};
}

struct Section {
  std::string name;
  std::string body;
  // The length written in place of the body's own, once an edit has set it.
  std::optional<std::uint64_t> length;
};

// A stopped run: its checkpoint, split into sections, and the other files of its folder.
struct StoppedRun {
  std::string scriptName;
  long stoppedAt = 0;
  std::string fixedHeader;
  std::vector<Section> sections;
  std::map<std::string, std::string> files;
};

template <typename T>
T readAt(const std::string& bytes, std::size_t at) {
  T v;
  std::memcpy(&v, bytes.data() + at, sizeof v);
  return v;
}

template <typename T>
void writeAt(std::string& bytes, std::size_t at, T v) {
  std::memcpy(&bytes[at], &v, sizeof v);
}

template <typename T>
void append(std::string& bytes, T v) {
  bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
}

std::uint64_t readWidth(const std::string& bytes, std::size_t at, std::size_t width) {
  std::uint64_t v = 0;
  std::memcpy(&v, bytes.data() + at, width);
  return v;
}

void writeWidth(std::string& bytes, std::size_t at, std::size_t width, std::uint64_t v) {
  std::memcpy(&bytes[at], &v, width);
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "fuzz_checkpoint: %s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

// The sections of a payload: a text name (uint64 length and bytes), a uint64 length, the body.
std::vector<Section> sectionsOf(const std::string& payload) {
  std::vector<Section> sections;
  std::size_t at = 0;
  const auto take = [&](std::uint64_t bytes) {
    if (bytes > payload.size() - at) fail("a checkpoint's sections do not fill its payload");
    const std::string part = payload.substr(at, static_cast<std::size_t>(bytes));
    at += static_cast<std::size_t>(bytes);
    return part;
  };
  while (at < payload.size()) {
    Section section;
    section.name = take(readAt<std::uint64_t>(take(8), 0));
    section.body = take(readAt<std::uint64_t>(take(8), 0));
    sections.push_back(std::move(section));
  }
  return sections;
}

std::string checkpointOf(const std::string& fixedHeader, const std::vector<Section>& sections) {
  std::string payload;
  for (const Section& section : sections) {
    append<std::uint64_t>(payload, section.name.size());
    payload += section.name;
    append<std::uint64_t>(payload, section.length.value_or(section.body.size()));
    payload += section.body;
  }
  std::string file = fixedHeader;
  append<std::uint64_t>(file, payload.size());
  append<std::uint64_t>(file, CheckpointFile::hash(payload));
  return file + payload;
}

// The construction line and the run's messages on the console are not of interest.
class QuietConsole {
 public:
  QuietConsole() : terminal_(std::cerr.rdbuf(ignored_.rdbuf())) {}
  ~QuietConsole() { std::cerr.rdbuf(terminal_); }
  QuietConsole(const QuietConsole&) = delete;
  QuietConsole& operator=(const QuietConsole&) = delete;

 private:
  std::ostringstream ignored_;
  std::streambuf* terminal_;
};

// The files a run of `setting` leaves in its folder when it stops.
std::map<std::string, std::string> filesOfStoppedRun(const RunSetting& setting) {
  writeFile(setting.scriptName, setting.script);
  const fs::path folder = "stopped";
  fs::remove_all(folder);
  fs::create_directories(folder);
  startFreshForProcessor();
  {
    const QuietConsole quiet;
    MiraProcessorTextOut run(nullptr, nullptr, nullptr, folder);
    run.setOutputOptions(setting.output);
    MiraProcessorTextOut::CheckpointOptions stop;
    stop.stopAfter = setting.stopAfter;
    run.setCheckpointOptions(stop);
    try {
      run.processFileScript(setting.scriptName);
    } catch (const std::exception& error) {
      fail(std::string("the run of ") + setting.scriptName + " failed: " + error.what());
    }
  }
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = readFile(entry.path());
  }
  fs::remove_all(folder);
  return files;
}

StoppedRun stoppedRun(const RunSetting& setting) {
  StoppedRun stopped{setting.scriptName, setting.stopAfter, "", {}, filesOfStoppedRun(setting)};
  const auto checkpoint = stopped.files.find(MiraProcessorTextOut::kCheckpointFile);
  if (checkpoint == stopped.files.end()) {
    fail(std::string("the run of ") + setting.scriptName + " left no checkpoint");
  }
  const std::string bytes = checkpoint->second;
  stopped.files.erase(checkpoint);
  if (bytes.size() < kHeaderBytes || bytes.compare(0, kMagic.size(), kMagic) != 0 ||
      readAt<std::uint64_t>(bytes, kFixedHeaderBytes) != bytes.size() - kHeaderBytes) {
    fail("a checkpoint's header is not the one this target knows");
  }
  stopped.fixedHeader = bytes.substr(0, kFixedHeaderBytes);
  stopped.sections = sectionsOf(bytes.substr(kHeaderBytes));
  if (checkpointOf(stopped.fixedHeader, stopped.sections) != bytes) {
    fail("a checkpoint is not made again from its sections");
  }
  return stopped;
}

// Counts, indexes and sizes a reader must not trust, many of them near the value in place.
std::uint64_t interesting(std::uint8_t choice, std::uint64_t current) {
  switch (choice % 16) {
    case 0: return 0;
    case 1: return 1;
    case 2: return ~0ull;  // -1
    case 3: return current + 1;
    case 4: return current - 1;
    case 5: return current * 2;
    case 6: return std::numeric_limits<std::int32_t>::max();
    case 7: return 1ull << 31;
    case 8: return static_cast<std::uint64_t>(std::int64_t{std::numeric_limits<std::int32_t>::min()});
    case 9: return std::numeric_limits<std::int64_t>::max();
    case 10: return 1ull << 40;
    case 11: return 1ull << 63;
    case 12: return std::numeric_limits<std::uint32_t>::max();
    case 13: return 1ull << 32;
    case 14: return current + (1ull << 32);
    default: return 0xFFFF;
  }
}

double oddNumber(std::uint8_t choice) {
  const double odd[] = {std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(),
                        -1.0,
                        0.0,
                        -0.0,
                        std::numeric_limits<double>::denorm_min(),
                        std::numeric_limits<double>::max(),
                        1e300,
                        3.5e38,
                        2147483648.0,
                        9.3e18,
                        1e-300,
                        0.5};
  return odd[choice % std::size(odd)];
}

// The places where a uint64 could be a list's count (or a text's length): items of at least one
// byte each fit in the rest of the section.
std::vector<std::size_t> countPlaces(const std::string& body, bool withEmpty) {
  std::vector<std::size_t> places;
  for (std::size_t at = 0; at + 8 <= body.size(); ++at) {
    const std::uint64_t count = readAt<std::uint64_t>(body, at);
    if ((withEmpty || count > 0) && count <= body.size() - at - 8) places.push_back(at);
  }
  return places;
}

// The bounds of the `count` entries of a list at `at` + 8, for an item of the layout `choice`
// names (fixed sizes, a text, a text and a number); empty when they do not fit.
std::vector<std::pair<std::size_t, std::size_t>> entries(const std::string& body, std::size_t at,
                                                         std::uint64_t count, std::uint8_t choice) {
  static const std::size_t fixed[] = {1, 2, 4, 8, 12, 16, 24, 32};
  const std::size_t layout = choice % (std::size(fixed) + 2);
  std::vector<std::pair<std::size_t, std::size_t>> bounds;
  std::size_t start = at + 8;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::size_t bytes = 0;
    if (layout < std::size(fixed)) {
      bytes = fixed[layout];
    } else {
      if (start + 8 > body.size()) return {};
      const std::uint64_t text = readAt<std::uint64_t>(body, start);
      if (text > body.size()) return {};
      bytes = 8 + static_cast<std::size_t>(text) + (layout == std::size(fixed) ? 0 : 8);
    }
    if (bytes > body.size() - start) return {};
    bounds.emplace_back(start, start + bytes);
    start += bytes;
  }
  return bounds;
}

enum Operation : std::uint8_t {
  kSetInteger,  // an integer of 1, 2, 4 or 8 bytes set to an interesting value
  kSetNumber,   // a float or a double set to an odd value
  kSetRaw32,    // four bytes of the operands
  kSetRaw64,    // eight bytes of the operands
  kSetCount,    // a place that holds a count set to an interesting value
  kCutEntry,    // a list's entry removed, its count lowered
  kCopyEntry,   // a list's entry doubled, its count raised
  kInsertBytes,
  kEraseBytes,
  kSetSectionLength,  // the section's length no longer refitted
  kDropSection,
  kCopySection,
  kSwapSections,  // with the next one
  kSetVersion,    // the header's version near its own
  kOperationCount
};

struct Edit {
  std::uint8_t operation;
  std::uint8_t section;
  std::uint16_t offset;
  std::uint8_t operands[8];
};

Edit editAt(const std::uint8_t* data) {
  Edit edit;
  edit.operation = data[0] % kOperationCount;
  edit.section = data[1];
  edit.offset = static_cast<std::uint16_t>(data[2] | data[3] << 8);
  std::memcpy(edit.operands, data + 4, sizeof edit.operands);
  return edit;
}

// A list's entry cut or doubled (`copy`) at a place that holds a count.
void changeEntries(std::string& body, const Edit& edit, bool copy) {
  const std::vector<std::size_t> places = countPlaces(body, false);
  if (places.empty()) return;
  const std::size_t at = places[edit.offset % places.size()];
  const std::uint64_t count = readAt<std::uint64_t>(body, at);
  const auto bounds = entries(body, at, count, edit.operands[0]);
  if (bounds.empty()) return;
  const auto [start, end] = bounds[edit.operands[1] % bounds.size()];
  if (copy) {
    body.insert(end, body.substr(start, end - start));
  } else {
    body.erase(start, end - start);
  }
  writeAt<std::uint64_t>(body, at, copy ? count + 1 : count - 1);
}

void changeBody(std::string& body, const Edit& edit) {
  static const std::size_t widths[] = {1, 2, 4, 8};
  const std::size_t width = widths[edit.operands[0] % 4];
  // An offset where `bytes` bytes fit; none in a shorter body.
  const auto place = [&](std::size_t bytes) -> std::optional<std::size_t> {
    if (body.size() < bytes) return std::nullopt;
    return edit.offset % (body.size() - bytes + 1);
  };
  switch (edit.operation) {
    case kSetInteger:
      if (const auto at = place(width)) {
        writeWidth(body, *at, width, interesting(edit.operands[1], readWidth(body, *at, width)));
      }
      break;
    case kSetNumber: {
      const double number = oddNumber(edit.operands[1]);
      if (edit.operands[0] % 2 == 0) {
        if (const auto at = place(4)) writeAt(body, *at, static_cast<float>(number));
      } else if (const auto at = place(8)) {
        writeAt(body, *at, number);
      }
      break;
    }
    case kSetRaw32:
    case kSetRaw64: {
      const std::size_t bytes = edit.operation == kSetRaw32 ? 4 : 8;
      if (const auto at = place(bytes)) std::memcpy(&body[*at], edit.operands, bytes);
      break;
    }
    case kSetCount: {
      const std::vector<std::size_t> places = countPlaces(body, true);
      if (places.empty()) break;
      const std::size_t at = places[edit.offset % places.size()];
      writeAt(body, at, interesting(edit.operands[1], readAt<std::uint64_t>(body, at)));
      break;
    }
    case kCutEntry:
    case kCopyEntry:
      changeEntries(body, edit, edit.operation == kCopyEntry);
      break;
    case kInsertBytes:
      body.insert(edit.offset % (body.size() + 1),
                  reinterpret_cast<const char*>(edit.operands + 1), 1 + edit.operands[0] % 7);
      break;
    case kEraseBytes:
      if (!body.empty()) body.erase(edit.offset % body.size(), width);
      break;
    default:
      break;
  }
}

void applyEdit(std::string& fixedHeader, std::vector<Section>& sections, const Edit& edit) {
  if (edit.operation == kSetVersion) {
    const std::uint32_t version = readAt<std::uint32_t>(fixedHeader, kMagic.size());
    const std::uint32_t near[] = {version - 1, version - 2, version + 1, 0, 1, ~0u};
    writeAt(fixedHeader, kMagic.size(), near[edit.operands[0] % std::size(near)]);
    return;
  }
  if (sections.empty()) return;
  const std::size_t index = edit.section % sections.size();
  Section& section = sections[index];
  switch (edit.operation) {
    case kSetSectionLength:
      section.length = interesting(edit.operands[1], section.body.size());
      break;
    case kDropSection:
      sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(index));
      break;
    case kCopySection:
      sections.insert(sections.begin() + static_cast<std::ptrdiff_t>(index), section);
      break;
    case kSwapSections:
      std::swap(section, sections[(index + 1) % sections.size()]);
      break;
    default:
      changeBody(section.body, edit);
  }
}

// The checkpoint (and the folder's other files) as a stopped run leaves them, in a fresh folder.
void layOutFolder(const StoppedRun& run, const std::string& checkpoint) {
  std::error_code ignored;
  fs::remove_all(kRunFolder, ignored);
  fs::create_directories(kRunFolder);
  for (const auto& [name, content] : run.files) writeFile(kRunFolder / name, content);
  writeFile(kRunFolder / MiraProcessorTextOut::kCheckpointFile, checkpoint);
}

// The container messages of the standard library, which the model's own errors never are: the
// resumed run met an index or a size that its restore let through.
bool containerFault(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return true;
  if (dynamic_cast<const std::length_error*>(&error) != nullptr) return true;
  const std::string what = error.what();
  for (const char* prefix : {"vector::", "basic_string::", "map::at", "unordered_map::at",
                             "deque::", "bitset::", "array::at"}) {
    if (what.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

enum class Outcome { kRefused, kStopped, kEnded };

struct Resumption {
  Outcome outcome;
  std::string refusal;
};

Resumption resume(const StoppedRun& run, const std::string& checkpoint,
                  const MiraProcessorTextOut::CheckpointOptions& options) {
  startFreshForProcessor();
  const QuietConsole quiet;
  MiraProcessorTextOut processor(nullptr, nullptr, nullptr, kRunFolder);
  processor.setCheckpointOptions(options);
  try {
    processor.resumeFileScript(run.scriptName, checkpoint);
  } catch (const CheckpointError& refusal) {
    if (std::string(refusal.what()).empty()) fail("a checkpoint was refused without a reason");
    return {Outcome::kRefused, refusal.what()};
  } catch (const std::exception& error) {
    // A resumed run may end with an error of the model, as a script may.
    if (containerFault(error)) {
      fail(std::string("the resumed run failed in the standard library (gdb's \"catch throw\" "
                       "shows where): ") + error.what());
    }
  }
  return {processor.stopReason().empty() ? Outcome::kEnded : Outcome::kStopped, ""};
}

// Made at the first input rather than in LLVMFuzzerInitialize: the runs need the work folder,
// and entering it before libFuzzer has read its inputs would lose their relative paths. Each
// unchanged checkpoint must resume.
const std::vector<StoppedRun>& stoppedRuns() {
  static const std::vector<StoppedRun> runs = [] {
    std::vector<StoppedRun> made;
    for (const RunSetting& setting : runSettings()) {
      StoppedRun run = stoppedRun(setting);
      const std::string checkpoint = checkpointOf(run.fixedHeader, run.sections);
      layOutFolder(run, checkpoint);
      const Resumption unchanged = resume(run, checkpoint, {});
      if (unchanged.outcome == Outcome::kRefused) {
        fail("the unchanged checkpoint of " + run.scriptName + " was refused: " +
             unchanged.refusal);
      }
      made.push_back(std::move(run));
    }
    return made;
  }();
  return runs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 + kMaxEdits * kEditBytes) return -1;
  enterWorkFolder();
  const std::vector<StoppedRun>& runs = stoppedRuns();
  const StoppedRun& run = runs[(data[0] & 3u) % runs.size()];
  std::string fixedHeader = run.fixedHeader;
  std::vector<Section> sections = run.sections;
  for (std::size_t at = 1; at + kEditBytes <= size; at += kEditBytes) {
    applyEdit(fixedHeader, sections, editAt(data + at));
  }
  const std::string checkpoint = checkpointOf(fixedHeader, sections);
  layOutFolder(run, checkpoint);
  MiraProcessorTextOut::CheckpointOptions options;
  if (data[0] & 4) options.every = 1;
  const bool again = (data[0] & 8) != 0;
  if (again) options.stopAfter = run.stoppedAt + 1;
  if (resume(run, checkpoint, options).outcome == Outcome::kStopped && again) {
    const std::string written = readFile(kRunFolder / MiraProcessorTextOut::kCheckpointFile);
    const Resumption second = resume(run, written, {});
    if (second.outcome == Outcome::kRefused) {
      fail("a checkpoint written by a resumed run was refused: " + second.refusal);
    }
  }
  // What the run left in the process (the substrate lines, the registries) is freed now: memory
  // that outlives an input makes the fuzzer run it again to look for leaks.
  SettingsSnapshot::restoreDefaults();
  return 0;
}
