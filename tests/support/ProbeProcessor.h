/*
 * Derives from MiraProcessor to make its protected settings and state public through
 * using-declarations, and replaces the two iteration methods so that a script's iteration commands
 * are logged to calls as text instead of being run. Initialization still does the base work before
 * it logs, so calls shows the order in which a script drove the processor.
 */
#pragma once

#include <string>
#include <vector>

#include "control/MiraProcessor.h"

// A processor whose state tests can read, and which records the iterations it is asked for
// instead of running them.
class ProbeProcessor : public MiraProcessor {
 public:
  ProbeProcessor() : MiraProcessor(0) {}

  using MiraProcessor::flow;
  using MiraProcessor::geneLossNsProbability;
  using MiraProcessor::geneLossProbability;
  using MiraProcessor::geneLossSpProbability;
  using MiraProcessor::geneLossSsProbability;
  using MiraProcessor::hgtNsProbability;
  using MiraProcessor::hgtProbability;
  using MiraProcessor::hgtSpProbability;
  using MiraProcessor::hgtSsProbability;
  using MiraProcessor::iteration;
  using MiraProcessor::mutProbability;
  using MiraProcessor::kNoPattern;
  using MiraProcessor::nsInflowConcentrations;
  using MiraProcessor::nsInitialConcentrations;
  using MiraProcessor::nsNumber;
  using MiraProcessor::nsPatternConcentrations;
  using MiraProcessor::nsPatternDurations;
  using MiraProcessor::nsPatternPeriod;
  using MiraProcessor::nsPatternStart;
  using MiraProcessor::scriptLines;
  using MiraProcessor::sSetTraits;
  using MiraProcessor::ssInitialConcentrations;
  using MiraProcessor::ssNumber;
  using MiraProcessor::substrates;
  using MiraProcessor::volume;

  void initialization() override {
    MiraProcessor::initialization();
    calls.push_back("initialization");
  }
  // The logged strings, such as "ITERATE 5", are the exact text that tests compare calls against.
  void directProcess(int n) override { calls.push_back("ITERATE " + std::to_string(n)); }
  void stochasticProcess(int n) override { calls.push_back("S_ITERATE " + std::to_string(n)); }

  std::vector<std::string> calls;
};
