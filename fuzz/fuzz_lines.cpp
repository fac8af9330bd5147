// The gene-line and command-instruction parsers alone: the first byte chooses the parser, the
// rest is the line.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "FuzzLimits.h"
#include "control/CommandArguments.h"
#include "control/GeneticEvents.h"
#include "control/MiraHistory.h"
#include "control/PopulationDeclaration.h"
#include "environment/SubstratesSet.h"
#include "populations/PopulationSet.h"

namespace {

void parseBlockLine(const std::string& text) {
  const SubstratesSet substrates(2, {10.0f, 5.0f}, 2, {0.0f, 0.0f}, 1.0f);
  for (bool phage : {false, true}) {
    PopulationDeclaration block(substrates, phage, 0);
    block.readLine(text, 1);
    if (!phage) block.describesViableCells(block.genome());
  }
}

void parseInstruction(const std::string& text) {
  CommandArguments arguments("FUZZ", 1, text);
  double number = 0;
  arguments.read({"P_SIZE", "COUNT"}, number);
  arguments.require({"TYPE"}, number);
  arguments.split(":;,");
  PopulationSet populations;
  MiraHistory history;
  GeneticEvents events(populations, history, 0, 1);
  // Each reader gets the line on its own: a well-formed instruction ends the reader it belongs
  // to with the exception below, and must still reach the other two.
  using Reader = void (GeneticEvents::*)(const std::string&);
  for (Reader reader : {&GeneticEvents::mutationInstruction, &GeneticEvents::hgtInstruction,
                        &GeneticEvents::geneLossInstruction}) {
    try {
      (events.*reader)(text);
    } catch (const std::out_of_range&) {
      // A population number the (empty) set does not hold ends a run, by design.
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxInputBytes) return -1;
  startFresh();
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::ostringstream ignored;
  std::streambuf* terminal = std::cerr.rdbuf(ignored.rdbuf());
  if (data[0] % 2 == 0) {
    parseBlockLine(text);
  } else {
    parseInstruction(text);
  }
  std::cerr.rdbuf(terminal);
  return 0;
}
