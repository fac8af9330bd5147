#include "control/MiraProcessor.h"

#include <algorithm>
#include <climits>
#include <iostream>
#include <numeric>
#include <sstream>
#include <utility>

#include <boost/algorithm/string.hpp>

#include "control/GeneticEvents.h"
#include "control/ScriptCommand.h"
#include "control/ScriptLine.h"
#include "control/ScriptNumber.h"
#include "control/Settings.h"

// The command section of a script: iterations, changes of the vessel and genetic events.

void MiraProcessor::parseScriptCalcLine(unsigned int index) {
  const std::string& text = scriptLines.at(index);
  if (text.size() < 3) return;
  ScriptLine line(text, false);
  if (line.key.empty() || line.isComment()) return;
  ScriptCommand::Kind command = ScriptCommand::fromKey(line.key);
  if (command == ScriptCommand::UNKNOWN) {
    return keyAdvisor.warnUnknown(index, line.key, "command", ScriptCommand::keys());
  }
  if (command == ScriptCommand::SET_MPS) return;
  if (!line.hasValue) return ScriptLine::warnNoValue(index, line.key);
  int count = 0;
  switch (command) {
    case ScriptCommand::ITERATE:
      if (readIterationCount(line, index, count)) directProcess(count);
      return;
    case ScriptCommand::S_ITERATE:
      if (readIterationCount(line, index, count)) stochasticProcess(count);
      return;
    case ScriptCommand::MUTATION:
      return parseMutationInstruction(line.value);
    case ScriptCommand::HGT:
      return parseHGTInstruction(line.value);
    case ScriptCommand::GENE_LOSS:
      return parseGeneLossInstruction(line.value);
    case ScriptCommand::SET_NS:
      return setNonSpecificInflow(line.value);
    case ScriptCommand::SET_FLOW:
      return setFlow(line.value);
    case ScriptCommand::BUFFER_ON:
      return bufferOn(line.value);
    case ScriptCommand::BUFFER_OFF:
      return bufferOff(line.value);
    case ScriptCommand::NS_PATTERN:
      return parseNSPatternInstruction(line.value);
    case ScriptCommand::ADD_PHAGE:
      return parseAddPhageInstruction(line.value);
    case ScriptCommand::SET_KOLCH_SHIND_XOPT:
      return setKolchShindXopt(line.value);
    case ScriptCommand::UNKNOWN:
    case ScriptCommand::SET_MPS:
      return;
  }
}

bool MiraProcessor::readIterationCount(const ScriptLine& line, unsigned int index, int& count) {
  if (ScriptNumber::readInt(line.value, count)) return true;
  ScriptLine::warnUnreadable(index, line.key, line.value);
  return false;
}

void MiraProcessor::parseMutationInstruction(std::string value) {
  GeneticEvents(populations, history, iteration).mutationInstruction(value);
}

void MiraProcessor::parseHGTInstruction(std::string value) {
  GeneticEvents(populations, history, iteration).hgtInstruction(value);
}

void MiraProcessor::parseGeneLossInstruction(std::string value) {
  GeneticEvents(populations, history, iteration).geneLossInstruction(value);
}

std::string MiraProcessor::mutation(int populationIndex, GeneType type, int subNum,
                                    float fromValue, float toValue, float concentration) {
  return GeneticEvents(populations, history, iteration)
      .mutation(populationIndex, type, subNum, fromValue, toValue, concentration);
}

namespace {

std::vector<std::string> splitAt(const std::string& text, const char* separators) {
  std::vector<std::string> parts;
  boost::split(parts, text, boost::is_any_of(separators), boost::token_compress_on);
  return parts;
}

// A piece "KEY: value" of an instruction; a piece without ':' is both key and value.
std::pair<std::string, std::string> keyAndValue(const std::string& piece) {
  const std::string::size_type colon = piece.find(':');
  if (colon == std::string::npos) return {boost::trim_copy(piece), boost::trim_copy(piece)};
  return {boost::trim_copy(piece.substr(0, colon)), boost::trim_copy(piece.substr(colon + 1))};
}

// Refuses a command whose number is nan or infinite; says so.
bool refuseNonFinite(const char* command, const std::string& text) {
  if (!ScriptNumber::isNonFinite(text)) return false;
  std::cerr << "Warning! " << command << ": \"" << boost::trim_copy(text)
            << "\" is not a finite number (command ignored)" << std::endl;
  return true;
}

// An unreadable substrate number would silently name substrate 1.
bool readSubstrateNumber(const char* command, const std::string& text, int& substrate) {
  if (ScriptNumber::readInt(text, substrate)) return true;
  std::cerr << "Warning! " << command << ": cannot read the substrate number \""
            << boost::trim_copy(text) << "\" (command ignored)" << std::endl;
  return false;
}

// Buffer kinds are compared without blanks and case: " n" names the nonspecific substrates.
std::string bufferKind(const std::string& text) { return boost::to_upper_copy(boost::trim_copy(text)); }

}  // namespace

void MiraProcessor::setNonSpecificInflow(const std::string& value) {
  const std::vector<std::string> parts = splitAt(value, ":");
  if (parts.size() != 2) {
    std::cerr << "Wrong number of arguments in command SET_NSSC: " << parts.size() << std::endl;
    return;
  }
  int substrate = 1;
  if (!readSubstrateNumber("SET_NS", parts[0], substrate)) return;
  if (substrate < 1 || substrate > environment->substrates.nsNumber) {
    std::cerr << "Warning! No such nonspecific substrate: " << substrate;
    return;
  }
  if (refuseNonFinite("SET_NS", parts[1])) return;
  float& inflow = environment->inflowNS.at(substrate - 1);
  const float old = inflow;
  float concentration = 0;
  ScriptNumber::readFloat(parts[1], concentration);
  inflow = concentration;
  std::ostringstream event;
  event << "NON SPECIFIC SUBSTRATE concentration became " << concentration << " (was " << old
        << ")";
  history.addEvent(event.str(), iteration);
  clearNsPattern(substrate - 1);
}

void MiraProcessor::clearNsPattern(std::size_t substrate) {
  nsPatternStart.at(substrate) = NO_PATTERN;
  nsPatternConcentrations.at(substrate).clear();
  nsPatternDurations.at(substrate).clear();
  nsPatternPeriod.at(substrate) = 0;
}

// A flow is the share of the volume renewed per iteration.
void MiraProcessor::setFlow(const std::string& value) {
  if (refuseNonFinite("SET_FLOW", value)) return;
  const float old = environment->flow;
  float newFlow = 0;
  if (!ScriptNumber::readFloat(value, newFlow) || newFlow < 0 || newFlow > 1) {
    std::cerr << "Warning! SET_FLOW: \"" << boost::trim_copy(value)
              << "\" is not a flow between 0 and 1 (the flow stays " << old << ")" << std::endl;
    return;
  }
  environment->setFlow(newFlow);
  std::ostringstream event;
  event << "Flow became " << newFlow << " (was " << old << ")";
  history.addEvent(event.str(), iteration);
}

void MiraProcessor::bufferOn(const std::string& value) {
  const std::vector<std::string> parts = splitAt(value, ":");
  if (parts.size() != 3) {
    std::cerr << "Wrong number of arguments in command BUFFER_ON: " << parts.size() << std::endl;
    return;
  }
  if (refuseNonFinite("BUFFER_ON", parts[2])) return;
  int substrate = 1;
  if (!readSubstrateNumber("BUFFER_ON", parts[1], substrate)) return;
  float concentration = 0;
  ScriptNumber::readFloat(parts[2], concentration);
  environment->setBuffer(bufferKind(parts[0]), substrate - 1, concentration);
}

void MiraProcessor::bufferOff(const std::string& value) {
  const std::vector<std::string> parts = splitAt(value, ":");
  if (parts.size() != 2) {
    std::cerr << "Wrong number of arguments in command BUFFER_OFF: " << parts.size() << std::endl;
    return;
  }
  int substrate = 1;
  if (!readSubstrateNumber("BUFFER_OFF", parts[1], substrate)) return;
  environment->deleteBuffer(bufferKind(parts[0]), substrate - 1);
}

void MiraProcessor::parseNSPatternInstruction(std::string value) {
  const std::vector<std::string> parts = splitAt(boost::to_upper_copy(boost::trim_copy(value)), ";");
  int substrate = -1;
  ScriptNumber::readInt(parts[0], substrate);
  if (substrate < 1 || substrate > environment->substrates.nsNumber) {
    std::cerr << "Error in NS_PATTERN instruction:" << " no such nonspecific substrate: "
              << substrate << std::endl;
    return;
  }
  std::vector<float> concentrations;
  std::vector<int> durations;
  for (const std::string& part : parts) {
    const auto [key, rest] = keyAndValue(part);
    if (key != "CONCENTRATIONS" && key != "DURATIONS") continue;
    for (const std::string& token : splitAt(rest, ",")) {
      if (refuseNonFinite("NS_PATTERN", token)) return;
      if (key == "CONCENTRATIONS") {
        float concentration = 0;
        ScriptNumber::readFloat(token, concentration);
        concentrations.push_back(concentration);
      } else {
        int duration = 0;
        ScriptNumber::readInt(token, duration);
        durations.push_back(duration);
      }
    }
  }
  if (concentrations.size() != durations.size()) {
    std::cerr << "Error in NS_PATTERN instruction: "
              << "concentrations and durations size differ: " << concentrations.size() << " and "
              << durations.size() << std::endl;
    return;
  }
  const bool negative =
      std::any_of(durations.begin(), durations.end(), [](int duration) { return duration < 0; });
  const long long period = std::accumulate(durations.begin(), durations.end(), 0LL);
  if (negative || period <= 0 || period > INT_MAX) {
    std::cerr << "Error in NS_PATTERN instruction: the durations must be at least 0 and add up to "
                 "a period from 1 to "
              << INT_MAX << " (pattern ignored)" << std::endl;
    return;
  }
  storeNsPattern(substrate, concentrations, durations, static_cast<int>(period));
}

void MiraProcessor::storeNsPattern(int substrate, const std::vector<float>& concentrations,
                                   const std::vector<int>& durations, int period) {
  const std::size_t k = static_cast<std::size_t>(substrate - 1);
  nsPatternConcentrations.at(k) = concentrations;
  nsPatternDurations.at(k) = durations;
  nsPatternStart.at(k) = static_cast<unsigned int>(iteration);
  nsPatternPeriod.at(k) = period;
  std::ostringstream event;
  event << "NS Pattern added: substrate " << substrate << ":";
  for (std::size_t j = 0; j < concentrations.size(); ++j) {
    event << " [" << concentrations[j] << ", " << durations[j] << "]";
  }
  history.addEvent(event.str(), iteration);
}

// Phage types are bits of the genome code, which holds 0 to 30.
void MiraProcessor::parseAddPhageInstruction(std::string value) {
  double size = 0;
  int type = 0;
  float virulence = 10.0f;
  for (const std::string& part : splitAt(boost::to_upper_copy(boost::trim_copy(value)), ";")) {
    const auto [key, text] = keyAndValue(part);
    if (key != "P_SIZE" && key != "POP_SIZE" && key != "TYPE" && key != "VIRULENCE") continue;
    if (refuseNonFinite("ADD_PHAGE", text)) return;
    if (key == "TYPE") {
      ScriptNumber::readInt(text, type);
    } else if (key == "VIRULENCE") {
      ScriptNumber::readFloat(text, virulence);
    } else {
      ScriptNumber::readDouble(text, size);
    }
  }
  if (type < 0 || type > 30) {
    std::cerr << "Warning! ADD_PHAGE: TYPE " << type << " is outside 0 to 30 (command ignored)"
              << std::endl;
    return;
  }
  const GeneticSpectrumVector gene(type, virulence, GENE_V, "Virus " + std::to_string(type));
  populations.addPhagePopulation({gene}, size, environment.get());
  std::ostringstream event;
  event << "Virus " << type << " of size " << size << " added";
  history.addEvent(event.str(), iteration);
}

void MiraProcessor::setKolchShindXopt(const std::string& value) {
  if (refuseNonFinite("SET_KOLCH_SHIND_XOPT", value)) return;
  ScriptNumber::readDouble(value, Settings::KOLCH_SHINDYAL_X0);
  std::cerr << "SET_KOLCH_SHIND_XOPT = " << Settings::KOLCH_SHINDYAL_X0 << std::endl;
}
