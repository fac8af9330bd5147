/*
 * Checks how the sweep reads back a run's folder. RunResult takes the last line of popSize.txt and
 * of dump.substr.txt, splits the substrate line at its NS and SS markers, counts one iteration per
 * popSize line after the first, and names the missing or malformed file in the error it throws.
 * RunMarker keeps run.done as one key=value line per field, closed by end. It treats a file
 * without that closing line as no marker, and it still reads markers in the earlier status=
 * layout.
 */
#include <fstream>
#include <stdexcept>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "support/TempWorkDir.h"
#include "sweep/RunMarker.h"
#include "sweep/RunResult.h"

namespace {

// Creates or truncates the file in the working directory; the temporary stream flushes and closes
// at the end of the statement.
void write(const std::string& file, const std::string& text) { std::ofstream(file) << text; }

TEST(RunResult, ReadsTheLastRecordedTimePoint) {
  TempWorkDir dir;
  // Three lines are iterations 0, 1 and 2, so iterations is 2; the last line has a third
  // population, and the trailing tabs add no empty field.
  write("popSize.txt", "1e+06\t100\t\n2e+06\t90\t\n3.5e+06\t80\t5\t\n");
  // In the last dump line, the values between NS and SS are the nonspecific substrates and those
  // after SS are the specific ones.
  write("dump.substr.txt", "NS\t10\t5\tSS\t0\t\nNS\t9.5\t4\tSS\t0.25\t\n");
  const RunResult result = RunResult::read(".");
  EXPECT_EQ(result.iterations, 2);
  EXPECT_EQ(result.sizes, (std::vector<std::string>{"3.5e+06", "80", "5"}));
  EXPECT_EQ(result.nonspecific, (std::vector<std::string>{"9.5", "4"}));
  EXPECT_EQ(result.specific, (std::vector<std::string>{"0.25"}));
}

TEST(RunResult, SubstratesOfOneKindAlone) {
  TempWorkDir dir;
  write("popSize.txt", "1\t\n");
  // A single popSize line is iteration 0, and nothing after SS leaves the specific list empty.
  write("dump.substr.txt", "NS\t2\tSS\t\n");
  const RunResult result = RunResult::read(".");
  EXPECT_EQ(result.iterations, 0);
  EXPECT_EQ(result.nonspecific, (std::vector<std::string>{"2"}));
  EXPECT_TRUE(result.specific.empty());
}

// Each case leaves out or corrupts one file; message is the exact text the thrown runtime_error
// must carry.
struct BrokenCase {
  const char* popSize;  // null: no file
  const char* dump;
  const char* message;
};

// gtest prints a failing parameter through this, so the report shows the expected message instead
// of raw bytes.
void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.message; }

class BrokenResult : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenResult, NamesTheFile) {
  TempWorkDir dir;
  if (GetParam().popSize) write("popSize.txt", GetParam().popSize);
  if (GetParam().dump) write("dump.substr.txt", GetParam().dump);
  // Returning normally fails the test; only std::runtime_error is caught, so any other exception
  // ends the test as an error.
  try {
    RunResult::read(".");
    FAIL() << "read";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  }
}

// The third case has both files, so only the dump line that starts with a number instead of NS can
// cause the throw.
INSTANTIATE_TEST_SUITE_P(Files, BrokenResult,
                         ::testing::Values(BrokenCase{nullptr, "NS\t1\t", "no popSize.txt"},
                                           BrokenCase{"1\t\n", nullptr, "no dump.substr.txt"},
                                           BrokenCase{"1\t\n", "1\t2\t\n",
                                                      "dump.substr.txt: a line does not start "
                                                      "with NS"}));

TEST(RunMarker, ReadsBackWhatWasWrittenOnOneLinePerField) {
  TempWorkDir dir;
  // With no run.done yet, read gives an empty optional.
  EXPECT_FALSE(RunMarker::read("."));
  RunMarker marker;
  marker.seconds = 2.5;
  marker.retry = true;
  marker.ranBy = "node7 rank 3";
  // The newline in the error comes back as a space, so the field stays on its one line.
  marker.error = "exit status 1:\nthe model failed";
  marker.write(".");
  const std::optional<RunMarker> read = RunMarker::read(".");
  ASSERT_TRUE(read);
  // outcome was never set, and it reads back as failed.
  EXPECT_EQ(read->outcome, "failed");
  EXPECT_FALSE(read->completed());
  EXPECT_TRUE(read->retry);
  EXPECT_EQ(read->ranBy, "node7 rank 3");
  EXPECT_EQ(read->seconds, 2.5);
  EXPECT_EQ(read->error, "exit status 1: the model failed");
  // write leaves no temporary file behind in the folder.
  EXPECT_FALSE(dir.exists("run.done.tmp"));
}

TEST(RunMarker, ATruncatedMarkerMeansAnIncompleteRun) {
  TempWorkDir dir;
  // Neither file ends with the end line, so both count as an unfinished run, whatever layout they
  // use.
  write("run.done", "status=ok\nretry=no\nseconds=1\nran_by=\nerror=\n");
  EXPECT_FALSE(RunMarker::read("."));
  write("run.done", "outcome=completed\nwarnings=0\nretry=no\nseconds=1\nran_by=\nerror=\n");
  EXPECT_FALSE(RunMarker::read("."));
}

TEST(RunMarker, RecordsTheOutcomeInTheWordsOfRunJsonWithTheWarningCount) {
  TempWorkDir dir;
  RunMarker marker;
  marker.outcome = "stopped_on_warning";
  marker.warnings = 1;
  marker.write(".");
  // Fields are written in this fixed order with end last; seconds 0 and the empty ran_by and error
  // are the defaults.
  EXPECT_EQ(dir.read("run.done"),
            "outcome=stopped_on_warning\nwarnings=1\nretry=no\nseconds=0\nran_by=\nerror=\nend\n");
  const std::optional<RunMarker> read = RunMarker::read(".");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->outcome, "stopped_on_warning");
  EXPECT_EQ(read->warnings, 1L);
  // stopped_on_warning has no summary word of its own and shows as failed.
  EXPECT_EQ(read->summaryStatus(), "failed");
}

// status is what the marker file holds; outcome and completed are what read must derive from it.
struct EarlierMarker {
  const char* status;  // the word a marker of the previous version holds
  const char* outcome;
  bool completed;
};

void PrintTo(const EarlierMarker& c, std::ostream* out) { *out << c.status; }

class EarlierMarkers : public ::testing::TestWithParam<EarlierMarker> {};

// A sweep folder of the previous version resumes: its markers keep their meaning, and the
// summary shows them as before.
TEST_P(EarlierMarkers, KeepTheirMeaningAndSummaryWord) {
  TempWorkDir dir;
  write("run.done", std::string("status=") + GetParam().status +
                        "\nretry=no\nseconds=1.5\nran_by=here\nerror=\nend\n");
  const std::optional<RunMarker> marker = RunMarker::read(".");
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->outcome, GetParam().outcome);
  EXPECT_EQ(marker->completed(), GetParam().completed);
  EXPECT_EQ(marker->summaryStatus(), GetParam().status);
  EXPECT_EQ(marker->seconds, 1.5);
  EXPECT_EQ(marker->ranBy, "here");
}

// Both ok and warnings mean a completed run, yet the summary still gives back the word that the
// file held.
INSTANTIATE_TEST_SUITE_P(Words, EarlierMarkers,
                         ::testing::Values(EarlierMarker{"ok", "completed", true},
                                           EarlierMarker{"warnings", "completed", true},
                                           EarlierMarker{"failed", "failed", false},
                                           EarlierMarker{"interrupted", "interrupted", false}));

}  // namespace
