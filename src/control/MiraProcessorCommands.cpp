/*
 * Interprets the command lines of a script, the section run after the declarations.
 * parseScriptCalcLine turns one line's key into a ScriptCommand kind, checks its value and
 * dispatches to a handler. Handlers either run iterations, change the vessel (inflow, flow,
 * buffers, inflow patterns, Settings::KOLCH_SHINDYAL_X0), pass genetic-event text to
 * geneticEvents(), or add phages and cells. Most handlers wrap their value in a CommandArguments
 * labelled with editorLine(currentLine); this gathers refusals and leaves state untouched when it
 * refuses. Accepted changes are written to history, and additions also to records with an applied
 * flag and reason.
 */
#include "control/MiraProcessor.h"

#include <algorithm>
#include <climits>
#include <numeric>
#include <sstream>
#include <utility>

#include "control/AsciiText.h"
#include "control/RunLog.h"
#include "control/CommandArguments.h"
#include "control/GeneticEvents.h"
#include "control/ScriptCommand.h"
#include "control/ScriptLine.h"
#include "control/ScriptNumber.h"
#include "control/Settings.h"
#include "populations/PolymorphPopulation.h"

// The command section of a script: iterations, changes of the vessel and genetic events.

void MiraProcessor::parseScriptCalcLine(unsigned int index) {
  const std::string& text = scriptLines.at(index);
  // Lines under three characters are skipped without any warning, like blank or stray lines.
  if (text.size() < 3) return;
  ScriptLine line(text, false);
  if (line.key.empty() || line.isComment()) return;
  ScriptCommand::Kind command = ScriptCommand::fromKey(line.key);
  if (command == ScriptCommand::UNKNOWN) {
    // Built once, on the first unknown key, and reused for every later suggestion.
    static const std::vector<std::string> commandKeys = ScriptCommand::keys();
    return keyAdvisor.warnUnknown(editorLine(index), line.key, "command", commandKeys);
  }
  // SET_MPS is accepted here with or without a value and does nothing in this section.
  if (command == ScriptCommand::SET_MPS) return;
  // From here on each command needs a value, and one that itself contains '=' cannot be read, so
  // both cases are reported and the line skipped.
  if (!line.hasValue) return ScriptLine::warnNoValue(editorLine(index), line.key);
  if (line.valueHoldsEquals) return ScriptLine::warnUnreadable(editorLine(index), line.key, line.value);
  int count = 0;
  switch (command) {
    case ScriptCommand::ITERATE:
      // Both iteration commands share the same count check; only the process that runs differs,
      // directProcess here and stochasticProcess below.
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
    case ScriptCommand::ADD_CELLS:
      return parseAddCellsInstruction(line.value);
    case ScriptCommand::SET_KOLCH_SHIND_XOPT:
      return setKolchShindXopt(line.value);
    // Both kinds have already returned above; listing them keeps every kind handled by the switch.
    case ScriptCommand::UNKNOWN:
    case ScriptCommand::SET_MPS:
      return;
  }
}

// A count of 0 iterates nothing, quietly: generated scripts write it. A negative count cannot be
// meant and is reported.
bool MiraProcessor::readIterationCount(const ScriptLine& line, unsigned int index, int& count) {
  // An unreadable count is reported as such and runs no iteration, the same outcome as a negative
  // one.
  if (!ScriptNumber::readInt(line.value, count)) {
    ScriptLine::warnUnreadable(editorLine(index), line.key, line.value);
    return false;
  }
  if (count >= 0) return true;
  RunLog::warn("Warning! Script line ", editorLine(index), ": ", line.key,
               " must be at least 0, not ", count, " (nothing iterated)");
  return false;
}

// The genetic-event commands hand their raw value to geneticEvents(), which parses and applies it.
void MiraProcessor::parseMutationInstruction(std::string value) {
  geneticEvents().mutationInstruction(value);
}

void MiraProcessor::parseHGTInstruction(std::string value) {
  geneticEvents().hgtInstruction(value);
}

void MiraProcessor::parseGeneLossInstruction(std::string value) {
  geneticEvents().geneLossInstruction(value);
}

// Forwards the arguments unchanged and returns the text that geneticEvents().mutation gives back.
std::string MiraProcessor::mutation(int populationIndex, GeneType type, int subNum,
                                    float fromValue, float toValue, float concentration) {
  return geneticEvents()
      .mutation(populationIndex, type, subNum, fromValue, toValue, concentration);
}

namespace {

// An unreadable substrate number would silently name substrate 1.
bool readSubstrateNumber(CommandArguments& command, const std::string& text, int& substrate) {
  if (ScriptNumber::readInt(text, substrate)) return true;
  command.refuse("cannot read the substrate number \"" + AsciiText::trimmed(text) + "\"");
  return false;
}

// Concentrations and sizes below 0 have no meaning in the model: the command is refused.
bool refuseNegative(CommandArguments& command, const std::string& what, double value) {
  // A NaN also fails this test, so it is refused with the same message.
  if (value >= 0) return false;
  std::ostringstream text;
  text << what << " " << value << " is below 0";
  command.refuse(text.str());
  return true;
}

// Buffer kinds are compared without blanks and case: " n" names the nonspecific substrates.
std::string bufferKind(const std::string& text) {
  return AsciiText::upperCased(AsciiText::trimmed(text));
}

}  // namespace

void MiraProcessor::setNonSpecificInflow(const std::string& value) {
  // The value is "substrate:concentration"; "2:0.5" sets the inflow of nonspecific substrate 2,
  // stored at inflowNS[1], to 0.5.
  CommandArguments command("SET_NS", editorLine(currentLine), value);
  const std::vector<std::string> parts = command.split(":");
  if (parts.size() != 2) {
    RunLog::warn("Wrong number of arguments in command SET_NSSC: ", parts.size());
    return;
  }
  int substrate = 1;
  if (!readSubstrateNumber(command, parts[0], substrate)) return;
  const int substrates = environment->substrates.nsNumber;
  // Substrate numbers are counted from 1 to nsNumber, and the vector index is one less.
  if (substrate < 1 || substrate > substrates) {
    return command.refuse("there is no nonspecific substrate " + std::to_string(substrate) +
                          " (the vessel has " + std::to_string(substrates) + ")");
  }
  float concentration = 0;
  if (!command.readNumber("the concentration", parts[1], concentration) ||
      refuseNegative(command, "the concentration", concentration)) {
    return;
  }
  float& inflow = environment->inflowNS.at(substrate - 1);
  const float old = inflow;
  inflow = concentration;
  std::ostringstream event;
  event << "NON SPECIFIC SUBSTRATE concentration became " << concentration << " (was " << old
        << ")";
  history.addEvent(event.str(), iteration);
  // A direct setting ends any pattern on this substrate, so the value set here is not replaced by
  // a pattern's later steps.
  clearNsPattern(substrate - 1);
}

void MiraProcessor::clearNsPattern(std::size_t substrate) {
  // kNoPattern as start, empty lists and period 0 together mark a substrate with no pattern.
  nsPatternStart.at(substrate) = kNoPattern;
  nsPatternConcentrations.at(substrate).clear();
  nsPatternDurations.at(substrate).clear();
  nsPatternPeriod.at(substrate) = 0;
}

// A flow is the share of the volume renewed per iteration.
void MiraProcessor::setFlow(const std::string& value) {
  CommandArguments command("SET_FLOW", editorLine(currentLine), value);
  const float old = environment->flow;
  float newFlow = 0;
  // Checked first because a NaN compares false against both bounds below and would otherwise pass
  // as a flow.
  if (ScriptNumber::isNonFinite(value)) return command.refuse("\"" + AsciiText::trimmed(value) + "\" is not a finite number");
  // A readable but out-of-range flow, such as "1.5", only draws a warning and keeps the old flow,
  // unlike the refusals elsewhere.
  if (!ScriptNumber::readFloat(value, newFlow) || newFlow < 0 || newFlow > 1) {
    std::ostringstream stays;
    stays << old;
    command.warn("\"" + AsciiText::trimmed(value) + "\" is not a flow between 0 and 1 (the flow stays " +
                 stays.str() + ")");
    return;
  }
  environment->setFlow(newFlow);
  std::ostringstream event;
  event << "Flow became " << newFlow << " (was " << old << ")";
  history.addEvent(event.str(), iteration);
}

void MiraProcessor::bufferOn(const std::string& value) {
  // The value is "kind:substrate:concentration"; "N:2:0.3" passes kind "N", index 1 and 0.3 to
  // setBuffer.
  CommandArguments command("BUFFER_ON", editorLine(currentLine), value);
  const std::vector<std::string> parts = command.split(":");
  if (parts.size() != 3) {
    RunLog::warn("Wrong number of arguments in command BUFFER_ON: ", parts.size());
    return;
  }
  float concentration = 0;
  // The concentration is checked before the substrate, so a bad concentration is the one reported
  // when both are wrong.
  if (!command.readNumber("the concentration", parts[2], concentration) ||
      refuseNegative(command, "the concentration", concentration)) {
    return;
  }
  int substrate = 1;
  if (!readSubstrateNumber(command, parts[1], substrate)) return;
  environment->setBuffer(bufferKind(parts[0]), substrate - 1, concentration);
}

void MiraProcessor::bufferOff(const std::string& value) {
  // The value is "kind:substrate"; the kind is normalised the same way as for BUFFER_ON so both
  // name the same buffer.
  CommandArguments command("BUFFER_OFF", editorLine(currentLine), value);
  const std::vector<std::string> parts = command.split(":");
  if (parts.size() != 2) {
    RunLog::warn("Wrong number of arguments in command BUFFER_OFF: ", parts.size());
    return;
  }
  int substrate = 1;
  if (!readSubstrateNumber(command, parts[1], substrate)) return;
  environment->deleteBuffer(bufferKind(parts[0]), substrate - 1);
}

void MiraProcessor::parseNSPatternInstruction(std::string value) {
  CommandArguments command("NS_PATTERN", editorLine(currentLine), value);
  int substrate = -1;
  // The first piece's key holds the substrate number; an unreadable one leaves -1 and fails the
  // range test below.
  ScriptNumber::readInt(command.pieces().front().first, substrate);
  if (substrate < 1 || substrate > environment->substrates.nsNumber) {
    RunLog::warn("Error in NS_PATTERN instruction:", " no such nonspecific substrate: ", substrate);
    return;
  }
  std::vector<float> concentrations;
  std::vector<int> durations;
  for (const auto& [key, rest] : command.pieces()) {
    // Only CONCENTRATIONS and DURATIONS pieces are read; any other key is ignored.
    if (key != "CONCENTRATIONS" && key != "DURATIONS") continue;
    const std::vector<std::string> tokens = AsciiText::split(rest, ",");
    for (const std::string& token : tokens) {
      if (key == "CONCENTRATIONS") {
        // The slot is added before reading, so an unreadable token still takes its place at 0 and
        // both lists stay aligned pair by pair.
        float& concentration = concentrations.emplace_back(0.0f);
        if (command.readNumber("a concentration", token, concentration)) {
          refuseNegative(command, "a concentration", concentration);
        }
      } else {
        command.readNumber("a duration", token, durations.emplace_back(0));
      }
    }
  }
  // Any unreadable or negative concentration has refused the command by now, so nothing is stored.
  if (command.refused()) return;
  if (concentrations.size() != durations.size()) {
    RunLog::warn("Error in NS_PATTERN instruction: ", "concentrations and durations size differ: ", concentrations.size(), " and ", durations.size());
    return;
  }
  const bool negative =
      std::any_of(durations.begin(), durations.end(), [](int duration) { return duration < 0; });
  // Summed in long long so that several large durations cannot overflow int before the check;
  // durations 10, 20 and 30 give a period of 60.
  const long long period = std::accumulate(durations.begin(), durations.end(), 0LL);
  // Single durations of 0 are allowed, but their sum must lie between 1 and INT_MAX so the period
  // can be stored as an int.
  if (negative || period <= 0 || period > INT_MAX) {
    return command.refuse("the durations must be at least 0 and add up to a period from 1 to " +
                          std::to_string(INT_MAX));
  }
  storeNsPattern(substrate, concentrations, durations, static_cast<int>(period));
}

void MiraProcessor::storeNsPattern(int substrate, const std::vector<float>& concentrations,
                                   const std::vector<int>& durations, int period) {
  const std::size_t k = static_cast<std::size_t>(substrate - 1);
  nsPatternConcentrations.at(k) = concentrations;
  nsPatternDurations.at(k) = durations;
  // The pattern is timed from the iteration at which the command runs.
  nsPatternStart.at(k) = static_cast<unsigned int>(iteration);
  nsPatternPeriod.at(k) = period;
  std::ostringstream event;
  event << "NS Pattern added: substrate " << substrate << ":";
  // Writes one pair per step, for example " [0.5, 10] [0, 20]".
  for (std::size_t j = 0; j < concentrations.size(); ++j) {
    event << " [" << concentrations[j] << ", " << durations[j] << "]";
  }
  history.addEvent(event.str(), iteration);
}

// Phage types are bits of the genome code, which holds 0 to 30.
void MiraProcessor::parseAddPhageInstruction(std::string value) {
  CommandArguments command("ADD_PHAGE", editorLine(currentLine), value);
  double size = 0;
  int type = 0;
  // Defaults apply when a key is absent: size 0, type 0 and virulence 10.
  float virulence = 10.0f;
  command.read({"P_SIZE", "POP_SIZE"}, size);
  command.read({"TYPE"}, type);
  command.read({"VIRULENCE"}, virulence);
  // The checks run in order and stop at the first failure: earlier read errors, then a negative
  // size, then a type outside 0 to 30.
  if (!command.refused() && !refuseNegative(command, "P_SIZE", size) && (type < 0 || type > 30)) {
    command.refuse("TYPE " + std::to_string(type) + " is outside 0 to 30");
  }
  RunRecords::Event record;
  record.iteration = iteration;
  record.kind = "phage_addition";
  record.trigger = "script";
  record.gene = RunRecords::geneLabel(GENE_V, type);
  // A refused addition is still recorded, with applied false and the refusal as its reason.
  if (command.refused()) {
    record.applied = false;
    record.reason = command.refusal();
    return records.addEvent(record);
  }
  const GeneticSpectrumVector gene(type, virulence, GENE_V, "Virus " + std::to_string(type));
  if (populations.addPhagePopulation({gene}, size, environment.get())) {
    // The new phage is the last population, so its 1-based number equals the population count.
    record.population = record.newPopulation = static_cast<int>(populations.size());
  } else if (!(size >= Settings::POPULATION_MIN_SIZE)) {
    record.applied = false;
    record.reason = "the particles are fewer than the minimal size";
  }
  records.addEvent(record);
  std::ostringstream event;
  event << "Virus " << type << " of size " << size << " added";
  history.addEvent(event.str(), iteration);
}

namespace {

// Refuses cells for a population that is not there, or cannot take them.
void refuseCellAddition(CommandArguments& command, PopulationSet& populations, int number,
                        double size) {
  const std::size_t count = populations.size();
  // Population numbers run from 1 to the current count; each later check also uses number - 1 as
  // the index.
  if (number < 1 || static_cast<std::size_t>(number) > count) {
    return command.refuse("there is no population " + std::to_string(number) +
                          " (the community has " + std::to_string(count) +
                          (count == 1 ? " population)" : " populations)"));
  }
  if (populations.isPhage(number - 1)) {
    return command.refuse("population " + std::to_string(number) +
                          " is a phage population (ADD_PHAGE adds phages)");
  }
  // A population without a founding genome is one of infected cells, which cannot take new cells.
  if (populations.foundingGenome(number - 1) == nullptr) {
    return command.refuse("population " + std::to_string(number) +
                          " holds infected cells (add cells to their host instead)");
  }
  // Written as a negation so that both 0 and a NaN size are refused; the message quotes SIZE as it
  // was written.
  if (!(size > 0)) command.refuse("SIZE must be greater than 0, not " + command.last("SIZE"));
}

}  // namespace

// Inoculates cells of a population that may have died out: they carry its current spectra, or
// the spectra it was created with once it has fallen below the minimal size.
void MiraProcessor::parseAddCellsInstruction(const std::string& value) {
  CommandArguments command("ADD_CELLS", editorLine(currentLine), value);
  int number = 0;
  double size = 0;
  command.require({"POP"}, number);
  command.require({"SIZE"}, size);
  RunRecords::Event record;
  record.iteration = iteration;
  record.kind = "cell_addition";
  record.trigger = "script";
  // The population number is recorded only when both values were read, so a refused record may
  // carry none.
  if (!command.refused()) {
    record.population = number;
    refuseCellAddition(command, populations, number, size);
  }
  if (command.refused()) {
    record.applied = false;
    record.reason = command.refusal();
    return records.addEvent(record);
  }
  PolymorphPopulation* population = populations.getPopulation(number - 1);
  const bool extinct = population->size < Settings::POPULATION_MIN_SIZE;
  if (extinct) {
    const PopulationGenome* founding = populations.foundingGenome(number - 1);
    PopulationGenome& genome = population->genome;
    genome.genesN = founding->genesN;
    genome.genesS = founding->genesS;
    genome.genesP = founding->genesP;
    genome.genesI = founding->genesI;
  }
  population->size += size;
  // The share is taken after the addition: 100 cells added to 300 make 400, giving a share of
  // 0.25.
  record.share = size / population->size;
  records.addCellAddition(record, number - 1, population->size);
  std::ostringstream event;
  event << size << " cells added to population " << number;
  if (extinct) event << " (it was below the minimal size: they carry the spectra it was created with)";
  history.addEvent(event.str(), iteration);
}

void MiraProcessor::setKolchShindXopt(const std::string& value) {
  CommandArguments command("SET_KOLCH_SHIND_XOPT", editorLine(currentLine), value);
  // Non-finite values are refused before the read, which writes straight into the setting.
  if (ScriptNumber::isNonFinite(value)) {
    return command.refuse("\"" + AsciiText::trimmed(value) + "\" is not a finite number");
  }
  ScriptNumber::readDouble(value, Settings::KOLCH_SHINDYAL_X0);
  // Logs whatever value the setting holds after the read.
  RunLog::note("SET_KOLCH_SHIND_XOPT = ", Settings::KOLCH_SHINDYAL_X0);
}
