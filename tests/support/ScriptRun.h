/*
 * OpenProcessor opens the text-output processor's model state to tests. The Run fixture moves each
 * test into a fresh directory, builds that processor with optional capture tables, feeds it script
 * lines and reads back log.txt.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/MiraProcessorTextOut.h"
#include "support/CerrCapture.h"
#include "support/TempWorkDir.h"

using Lines = std::vector<std::string>;

// A text-output processor whose model tests can read.
class OpenProcessor : public MiraProcessorTextOut {
 public:
  using MiraProcessorTextOut::MiraProcessorTextOut;
  using MiraProcessor::environment;
  using MiraProcessor::kNoPattern;
  using MiraProcessor::nsPatternPeriod;
  using MiraProcessor::nsPatternStart;
  using MiraProcessor::populations;
};

// Runs scripts in a fresh directory through the text-output processor.
class Run : public ::testing::Test {
 protected:
  void run(const Lines& lines, MiraProcessor::Table* capturedNS = nullptr,
           MiraProcessor::Table* capturedSS = nullptr, MiraProcessor::Table* synthesized = nullptr) {
    {
      // Swallows only what the constructor writes to std::cerr; the capture ends before
      // processScript runs, so script messages still reach the stream.
      CerrCapture constructionMessage;
      processor = std::make_unique<OpenProcessor>(capturedNS, capturedSS, synthesized);
    }
    processor->processScript(lines);
  }
  std::string log() const { return dir.read("log.txt"); }

  // Declared before processor, so the processor is destroyed while the process is still in the
  // temporary directory.
  TempWorkDir dir;
  std::unique_ptr<OpenProcessor> processor;
};

