/*
 * Checks how RunManifest builds run.json. quoted escapes text for JSON and turns each byte that is
 * not valid UTF-8 into U+FFFD. start marks the run as running with a start time. finish fills in
 * the outcome, iterations, warnings, files and event counts, either from a RunReport or from a
 * finished processor, and write stores the text. The last test reads the file back through
 * RunManifestRecord::read to show that the kept sizes return as the same doubles.
 */
#include "control/RunManifest.h"

#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <vector>
#include <string>

#include <gtest/gtest.h>

#include "control/MiraProcessorTextOut.h"
#include "control/RunManifestRecord.h"
#include "control/Sha256.h"
#include "support/CerrCapture.h"
#include "support/TempWorkDir.h"

namespace {

TEST(RunManifestQuoting, EscapesWhatJsonRequiresAndKeepsUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\Users\\x", "\"C:\\\\Users\\\\x\""},
      {"tab\tline\nend\r", "\"tab\\tline\\nend\\r\""},
      {std::string("nul\0bell\x07", 9), "\"nul\\u0000bell\\u0007\""},
      {"Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\xA6\xA0", "\"Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\xA6\xA0\""},
      // Not UTF-8: a Latin-1 byte, a stray continuation byte, an overlong '/', a cut sequence.
      {"Zo\xEB", "\"Zo\\ufffd\""},
      {"\x80x", "\"\\ufffdx\""},
      {"\xC0\xAF", "\"\\ufffd\\ufffd\""},
      {"\xE2\x82", "\"\\ufffd\\ufffd\""},
  };
  // Each ill-formed byte gets its own U+FFFD, so the overlong pair C0 AF gives two, and so does
  // the cut-off pair E2 82.
  for (const auto& [text, json] : cases) EXPECT_EQ(RunManifest::quoted(text), json) << json;
}

class Manifest : public ::testing::Test {
 protected:
  // The member dir is constructed before this body runs, so the script is written inside the
  // temporary folder, and its bytes are the ones hashed below.
  Manifest() { std::ofstream("script.txt") << "DECLARE\nEND DECLARE\n"; }
  // every, threads and noSpectra are set away from their defaults, so the JSON must show them next
  // to the defaults of the other options.
  static RunManifest::Options options() {
    RunManifest::Options chosen;
    chosen.every = 7;
    chosen.threads = 2;
    chosen.noSpectra = true;
    return chosen;
  }
  // A plain substring search, so each check pins a whole line, commas and newline included.
  static bool has(const std::string& json, const std::string& line) {
    return json.find(line) != std::string::npos;
  }

  TempWorkDir dir;
};

// Before finish, the outcome is running at iteration 0, ended and seed are null, and files, events
// and sizes_at are empty.
TEST_F(Manifest, SaysRunningUntilTheRunEnds) {
  RunManifest manifest("script.txt", options());
  manifest.start();
  const std::string json = manifest.json();
  EXPECT_TRUE(has(json, "  \"script\": {\"path\": \"script.txt\", \"sha256\": \"" +
                            Sha256::of("DECLARE\nEND DECLARE\n") + "\"},\n"))
      << json;
  EXPECT_TRUE(has(json, "  \"options\": {\"every\": 7, \"threads\": 2, \"no_spectra\": true, "
                        "\"stop_when_extinct\": false, \"strict\": false, "
                        "\"checkpoint_every\": 0, \"sizes_at\": [], \"invasion_window\": 10},\n"))
      << json;
  EXPECT_TRUE(has(json, "  \"seed\": null,\n  \"seed_from_script\": false,\n")) << json;
  EXPECT_TRUE(std::regex_search(json, std::regex("\n  \"started\": \"\\d{4}-\\d\\d-\\d\\dT\\d\\d:"
                                                 "\\d\\d:\\d\\dZ\",\n  \"ended\": null,\n")))
      << json;
  EXPECT_TRUE(has(json, "  \"outcome\": {\"status\": \"running\", \"iteration\": 0},\n")) << json;
  // last stays null until finish gives the iteration reached.
  EXPECT_TRUE(has(json, "  \"recorded\": {\"every\": 7, \"first\": 0, \"last\": null},\n"));
  EXPECT_TRUE(has(json, "  \"files\": [],\n  \"events\": {},\n  \"sizes_at\": []\n}\n")) << json;
}

// The path is kept, but sha256 is null when the file cannot be read.
TEST_F(Manifest, AScriptThatCannotBeReadHasNoDigest) {
  RunManifest manifest("missing.txt", options());
  EXPECT_TRUE(has(manifest.json(), "\"sha256\": null}")) << manifest.json();
}

TEST_F(Manifest, AFailedRunGivesItsLineAndReason) {
  RunReport report;
  report.outcome = RunReport::Outcome::kFailed;
  report.failedLine = 12;
  report.failure = "a \"quoted\" reason";
  report.seeded = true;
  report.seed = 42;
  report.seedFromScript = true;
  report.warnings = 3;
  // The four counts appear in order as script_fired, script_refused, random_fired and
  // random_refused, as the expected JSON below shows.
  report.eventCounts["gene_loss"] = {0, 0, 2, 1};
  report.eventCounts["mutation"] = {1, 1, 0, 0};
  RunManifest manifest("script.txt", options());
  manifest.start();
  // 9 is the iteration reached; it becomes the outcome's iteration, iterations and recorded.last.
  manifest.finish(report, 9, {"popSize.txt", "spectra.pop0.txt"});
  ASSERT_TRUE(manifest.write("run.json"));
  const std::string json = dir.read("run.json");
  EXPECT_TRUE(has(json, "  \"seed\": 42,\n  \"seed_from_script\": true,\n")) << json;
  EXPECT_TRUE(std::regex_search(json, std::regex("\n  \"ended\": \"\\d{4}-\\d\\d-\\d\\dT")));
  EXPECT_TRUE(has(json, "  \"outcome\": {\"status\": \"failed\", \"iteration\": 9, \"line\": 12, "
                        "\"reason\": \"a \\\"quoted\\\" reason\"},\n  \"iterations\": 9,\n"))
      << json;
  EXPECT_TRUE(has(json, "  \"recorded\": {\"every\": 7, \"first\": 0, \"last\": 9},\n"));
  EXPECT_TRUE(has(json, "  \"warnings\": 3,\n"));
  EXPECT_TRUE(has(json, "  \"files\": [\"popSize.txt\", \"spectra.pop0.txt\"],\n"
                        "  \"events\": {\"gene_loss\": {\"script_fired\": 0, \"script_refused\": 0, "
                        "\"random_fired\": 2, \"random_refused\": 1}, \"mutation\": "
                        "{\"script_fired\": 1, \"script_refused\": 1, \"random_fired\": 0, "
                        "\"random_refused\": 0}},\n  \"sizes_at\": []\n}\n"))
      << json;
}

// Without END DECLARE, the outcome carries a fixed reason, and recorded is null rather than a
// range.
TEST_F(Manifest, AScriptWithoutDeclarationsRecordsNothing) {
  RunReport report;
  report.outcome = RunReport::Outcome::kNoEndDeclare;
  RunManifest manifest("script.txt", options());
  manifest.start();
  manifest.finish(report, 0, {});
  const std::string json = manifest.json();
  EXPECT_TRUE(has(json, "  \"outcome\": {\"status\": \"no_declaration\", \"iteration\": 0, "
                        "\"reason\": \"the script has no END DECLARE line, so no model was built "
                        "and no command ran\"},\n"))
      << json;
  EXPECT_TRUE(has(json, "  \"recorded\": null,\n")) << json;
}

// Written by a run that kept them, the sizes read back as the very doubles the run had.
TEST_F(Manifest, TheSizesAtTheAskedIterationsReadBackExactly) {
  std::ofstream("grow.txt") << "DECLARE\nNONSPECIFIC = 1\nSPECIFIC = 0\nSUBSTRATES_NS = 0.01\n"
                               "SUBSTRATES_SS = 0\nVOLUME = 1\nFLOW = 0.1\nCOMSUB = 0.02\n"
                               "POPULATION = 1\nSIZE = 1e6\nINCREASER = LIEBIG\nGENE_N = 1; "
                               "allele_values: 2; allele_concentrations: 1\nEND POP\n"
                               "END DECLARE\nITERATE = 7\n";
  // Constructing the processor writes to standard error, which is captured here so it does not
  // reach the test output.
  CerrCapture constructionMessage;
  MiraProcessorTextOut run(nullptr, nullptr, nullptr, std::filesystem::current_path());
  std::ostringstream messages;
  run.setMessageStream(&messages);
  // The iterations are given out of order, and 9 lies beyond the 7 that run. The options list them
  // sorted as [3, 7, 9], and only 3 and 7 get kept sizes, as the two entries checked below show.
  run.setSizesAtIterations({7, 3, 9});
  run.setInvasionWindow(4);
  run.processFileScript("grow.txt");
  RunManifest manifest("grow.txt", RunManifest::optionsOf(run));
  manifest.start();
  // Sizes are written only after finish, never while the run is still marked as running.
  EXPECT_TRUE(has(manifest.json(), "\n  \"sizes_at\": []\n}\n")) << "not while running";
  manifest.finish(run);
  ASSERT_TRUE(manifest.write("run.json"));
  EXPECT_TRUE(has(manifest.json(), "\"sizes_at\": [3, 7, 9], \"invasion_window\": 4}"));
  const std::optional<RunManifestRecord> record = RunManifestRecord::read(".");
  ASSERT_TRUE(record);
  std::map<long, std::vector<double>> kept;
  for (const RunRecords::Sizes& sizes : run.getRecords().sizesAt()) {
    kept[sizes.iteration] = sizes.sizes;
  }
  ASSERT_EQ(kept.size(), 2u);
  // The value is not what six significant digits would round it to, so the exact match below shows
  // that full double precision survives the round trip.
  EXPECT_NE(kept[3][0], 1.04473e+06) << "a size six digits do not hold";
  EXPECT_EQ(record->sizesAt, kept);
}

}  // namespace

