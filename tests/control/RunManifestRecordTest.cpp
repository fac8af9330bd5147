// The C++ reading of run.json (the sweep's, the runner's), on a file of every state a run folder can be in
// (tests/data/run_json: the files and expected.csv, what every reader must take from each).
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempWorkDir.h"
#include "control/RunManifestRecord.h"

namespace {

const std::filesystem::path kFixtures = RUN_JSON_FIXTURES;

// The rows of expected.csv after its header; the last field (first_warning) may hold commas.
std::vector<std::string> expectedRows() {
  std::ifstream in(kFixtures / "expected.csv");
  std::vector<std::string> rows;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    if (!line.empty()) rows.push_back(line);
  }
  return rows;
}

std::string fixtureOf(const std::string& row) { return row.substr(0, row.find(',')); }

std::string text(const std::optional<long>& value) { return value ? std::to_string(*value) : ""; }

// The record as a row of expected.csv.
std::string rowOf(const std::string& fixture, const RunManifestRecord& record) {
  return fixture + "," + record.status + "," + (record.ended() ? "yes" : "no") + "," +
         text(record.iterations) + "," + text(record.recordedEvery) + "," +
         text(record.recordedLast) + "," + text(record.warnings) + "," + record.firstWarning;
}

TEST(RunManifestRecord, ReadsEveryStateOfARunFolderAsExpected) {
  const std::vector<std::string> rows = expectedRows();
  ASSERT_FALSE(rows.empty()) << "no rows in " << (kFixtures / "expected.csv");
  for (const std::string& expected : rows) {
    const std::string fixture = fixtureOf(expected);
    SCOPED_TRACE(fixture);
    TempWorkDir dir;
    std::filesystem::copy_file(kFixtures / (fixture + ".json"), RunManifestRecord::kFileName);
    const std::optional<RunManifestRecord> record = RunManifestRecord::read(".");
    ASSERT_TRUE(record);
    EXPECT_EQ(rowOf(fixture, *record), expected);
  }
}

// The sizes kept are the very doubles written, the largest and the smallest included; a run
// still going has none yet.
TEST(RunManifestRecord, ReadsTheSizesKeptAtTheAskedIterationsExactly) {
  using Kept = std::map<long, std::vector<double>>;
  const Kept reached = {{0, {1e6, 0}}, {50, {24258400000.000004, 0.1}}};
  Kept all = reached;
  all[100] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()};
  const std::pair<const char*, Kept> cases[] = {
      {"completed", all}, {"interrupted", reached}, {"running", {}}, {"no_declaration", {}}};
  for (const auto& [fixture, kept] : cases) {
    SCOPED_TRACE(fixture);
    TempWorkDir dir;
    std::filesystem::copy_file(kFixtures / (std::string(fixture) + ".json"),
                               RunManifestRecord::kFileName);
    const std::optional<RunManifestRecord> record = RunManifestRecord::read(".");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->sizesAt, kept);
  }
}

// null is absent; a text that reads "null" is a text; numbers out of range or of the wrong kind
// are absent rather than wrapped or rounded.
TEST(RunManifestRecord, KeepsNullATextAndANumberApart) {
  TempWorkDir dir;
  std::ofstream(RunManifestRecord::kFileName)
      << R"({"outcome": {"status": "completed", "reason": null}, "iterations": 1.5e3,)"
      << R"( "recorded": {"every": 0, "last": 99999999999999999999}, "warnings": -1,)"
      << R"( "first_warning": "null", "events": {"mutation": {"script_fired": 2, "random_fired": null}}})";
  const std::optional<RunManifestRecord> record = RunManifestRecord::read(".");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->status, "completed");
  EXPECT_EQ(record->reason, "");
  EXPECT_FALSE(record->iterations);
  EXPECT_FALSE(record->recordedEvery);
  EXPECT_FALSE(record->recordedLast);
  EXPECT_FALSE(record->warnings);
  EXPECT_EQ(record->firstWarning, "null");
  EXPECT_EQ(record->events.at("mutation").fired, 2);
}

// Entries without an iteration of at least 0 are left out; a size that is no number reads as
// NaN, so that the sizes keep their populations' places; a runner that records no sizes_at leaves
// none.
TEST(RunManifestRecord, LeavesOutMalformedSizesAtEntries) {
  TempWorkDir dir;
  std::ofstream(RunManifestRecord::kFileName)
      << R"({"outcome": {"status": "completed"}, "sizes_at": [)"
      << R"({"iteration": 0, "sizes": [1000000.0, 0.10000000000000001]},)"
      << R"({"iteration": 5, "sizes": []}, {"iteration": -1, "sizes": [1]},)"
      << R"({"iteration": 7, "sizes": [1, null]}, {"sizes": [2]}]})";
  const std::optional<RunManifestRecord> record = RunManifestRecord::read(".");
  ASSERT_TRUE(record);
  ASSERT_EQ(record->sizesAt.size(), 3u);
  EXPECT_EQ(record->sizesAt.at(0), (std::vector<double>{1e6, 0.1}));
  EXPECT_TRUE(record->sizesAt.at(5).empty());
  ASSERT_EQ(record->sizesAt.at(7).size(), 2u);
  EXPECT_EQ(record->sizesAt.at(7)[0], 1);
  EXPECT_TRUE(std::isnan(record->sizesAt.at(7)[1]));
  std::ofstream(RunManifestRecord::kFileName) << R"({"outcome": {"status": "completed"}})";
  EXPECT_TRUE(RunManifestRecord::read(".")->sizesAt.empty());
}

// A run.json cut short or not JSON at all is no manifest: the result files are read instead.
TEST(RunManifestRecord, AnUnreadableManifestIsNone) {
  TempWorkDir dir;
  std::ofstream(RunManifestRecord::kFileName) << R"({"outcome": {"status": "completed"}, "warnings": 2)";
  EXPECT_FALSE(RunManifestRecord::read("."));
  for (const std::string& text : {std::string("[]"), std::string(100000, '[')}) {
    std::ofstream(RunManifestRecord::kFileName) << text;
    EXPECT_FALSE(RunManifestRecord::read(".")) << text.substr(0, 10);
  }
}

}  // namespace
