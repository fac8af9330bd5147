/*
 * Applies genetic events to the community: scripted MUTATION, HGT and GENE_LOSS commands and their
 * random counterparts. A scripted command is parsed through CommandArguments and checked against
 * the populations and genes; it then yields a genome built from the source population's most
 * presented monomorphic genome, added as a new population with a group of cells taken from the
 * source. Each outcome goes as text into the MiraHistory (record) and, when a RunRecords is given,
 * as an applied or refused event (note, noteRefusal). Random events take populations and gene
 * stretches from StochasticUtils::draw, so the order of draws fixes the run's sequence.
 */
#include "control/GeneticEvents.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <numeric>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include <boost/algorithm/string.hpp>

#include "control/AsciiText.h"
#include "control/RunLog.h"
#include "control/CommandArguments.h"
#include "control/EventProbability.h"
#include "control/MiraHistory.h"
#include "control/ScriptNumber.h"
#include "control/Settings.h"
#include "genetics/PopulationGenome.h"
#include "genetics/StochasticUtils.h"
#include "populations/PolymorphPopulation.h"
#include "populations/PopulationSet.h"

namespace {

// Gene numbers (from 0) per class N, S, P, and the allele values that go with them.
using GeneNumbers = std::vector<std::vector<unsigned int>>;
using AlleleValues = std::vector<std::vector<float>>;

// Lists of three, kClassLetters and the per-class probabilities are indexed by GeneType, in this
// order N, S, P.
constexpr GeneType kClasses[] = {GENE_N, GENE_S, GENE_P};
constexpr char kClassLetters[] = "NSP";

// Any letter other than N or P, including an empty or unknown one, is read as S.
GeneType geneTypeOf(const std::string& letter) {
  if (letter == "N") return GENE_N;
  return letter == "P" ? GENE_P : GENE_S;
}

// Population numbers count from 1. Any number below gives -1, which names no population either,
// where number - 1 could overflow.
int indexOf(int number) { return number > 0 ? number - 1 : -1; }

// Default stream formatting keeps six significant digits, so 1234567 shows as 1.23457e+06.
std::string numberText(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// The SUB_NUM lists per class; scripts count genes from 1, the lists from 0. The pieces keep
// their order because GENE_TYPE decides which list the SUB_NUM pieces after it fill. A misread
// number must not transfer or delete some other gene: it refuses the command.
GeneNumbers geneNumbers(CommandArguments& command) {
  // Example: "GENE_TYPE: N; SUB_NUM: 1,3; GENE_TYPE: P; SUB_NUM: 2" gives N {0, 2}, S {} and P
  // {1}; a second GENE_TYPE of the same class adds to the same list.
  GeneNumbers numbers(std::size(kClasses));
  std::vector<unsigned int>* list = nullptr;
  for (const auto& [key, value] : command.pieces()) {
    if (key == "GENE_TYPE") list = &numbers[geneTypeOf(value)];
    if (key != "SUB_NUM") continue;
    if (list == nullptr) {
      command.refuse("no GENE_TYPE given before SUB_NUM");
      // Stops at the first SUB_NUM without a class, so the pieces after it are not read.
      break;
    }
    const std::vector<std::string> items = AsciiText::split(value, ",");
    for (const std::string& item : items) {
      int number = 0;
      if (ScriptNumber::isNonFinite(item)) {
        command.refuse("SUB_NUM is not finite");
      } else if (ScriptNumber::readInt(item, number) && number >= 1) {
        // The number is at least 1 here, so subtracting 1 cannot wrap below zero.
        list->push_back(static_cast<unsigned int>(number) - 1u);
      } else {
        command.refuse("SUB_NUM item \"" + AsciiText::trimmed(item) + "\" is not a gene number");
      }
    }
  }
  return numbers;
}

// Which donor allele a single transferred gene carries (PopulationGenome::getAlleleValue).
struct AlleleChoice {
  // With no ALLELE piece the choice is direction 1, position 1: the greatest allele.
  int direction = 1;
  int position = 1;
};

// "GREATEST..." counts from the greatest allele (1 = greatest), anything else from the lowest
// (0 = lowest); the position is the number after the value's last ':'.
AlleleChoice readAlleleChoice(CommandArguments& instruction) {
  AlleleChoice choice;
  for (const std::string& value : instruction.values({"ALLELE"})) {
    // Without ':' rfind gives npos and npos + 1 wraps to 0, so the whole value is read as the
    // position. "GREATEST:2" gives direction 1, position 2; "LOWEST:0" gives -1, 0. A later ALLELE
    // piece overrides an earlier one.
    choice.direction = boost::starts_with(value, "GREATEST") ? 1 : -1;
    instruction.readNumber("ALLELE", value.substr(value.rfind(':') + 1), choice.position);
  }
  return choice;
}

std::size_t geneCount(const GeneNumbers& genes) {
  return std::accumulate(genes.begin(), genes.end(), std::size_t{0},
                         [](std::size_t sum, const auto& list) { return sum + list.size(); });
}

std::string countsText(const GeneNumbers& genes) {
  return "(NS utilization - " + std::to_string(genes[GENE_N].size()) + " genes, SS utilization - " +
         std::to_string(genes[GENE_S].size()) + " genes, SS synthesis - " +
         std::to_string(genes[GENE_P].size()) + " genes)";
}

const std::vector<GeneticSpectrumVector>& genesOf(const PopulationGenome& genome, GeneType type) {
  if (type == GENE_N) return genome.genesN;
  return type == GENE_S ? genome.genesS : genome.genesP;
}

bool listed(const std::vector<unsigned int>& numbers, int subNum) {
  return std::find(numbers.begin(), numbers.end(), static_cast<unsigned int>(subNum)) !=
         numbers.end();
}

bool carries(const PopulationGenome& genome, GeneType type, unsigned int subNum) {
  const auto& genes = genesOf(genome, type);
  return std::any_of(genes.begin(), genes.end(), [subNum](const GeneticSpectrumVector& gene) {
    return static_cast<unsigned int>(gene.subNum) == subNum;
  });
}

// Without an N, S or P gene cells have nothing to feed or grow on.
bool keepsAGrowthGene(const PopulationGenome& genome, const GeneNumbers& deleted) {
  // True as soon as one gene of any class is missing from the deleted lists; a genome without
  // genes gives false whatever is deleted.
  return std::any_of(std::begin(kClasses), std::end(kClasses), [&](GeneType type) {
    const auto& genes = genesOf(genome, type);
    return std::any_of(genes.begin(), genes.end(), [&](const GeneticSpectrumVector& gene) {
      return !listed(deleted[type], gene.subNum);
    });
  });
}

// Phage particles have no growth of their own to carry genes into.
bool acceptorCanGiveGroup(CommandArguments& instruction, PopulationSet& populations, int acceptorNumber,
                          double size) {
  // The caller has already checked the number with populationNumbered, so the index is in range.
  const int index = indexOf(acceptorNumber);
  if (populations.isPhage(index)) {
    instruction.refuse("acceptor population " + std::to_string(acceptorNumber) +
                       " is a phage population");
    return false;
  }
  const double cells = populations.getPopulation(index)->getPopulationSize();
  // Both bounds are inclusive: a group of all the acceptor's cells is allowed, as is a group of 0.
  if (size >= 0 && size <= cells) return true;
  instruction.refuse("P_SIZE " + numberText(size) + " must lie between 0 and the acceptor's " +
                     numberText(cells) + " cells");
  return false;
}

// A missing gene would hand the acceptor the lookup's failure value as an allele.
bool donorCarriesAll(CommandArguments& instruction, const PopulationGenome& donor, int donorNumber,
                     const GeneNumbers& genes) {
  // Stops at the first missing gene, so the refusal names only that one, numbered from 1.
  for (GeneType type : kClasses) {
    for (unsigned int subNum : genes[type]) {
      if (carries(donor, type, subNum)) continue;
      instruction.refuse("donor population " + std::to_string(donorNumber) + " has no " +
                         kClassLetters[type] + " gene " +
                         std::to_string(static_cast<int>(subNum + 1u)));
      return false;
    }
  }
  return true;
}

template <typename Pick>
AlleleValues allelesOf(const GeneNumbers& genes, Pick pick) {
  // values[type][i] is the allele for genes[type][i]; the outer size follows `genes`, one list per
  // class.
  AlleleValues values(genes.size());
  for (GeneType type : kClasses) {
    for (unsigned int subNum : genes[type]) {
      values[type].push_back(pick(type, static_cast<int>(subNum)));
    }
  }
  return values;
}

// One listed gene carries the allele the command chose; several carry the donor's most presented
// alleles, and the genes the acceptor already has are reported and dropped from `genes`.
PopulationGenome transferredGenome(const PopulationGenome& acceptor, PopulationGenome& donor,
                                   GeneNumbers& genes, AlleleChoice allele) {
  PopulationGenome genome = acceptor.getMostPresentedMonomorphicGenome();
  if (geneCount(genes) == 1) {
    // geneCount is 1, so exactly one class list is non-empty and find_if always finds it.
    const GeneType type = *std::find_if(std::begin(kClasses), std::end(kClasses),
                                        [&](GeneType t) { return !genes[t].empty(); });
    const int subNum = static_cast<int>(genes[type].front());
    // The single gene enters with the one chosen allele at frequency 1.
    genome.addNewGene(type, subNum,
                      {donor.getAlleleValue(type, subNum, allele.direction, allele.position)},
                      {1.0f});
    return genome;
  }
  AlleleValues values = allelesOf(genes, [&donor](GeneType type, int subNum) {
    return donor.getMostPresentedAlleleValue(type, subNum);
  });
  genome.addNewGenes(genes, values);
  return genome;
}

// A thousandth of the source population, capped at the minimal size times the event's density.
double randomGroupSize(double sourceSize, double density) {
  // Example: a source of 200000 cells gives 200, unless POPULATION_MIN_SIZE times the density is
  // smaller.
  return std::min(0.001 * sourceSize, Settings::POPULATION_MIN_SIZE * density);
}

struct BetaLaw {
  float mean;
  float dispersion;
};

BetaLaw stretchLaw(GeneType type) {
  if (type == GENE_N) return {Settings::BETA_MEAN_NS, Settings::BETA_DISP_NS};
  if (type == GENE_S) return {Settings::BETA_MEAN_SS, Settings::BETA_DISP_SS};
  return {Settings::BETA_MEAN_SP, Settings::BETA_DISP_SP};
}

// k consecutive genes of the class, k drawn from the class's beta law on [1, longest]. A transfer
// carries at most n - 1 of the donor's N genes, so a donor with a single N gene gives none. A
// range of one gene gives k = 1 without a draw. Every start can be drawn, the one whose stretch
// ends at the last gene included.
std::vector<unsigned int> drawStretch(PopulationGenome& source, GeneType type, bool transfer) {
  const int n = source.getNumOfGenes(type);
  // Example: a transfer from a donor with n = 5 N genes gives longest 4; the beta draw then gets 1
  // + 3 * BETA_MEAN_NS, 5 * BETA_DISP_NS and the bounds 1 and 4.
  const int longest = transfer && type == GENE_N ? n - 1 : n;
  if (longest < 1) return {};
  const BetaLaw law = stretchLaw(type);
  // Converting to int truncates, so a draw of 3.9 gives k = 3.
  const int k = static_cast<int>(StochasticUtils::betaDistribution(
      1.0f + static_cast<float>(longest - 1) * law.mean, static_cast<float>(n) * law.dispersion,
      1.0f, static_cast<float>(longest)));
  // With n = 5 and k = 2 the start is draw % 4, from 0 to 3, and start 3 takes the last two genes.
  // When k = n the only start is 0 and no draw is taken, which leaves the generator's sequence
  // unchanged.
  const int start = k == n ? 0 : StochasticUtils::draw() % (n - k + 1);
  return source.getGenesNumbers(type, static_cast<unsigned int>(start),
                                static_cast<unsigned int>(k));
}

// A class with probability 0 takes no draw.
GeneNumbers drawStretches(PopulationGenome& source, const GeneClassProbabilities& probabilities,
                          bool transfer) {
  // Indexed by GeneType, so the order must stay N, S, P as in kClasses.
  const float perClass[] = {probabilities.ns, probabilities.ss, probabilities.sp};
  GeneNumbers stretches(std::size(kClasses));
  for (GeneType type : kClasses) {
    // Each class fires on its own draw, with the period truncated; a class that does not fire
    // keeps an empty list.
    if (perClass[type] != 0 && EventProbability::fires(perClass[type], StochasticUtils::draw(), false)) {
      stretches[type] = drawStretch(source, type, transfer);
    }
  }
  return stretches;
}

// A number that names no population ends the run (as the model's own range errors do), with the
// reason in the script's terms.
PolymorphPopulation& populationNumbered(PopulationSet& populations, const char* command,
                                        int number) {
  const std::size_t count = populations.size();
  // Example message: "HGT: there is no population 4 (the community has 3 populations)". Zero and
  // negative numbers are refused too.
  if (number < 1 || static_cast<std::size_t>(number) > count) {
    throw std::out_of_range(std::string(command) + ": there is no population " +
                            std::to_string(number) + " (the community has " +
                            std::to_string(count) + (count == 1 ? " population)" : " populations)"));
  }
  return *populations.getPopulation(number - 1);
}

// "N1+S2" for the listed genes, numbered from 1.
std::string genesLabel(const GeneNumbers& genes) {
  std::string label;
  for (GeneType type : kClasses) {
    for (unsigned int subNum : genes[type]) {
      if (!label.empty()) label += '+';
      // Classes come out in the order N, S, P and, within a class, in list order.
      label += RunRecords::geneLabel(type, static_cast<int>(subNum));
    }
  }
  return label;
}

std::optional<double> shareOf(double group, double cells) {
  // Example: 50 of 1000 cells gives 0.05; an empty population gives no share rather than a
  // division by zero.
  if (cells > 0) return group / cells;
  return std::nullopt;
}

// A COUNT is a share of the population: outside [0, 1] it would make concentrations negative.
void refuseOutsideUnitInterval(CommandArguments& command, float count) {
  // Written as a negation so NaN is refused as well; after an earlier refusal this adds nothing,
  // since only the first reason is kept.
  if (!(count >= 0 && count <= 1)) {
    command.refuse("COUNT " + numberText(count) + " must lie between 0 and 1");
  }
}

}  // namespace

// `records` may be null, which turns off the structured events; the history text is still written.
GeneticEvents::GeneticEvents(PopulationSet& populations, MiraHistory& history, long iteration,
                             unsigned int scriptLine, RunRecords* records)
    : populations_(populations),
      history_(history),
      iteration_(iteration),
      scriptLine_(scriptLine),
      records_(records) {}

void GeneticEvents::mutationInstruction(const std::string& instruction) {
  CommandArguments command("MUTATION", scriptLine_, instruction);
  int populationNumber = 0;
  int subNum = 0;
  float from = 0;
  float to = 0;
  float count = 0;
  // POP is optional here, so a missing number stays 0 and is caught by populationNumbered below,
  // ending the run; SUB_NUM defaults to 0.
  command.read({"POP", "POPULATION"}, populationNumber);
  command.requirePresent({"GENE_TYPE"});
  command.read({"SUB_NUM"}, subNum);
  command.require({"FROM"}, from);
  command.require({"TO"}, to);
  command.require({"COUNT"}, count);
  refuseOutsideUnitInterval(command, count);
  if (command.refused()) {
    RunRecords::Event event;
    // The event names the population only when its number is positive.
    if (populationNumber > 0) event.population = populationNumber;
    return noteRefusal(event, "mutation", "script", command.refusal());
  }
  // Called only for its range check, which throws out_of_range; the reference it returns is not
  // kept.
  populationNumbered(populations_, "MUTATION", populationNumber);
  mutation(indexOf(populationNumber), geneTypeOf(command.last("GENE_TYPE")), subNum, from, to,
           count);
}

// populationIndex counts from 0 and is not checked here, so callers must pass a valid one. An
// empty text from doMutation means no gene matched: that is noted as a refusal and nothing goes
// into the history.
std::string GeneticEvents::mutation(int populationIndex, GeneType type, int subNum, float fromValue,
                                    float toValue, float concentration) {
  PolymorphPopulation* population = populations_.getPopulation(populationIndex);
  const std::string text = population->doMutation(type, subNum, fromValue, toValue, concentration);
  RunRecords::Event event;
  event.population = populationIndex + 1;
  event.gene = RunRecords::geneLabel(type, subNum);
  event.from = fromValue;
  event.to = toValue;
  event.share = concentration;
  if (text.empty()) {
    noteRefusal(event, "mutation", "script",
                "No such gene: type = " + std::to_string(type) + ", num = " + std::to_string(subNum));
    return text;
  }
  record(text);
  note(event, "mutation", "script");
  return text;
}

void GeneticEvents::hgtInstruction(const std::string& instruction) {
  CommandArguments command("HGT", scriptLine_, instruction);
  int acceptorNumber = 0;
  int donorNumber = 0;
  double size = 0;
  // Reading goes on after a refusal; refuse keeps only the first reason and warning.
  command.require({"ACCEPTOR"}, acceptorNumber);
  command.require({"DONOR"}, donorNumber);
  command.require({"P_SIZE", "POP_SIZE"}, size);
  GeneNumbers genes = geneNumbers(command);
  const AlleleChoice allele = readAlleleChoice(command);
  RunRecords::Event event;
  if (acceptorNumber > 0) event.population = acceptorNumber;
  // The event's from field carries the donor's number.
  if (donorNumber > 0) event.from = donorNumber;
  if (command.refused()) return noteRefusal(event, "transfer", "script", command.refusal());
  // Numbers outside the community end the run here, after parsing has succeeded.
  PolymorphPopulation& acceptor = populationNumbered(populations_, "HGT", acceptorNumber);
  PolymorphPopulation& donor = populationNumbered(populations_, "HGT", donorNumber);
  if (!acceptorCanGiveGroup(command, populations_, acceptorNumber, size) ||
      !donorCarriesAll(command, donor.genome, donorNumber, genes)) {
    return noteRefusal(event, "transfer", "script", command.refusal());
  }
  // Example: P_SIZE 100 from an acceptor of 2000 cells records a share of 0.05.
  event.share = shareOf(size, acceptor.getPopulationSize());
  const PopulationGenome genome = transferredGenome(acceptor.genome, donor.genome, genes, allele);
  // Counted before the population is added, to tell whether the transfer brought any new gene.
  const bool gained = genome.getGeneCount() > acceptor.genome.getGeneCount();
  const bool added = populations_.addNewPopulation(genome, size, acceptor);
  // The group leaves the acceptor whether it became a new population or was appended as a
  // subpopulation.
  acceptor.size -= size;
  record(added ? "HGT: Population with transfered genes " + countsText(genes) + " was added."
               : "HGT: Population was not added (appended as a subpopulation)");
  // Must follow addNewPopulation directly: noteOrigin tags the last population in the set.
  noteOrigin(added, "transfer", {indexOf(donorNumber), indexOf(acceptorNumber)});
  event.gene = genesLabel(genes);
  // The set's size is the 1-based number of the population just added.
  if (added) event.newPopulation = static_cast<int>(populations_.size());
  // Applied only when the genome gained genes; otherwise the record gives the reason, though the
  // group has already been split off above.
  if (gained) return note(event, "transfer", "script");
  noteRefusal(event, "transfer", "script", "the acceptor already has the listed genes");
}

void GeneticEvents::geneLossInstruction(const std::string& instruction) {
  CommandArguments command("GENE_LOSS", scriptLine_, instruction);
  int populationNumber = 0;
  float share = 0;
  command.read({"POP", "POPULATION"}, populationNumber);
  GeneNumbers genes = geneNumbers(command);
  command.require({"COUNT"}, share);
  refuseOutsideUnitInterval(command, share);
  RunRecords::Event event;
  if (populationNumber > 0) event.population = populationNumber;
  if (command.refused()) return noteRefusal(event, "gene_loss", "script", command.refusal());
  // Compared as unsigned: a negative number names no population either.
  const unsigned int unsignedNumber = static_cast<unsigned int>(populationNumber);
  // A number of 0 passes this test and is refused by populationNumbered below, which throws.
  if (unsignedNumber > populations_.size()) {
    const std::string text = "No population with such number: " + std::to_string(unsignedNumber);
    RunLog::warn(text);
    return noteRefusal(event, "gene_loss", "script", text);
  }
  PolymorphPopulation& population = populationNumbered(populations_, "GENE_LOSS", populationNumber);
  // Checked against the population's own genome, before any group is taken.
  if (!keepsAGrowthGene(population.genome, genes)) {
    command.refuse("population " + std::to_string(populationNumber) +
                   " would be left without N, S or P genes");
    return noteRefusal(event, "gene_loss", "script", command.refusal());
  }
  PopulationGenome genome = population.genome.getMostPresentedMonomorphicGenome();
  std::vector<unsigned int> noGenes;
  genome.deleteGenes(genes[GENE_N], genes[GENE_S], genes[GENE_P], noGenes);
  // Example: COUNT 0.1 of a 2000-cell population moves 200 cells into the new population.
  const double size = population.getPopulationSize() * share;
  event.share = share;
  const bool added = populations_.addNewPopulation(genome, size, population);
  population.size -= size;
  record(added ? "Population with deleted genes " + countsText(genes) + " was added."
               : "Population was not added (appended as a subpopulation)");
  // populationNumber is at least 1 here, so the parent index is valid.
  noteOrigin(added, "gene loss", {populationNumber - 1});
  event.gene = genesLabel(genes);
  if (added) event.newPopulation = static_cast<int>(populations_.size());
  if (geneCount(genes) > 0) return note(event, "gene_loss", "script");
  noteRefusal(event, "gene_loss", "script", "the population has none of the listed genes");
}

void GeneticEvents::stochasticHGT(const GeneClassProbabilities& probabilities) {
  const RunLog::RandomRequests randomRequests;
  RunRecords::Event event;
  const int count = static_cast<int>(populations_.size());
  // An empty community ends the event before any draw is taken.
  if (count == 0) return noteRefusal(event, "transfer", "random", "there is no population");
  // Acceptor, then donor: two draws in this order.
  int acceptorIndex = StochasticUtils::draw() % count;
  const int donorIndex = StochasticUtils::draw() % count;
  // Example: with 3 populations and both draws on index 2, the acceptor becomes 0. With a single
  // population the acceptor stays the donor.
  if (donorIndex == acceptorIndex) acceptorIndex = (donorIndex + 1) % count;
  event.population = acceptorIndex + 1;
  event.from = donorIndex + 1;
  if (populations_.isPhage(acceptorIndex) || populations_.isPhage(donorIndex)) {
    return noteRefusal(event, "transfer", "random", "the acceptor or the donor is a phage population");
  }
  PolymorphPopulation& acceptor = *populations_.getPopulation(acceptorIndex);
  PolymorphPopulation& donor = *populations_.getPopulation(donorIndex);
  const double size = randomGroupSize(acceptor.getPopulationSize(), Settings::HGT_DENSITY);
  // Checked before any gene is drawn, so a group too small takes no stretch draws.
  if (size < Settings::POPULATION_MIN_SIZE) {
    record("SHGT: Low size (nothing appended)");
    return noteRefusal(event, "transfer", "random", "the group is below the minimal size");
  }
  event.share = shareOf(size, acceptor.getPopulationSize());
  GeneNumbers genes = drawStretches(donor.genome, probabilities, true);
  if (geneCount(genes) == 0) return noteRefusal(event, "transfer", "random", "no gene was drawn");
  AlleleValues values = allelesOf(genes, [&donor](GeneType type, int subNum) {
    // Position 1 to the gene's allele count, counted from the greatest, so every donor allele can
    // be chosen; one draw per gene, in class order.
    const int position = StochasticUtils::draw() % donor.genome.getAllelesNumber(type, subNum) + 1;
    return donor.genome.getAlleleValue(type, subNum, 1, position);
  });
  // Kept before addNewGenes so the event can still name the drawn genes if `genes` is empty
  // afterwards.
  const std::string drawn = genesLabel(genes);
  PopulationGenome genome = acceptor.genome.getMostPresentedMonomorphicGenome();
  genome.addNewGenes(genes, values);
  const bool added = populations_.addNewPopulation(genome, size, acceptor);
  acceptor.size -= size;
  record(added ? "SHGT: Population with transfered genes " + countsText(genes) + " was added."
               : "SHGT: Population was not added (appended as a subpopulation)");
  noteOrigin(added, "transfer", {donorIndex, acceptorIndex});
  event.gene = geneCount(genes) > 0 ? genesLabel(genes) : drawn;
  if (added) event.newPopulation = static_cast<int>(populations_.size());
  // Judged from `genes` after addNewGenes, as the label above is.
  if (geneCount(genes) > 0) return note(event, "transfer", "random");
  noteRefusal(event, "transfer", "random", "the acceptor already has every drawn gene");
}

void GeneticEvents::stochasticGeneLoss(const GeneClassProbabilities& probabilities) {
  const RunLog::RandomRequests randomRequests;
  RunRecords::Event event;
  const int count = static_cast<int>(populations_.size());
  if (count == 0) return noteRefusal(event, "gene_loss", "random", "there is no population");
  // A single draw picks the population.
  const int index = StochasticUtils::draw() % count;
  PolymorphPopulation& population = *populations_.getPopulation(index);
  event.population = index + 1;
  const double size = randomGroupSize(population.getPopulationSize(), Settings::GENE_LOSS_DENSITY);
  if (size < Settings::POPULATION_MIN_SIZE) {
    record("SGL: Population was not added");
    return noteRefusal(event, "gene_loss", "random", "the group is below the minimal size");
  }
  event.share = shareOf(size, population.getPopulationSize());
  // With transfer false a stretch may span all n genes of a class.
  GeneNumbers lost = drawStretches(population.genome, probabilities, false);
  PopulationGenome genome = population.genome.getMostPresentedMonomorphicGenome();
  std::vector<unsigned int> noGenes;
  genome.deleteGenes(lost[GENE_N], lost[GENE_S], lost[GENE_P], noGenes);
  bool added = false;
  // A genome left without any gene is not added, and no cells leave the population.
  if (genome.getGeneCount() > 0) {
    added = populations_.addNewPopulation(genome, size, population);
    population.size -= size;
  }
  record(added ? "SGL: Population with deleted genes " + countsText(lost) + " was added."
               : "SGL: Population was not added");
  noteOrigin(added, "gene loss", {index});
  event.gene = genesLabel(lost);
  if (added) event.newPopulation = static_cast<int>(populations_.size());
  // An empty draw is reported first, before the case of a genome left without genes.
  if (geneCount(lost) == 0) return noteRefusal(event, "gene_loss", "random", "no gene was drawn");
  if (genome.getGeneCount() == 0) {
    return noteRefusal(event, "gene_loss", "random", "the population would be left without genes");
  }
  note(event, "gene_loss", "random");
}

// Text history, stamped with the iteration the events were created for.
void GeneticEvents::record(const std::string& text) { history_.addEvent(text, iteration_); }

void GeneticEvents::note(RunRecords::Event event, const char* kind, const char* trigger) {
  // Without records only the history text remains.
  if (records_ == nullptr) return;
  event.iteration = iteration_;
  event.kind = kind;
  event.trigger = trigger;
  records_->addEvent(std::move(event));
}

void GeneticEvents::noteRefusal(RunRecords::Event event, const char* kind, const char* trigger,
                                std::string reason) {
  // The event is passed by value, so marking it unapplied changes only this copy.
  event.applied = false;
  event.reason = std::move(reason);
  note(std::move(event), kind, trigger);
}

void GeneticEvents::noteOrigin(bool added, const char* how, std::vector<int> parents) {
  // Assumes the new population is the last in the set, so no other population may be added between
  // addNewPopulation and this call.
  if (added) populations_.setOrigin(populations_.size() - 1, {how, std::move(parents)});
}
