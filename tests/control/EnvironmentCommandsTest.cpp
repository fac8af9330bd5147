#include <cstdlib>
#include <map>

#include <gtest/gtest.h>

#include "control/Settings.h"
#include "populations/PhagePolymorphPopulation.h"
#include "support/ScriptRun.h"

namespace {

// Three nonspecific substrates (inflow 10, 20, 30) and two specific ones, no populations.
const Lines kVessel = {"DECLARE",        "NONSPECIFIC = 3", "SPECIFIC = 2",
                       "SUBSTRATES_NS = 1, 2, 3", "SUBSTRATES_SS = 4, 8", "VOLUME = 1",
                       "FLOW = 0.1",     "COMSUB = 10, 20, 30", "RANDOM_SEED = 9",
                       "END DECLARE"};

Lines commands(const Lines& lines) {
  Lines script = kVessel;
  script.insert(script.end(), lines.begin(), lines.end());
  return script;
}

class Commands : public Run {
 protected:
  // The log without its first line, the seed.
  std::string messages() const {
    const std::string text = log();
    // If the log held no newline, find returns npos and npos + 1 wraps to 0, so the whole log
    // comes back.
    return text.substr(text.find('\n') + 1);
  }
  // The reference points into the current processor's environment and lasts only as long as that
  // processor.
  const std::vector<float>& inflow() const { return processor->environment->inflowNS; }
};

TEST_F(Commands, SetNsChangesOneInflowAndEndsItsPattern) {
  run(commands({"NS_PATTERN = 2; CONCENTRATIONS: 1; DURATIONS: 5", "SET_NS = 2:0.5",
                "SET_NSSC = 4:1", "SET_NSPEC_CONCENTRATION = 2", "SET_NS = 1:nan"}));
  EXPECT_EQ(inflow(), std::vector<float>({10, 0.5f, 30}));
  EXPECT_EQ(processor->nsPatternStart[1], OpenProcessor::kNoPattern);
  EXPECT_EQ(messages(),
            "Iter 0:\tNS Pattern added: substrate 2: [1, 5]\n"
            "Iter 0:\tNON SPECIFIC SUBSTRATE concentration became 0.5 (was 20)\n"
            "Warning! Script line 13: SET_NS: there is no nonspecific substrate 4 (the vessel "
            "has 3) (command ignored)\n"
            "Wrong number of arguments in command SET_NSSC: 1\n"
            "Warning! Script line 15: SET_NS: the concentration is not finite (command ignored)\n");
}

// An unreadable substrate number would otherwise silently name substrate 1.
TEST_F(Commands, UnreadableSubstrateNumbersAreRefused) {
  run(commands({"BUFFER_ON = S:1:2", "SET_NS = x:5", "BUFFER_ON = S:x:1", "BUFFER_OFF = S:y"}));
  EXPECT_EQ(inflow(), std::vector<float>({10, 20, 30}));
  EXPECT_EQ(processor->environment->buffers, (std::map<int, float>{{0, 2.0f}}));
  EXPECT_EQ(messages(),
            "Warning! Script line 12: SET_NS: cannot read the substrate number \"x\" (command "
            "ignored)\n"
            "Warning! Script line 13: BUFFER_ON: cannot read the substrate number \"x\" (command "
            "ignored)\n"
            "Warning! Script line 14: BUFFER_OFF: cannot read the substrate number \"y\" (command "
            "ignored)\n");
}

TEST_F(Commands, SetFlowTellsThePopulationsAndRefusesWhatIsNoFlow) {
  run(commands({"SET_F = 0.25", "SET_FLOW = abc", "SET_FLOW = 1.5", "SET_FLOW = inf"}));
  // SET_F is read as SET_FLOW. The unreadable "abc" and the out-of-range 1.5 keep the flow at
  // 0.25, while "inf" is refused with its own message.
  EXPECT_EQ(processor->environment->flow, 0.25f);
  EXPECT_EQ(messages(),
            "Iter 0:\tFlow became 0.25 (was 0.1)\n"
            "Warning! Script line 12: SET_FLOW: \"abc\" is not a flow between 0 and 1 (the flow "
            "stays 0.25)\n"
            "Warning! Script line 13: SET_FLOW: \"1.5\" is not a flow between 0 and 1 (the flow "
            "stays 0.25)\n"
            "Warning! Script line 14: SET_FLOW: \"inf\" is not a finite number (command ignored)\n");
}

TEST_F(Commands, BuffersHoldSpecificSubstratesAfterEveryIteration) {
  run(commands({"BUFFER_ON = S:1:2.5", "BUFFER_ON = n : 1 : 5", "BUFFER_ON = S:2",
                "BUFFER_ON = S:3:1", "ITERATE = 2", "BUFFER_OFF = s:1", "ITERATE = 1"}));
  const auto& specific = processor->getHistory().ssConcentrationsLog;
  // Three iterations leave four entries, so index 3 is the state after the iteration that ran once
  // buffer 1 was off.
  ASSERT_EQ(specific.size(), 4u);
  EXPECT_EQ(specific[1][0], 2.5f);
  EXPECT_EQ(specific[2][0], 2.5f);
  EXPECT_FLOAT_EQ(specific[3][0], 2.25f);  // released: washed out by 10 %
  // Specific substrate 2 carries no buffer: it starts at 8 from SUBSTRATES_SS and loses the 10 %
  // flow, giving 8 × 0.9 = 7.2.
  EXPECT_FLOAT_EQ(specific[1][1], 7.2f);
  // "S:2" has only two arguments, and "S:3" names index 2 of a vessel with two specific
  // substrates; the line "n : 1 : 5" logs nothing.
  EXPECT_EQ(messages(),
            "Wrong number of arguments in command BUFFER_ON: 2\n"
            "Environment::setBuffer : non correct number of substrate: 2\n");
}

TEST_F(Commands, NsPatternsStoreTheirEntriesOrSayWhyNot) {
  run(commands({"ns_pattern = 1; concentrations: 10, 0; durations: 5, 15",
                "NS_PATTERN = 1; CONCENTRATIONS: 1, 2, 3; DURATIONS: 4, 5",
                "NS_PATTERN = 4; CONCENTRATIONS: 1; DURATIONS: 4",
                "NS_PATTERN = 2; CONCENTRATIONS: 1, 2; DURATIONS: 0, 0",
                "NS_PATTERN = 2; CONCENTRATIONS: 1, 2; DURATIONS: 5, -1"}));
  // Substrate 1 gets the period 5 + 15 = 20. The other substrates keep 0, because every later
  // pattern is refused: three concentrations against two durations, substrate 4, durations adding
  // up to 0, and a negative duration.
  EXPECT_EQ(processor->nsPatternPeriod, std::vector<int>({20, 0, 0}));
  const std::string refused =
      ": NS_PATTERN: the durations must be at least 0 and add up to a period from 1 to "
      "2147483647 (command ignored)\n";
  EXPECT_EQ(messages(),
            "Iter 0:\tNS Pattern added: substrate 1: [10, 5] [0, 15]\n"
            "Error in NS_PATTERN instruction: concentrations and durations size differ: 3 and 2\n"
            "Error in NS_PATTERN instruction: no such nonspecific substrate: 4\n" +
                std::string("Warning! Script line 14") + refused + "Warning! Script line 15" + refused);
}

// Records the inflow of substrate 1 that each iteration ran with.
class PatternPhases : public Commands {
 protected:
  // Construction output goes into a capture. The listener is set before processScript, so it sees
  // every iteration of the script.
  void runRecording(const Lines& lines) {
    {
      CerrCapture constructionMessage;
      processor = std::make_unique<OpenProcessor>(nullptr, nullptr, nullptr);
    }
    processor->setProgressListener([this](long, long) {
      // The listener runs after an iteration, when getIteration already counts it, so subtracting
      // 1 keys the entry by the iteration just run, counting from 0.
      ranWith[processor->getIteration() - 1] = processor->environment->inflowNS[0];
    });
    processor->processScript(commands(lines));
  }
  std::map<long, float> ranWith;
};

TEST_F(PatternPhases, TwoEntriesSwitchAtTheFirstDuration) {
  runRecording({"ITERATE = 100", "NS_PATTERN = 1; CONCENTRATIONS: 5, 0; DURATIONS: 10, 20",
                "ITERATE = 31"});
  for (long i = 100; i <= 130; ++i) {
    // The pattern starts at iteration 100 with a period of 10 + 20 = 30. Iterations 100 to 109 run
    // with 5, 110 to 129 with 0, and 130 starts the next period with 5 again.
    EXPECT_EQ(ranWith.at(i), i < 110 || i == 130 ? 5.0f : 0.0f) << "iteration " << i;
  }
}

TEST_F(PatternPhases, LaterEntriesStartAfterTheDurationsBeforeThem) {
  runRecording({"NS_PATTERN = 1; CONCENTRATIONS: 1, 2, 3; DURATIONS: 2, 3, 4", "ITERATE = 10"});
  // The period is 2 + 3 + 4 = 9: iterations 0–1 run with 1, 2–4 with 2, 5–8 with 3, and iteration
  // 9 wraps back to the first entry.
  const float expected[] = {1, 1, 2, 2, 2, 3, 3, 3, 3, 1};
  for (long i = 0; i < 10; ++i) EXPECT_EQ(ranWith.at(i), expected[i]) << "iteration " << i;
}

TEST_F(Commands, AddPhageRecordsItsEventEvenWhenNoPhagesWereAdded) {
  run(commands({"ADD_PHAGE = type: 2; p_size: 1000; virulence: 5", "ADD_PHAGE = type: 1",
                "ADD_PHAGE = type: 31; p_size: 1000"}));
  ASSERT_EQ(processor->populations.size(), 1u);
  const auto* phage = dynamic_cast<PhagePolymorphPopulation*>(processor->populations.populations[0]);
  ASSERT_NE(phage, nullptr);
  EXPECT_EQ(phage->size, 1000);
  ASSERT_EQ(phage->phageGenes.size(), 1u);
  EXPECT_EQ(phage->phageGenes[0].subNum, 2);
  EXPECT_EQ(phage->phageGenes[0].alleleValues, std::vector<float>({5}));
  EXPECT_EQ(phage->phageGenes[0].getGeneName(), "Virus 2");
  EXPECT_EQ(messages(),
            "Iter 0:\tVirus 2 of size 1000 added\n"
            "Iter 0:\tVirus 1 of size 0 added\n"
            "Warning! Script line 13: ADD_PHAGE: TYPE 31 is outside 0 to 30 (command ignored)\n");
}

TEST_F(PatternPhases, StochasticIterationsReportProgressAsOneCommand) {
  std::vector<std::pair<long, long>> reports;
  {
    CerrCapture constructionMessage;
    processor = std::make_unique<OpenProcessor>(nullptr, nullptr, nullptr);
  }
  processor->setProgressListener([&reports](long done, long asked) {
    reports.emplace_back(done, asked);
  });
  processor->processScript(commands({"S_ITERATE = 3", "ITERATE = 1"}));
  // Each command counts its own progress: S_ITERATE reports 1 to 3 of 3, then ITERATE starts again
  // at 1 of 1.
  EXPECT_EQ(reports, (std::vector<std::pair<long, long>>{{1, 3}, {2, 3}, {3, 3}, {1, 1}}));
}

// The run seeds its generator with RANDOM_SEED once; three iterations take three draws.
TEST_F(Commands, StochasticIterationsWithoutEventsDrawOnceEach) {
  RandomGenerator expected;
  expected.seed(9);
  // Reproduces the run's expected draws: seed 9, then one draw for each of the three event-free
  // iterations.
  for (int draw = 0; draw < 3; ++draw) expected.next();
  run(commands({"S_ITERATE = 3"}));
  EXPECT_EQ(processor->getGenerator().state(), expected.state());
  EXPECT_EQ(processor->getIteration(), 3);
}

// A plug-in (here the progress listener, on the run's thread between iterations) that draws
// from the C library leaves the run's draws alone, and the run leaves the C library's alone.
TEST_F(Commands, TheCLibraryGeneratorAndTheRunsAreIndependent) {
  const Lines script = commands({"MUT_PROBABILITY = 0.5", "S_ITERATE = 20"});
  // A first run with no listener gives the reference state of the run's generator.
  run(script);
  const RandomGenerator::State undisturbed = processor->getGenerator().state();
  std::srand(5);
  const int first = std::rand();
  std::srand(5);
  run(script);
  // Reseeding the C library with 5 around the run yields the same first rand(), so the run took no
  // draw from it.
  EXPECT_EQ(std::rand(), first);
  {
    CerrCapture constructionMessage;
    processor = std::make_unique<OpenProcessor>(nullptr, nullptr, nullptr);
  }
  // A fresh processor whose listener calls rand() after each iteration must still end in the
  // undisturbed state.
  processor->setProgressListener([](long, long) { std::rand(); });
  processor->processScript(script);
  EXPECT_EQ(processor->getGenerator().state(), undisturbed);
}

TEST_F(Commands, DeclaredValuesOutsideTheirRangeAreRefused) {
  run({"DECLARE", "BETA_MEAN_NS = 0.25", "BETA_MEAN_NS = 1.5", "BETA_DISP_SS = -1",
       "FLOW = 2", "RANDOM_SEED = -4", "RANDOM_SEED = 4294967295"});
  EXPECT_EQ(Settings::BETA_MEAN_NS, 0.25f);
  EXPECT_EQ(log(),
            "Warning! Script line 3: BETA_MEAN_NS must lie between 0 and 1, not 1.5 (ignored)\n"
            "Warning! Script line 4: BETA_DISP_SS must be at least 0, not -1 (ignored)\n"
            "Warning! Script line 5: FLOW must lie between 0 and 1, not 2 (ignored)\n"
            "Warning! Script line 6: cannot read a value for RANDOM_SEED from \"-4\" (ignored)\n");
}

}  // namespace
