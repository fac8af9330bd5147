/*
 * Keeps the records of a run: one record per population, the events, the sizes at the asked
 * iterations and the open growth windows, written out as populations.csv and events.csv. The
 * processor calls noteIterationEnd() after each iteration, which adds new populations, updates
 * their fates, takes the asked sizes and closes the due windows. addCellAddition() opens a window
 * whose growth rate is filled into its event once the window is due. restore() puts back what was
 * saved.
 */
#include "control/RunRecords.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "control/NumberText.h"
#include "control/Settings.h"
#include "populations/InfectedPolymorphPopulation.h"
#include "populations/PhagePolymorphPopulation.h"
#include "populations/PopulationSet.h"

namespace {

// Indexed by gene type 0..4 in geneLabel; the trailing '\0' is never read.
constexpr char kGeneLetters[] = "NSPIV";

// Quoted when it holds a separator, a quote or a line end; quotes inside are doubled.
std::string csvField(const std::string& text) {
  // A field without a comma, quote or line end is written as it stands.
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    // Each quote is doubled: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string numberField(std::optional<double> value) {
  std::string text;
  if (value) appendNumber(text, *value);
  return text;
}

std::string integerField(std::optional<long> value) {
  return value ? std::to_string(*value) : std::string();
}

std::string joinedNumbers(const std::vector<int>& numbers) {
  std::string text;
  // Parents joined by '+': {1, 3} gives 1+3, and no parents give an empty field.
  for (int number : numbers) text += (text.empty() ? "" : "+") + std::to_string(number);
  return text;
}

void appendGenes(std::string& label, const std::vector<GeneticSpectrumVector>& genes, int type) {
  for (const GeneticSpectrumVector& gene : genes) {
    if (!label.empty()) label += '+';
    label += RunRecords::geneLabel(type, gene.subNum);
  }
}

// Phage positions are checked first, and a position that is neither phage nor infected is a cell.
std::string kindOf(const PopulationSet& set, int position) {
  if (set.phageIndex.count(position) != 0) return "phage";
  return set.isInfected(position) ? "infected" : "cell";
}

}  // namespace

void RunRecords::clear() {
  populations_.clear();
  events_.clear();
  sizesAt_.clear();
  windows_.clear();
}

void RunRecords::restore(std::vector<Population> populations, std::vector<Event> events,
                         std::vector<Sizes> sizesAt, std::vector<GrowthWindow> windows) {
  populations_ = std::move(populations);
  events_ = std::move(events);
  sizesAt_ = std::move(sizesAt);
  windows_ = std::move(windows);
}

void RunRecords::addEvent(Event event) { events_.push_back(std::move(event)); }

void RunRecords::addCellAddition(Event event, int population, double sizeAfter) {
  const long iteration = event.iteration;
  // Saturates at the largest long, so a window that would end past it ends there and never comes
  // due.
  const long end = iteration > std::numeric_limits<long>::max() - invasionWindow_
                       ? std::numeric_limits<long>::max()
                       : iteration + invasionWindow_;
  // events_.size() before the push is the index the event will have, which noteGrowthRates reads
  // back through the window.
  windows_.push_back({events_.size(), population, sizeAfter, end});
  addEvent(std::move(event));
}

void RunRecords::setSizesAtIterations(std::vector<long> iterations) {
  // Sorted without repeats so noteSizesAsked can use binary_search, and each iteration is recorded
  // at most once.
  std::sort(iterations.begin(), iterations.end());
  iterations.erase(std::unique(iterations.begin(), iterations.end()), iterations.end());
  sizesAtIterations_ = std::move(iterations);
}

void RunRecords::notePopulations(const PopulationSet& set, long iteration) {
  // Starts past the populations already recorded, so only populations new to the set get a record;
  // positions are taken to stay the same between calls.
  for (std::size_t k = populations_.size(); k < set.size(); ++k) {
    const int position = static_cast<int>(k);
    const PopulationSet::Origin& origin = set.origins().at(k);
    Population record;
    record.number = position + 1;
    record.kind = kindOf(set, position);
    record.genes = genesLabel(*set.populations[k]);
    record.origin = origin.how;
    // Parent positions become 1-based numbers, like record.number.
    for (int parent : origin.parents) record.parents.push_back(parent + 1);
    record.created = iteration;
    record.finalSize = set.populations[k]->getPopulationSize();
    populations_.push_back(std::move(record));
  }
}

void RunRecords::noteFates(const PopulationSet& set, long iteration) {
  for (std::size_t k = 0; k < populations_.size() && k < set.size(); ++k) {
    Population& record = populations_[k];
    // Below Settings::POPULATION_MIN_SIZE counts as extinct; the first such iteration is kept
    // until the population is above it again.
    const bool below = set.populations[k]->getPopulationSize() < Settings::POPULATION_MIN_SIZE;
    if (below && !record.extinct) {
      record.extinct = iteration;
    } else if (!below && record.extinct) {
      record.extinct.reset();
      record.revived = iteration;
    }
  }
}

void RunRecords::noteSizes(const PopulationSet& set, long iteration) {
  notePopulations(set, iteration);
  noteFates(set, iteration);
}

void RunRecords::noteIterationEnd(const PopulationSet& set, long iteration) {
  // New populations are recorded and fates updated before the asked sizes and growth rates are
  // taken for this iteration.
  noteSizes(set, iteration);
  noteSizesAsked(set, iteration);
  noteGrowthRates(set, iteration);
}

void RunRecords::noteSizesAsked(const PopulationSet& set, long iteration) {
  if (!std::binary_search(sizesAtIterations_.begin(), sizesAtIterations_.end(), iteration)) {
    return;
  }
  Sizes sizes{iteration, {}};
  // Every population of the set, in order, dead ones included, so index k is always population k +
  // 1.
  for (const PolymorphPopulation* population : set.populations) {
    sizes.sizes.push_back(population->getPopulationSize());
  }
  sizesAt_.push_back(std::move(sizes));
}

// A population emptied by the window grew at the rate -inf (the logarithm of 0).
void RunRecords::noteGrowthRates(const PopulationSet& set, long iteration) {
  // A window is due from its end iteration on, so one missed iteration still closes it at the next
  // call.
  const auto due = [iteration](const GrowthWindow& window) { return window.end <= iteration; };
  for (const GrowthWindow& window : windows_) {
    if (!due(window)) continue;
    Event& event = events_.at(window.event);
    const double size = set.populations.at(window.population)->getPopulationSize();
    // With an event at iteration 100 and a window of 50, end is 150 and the rate is log(size /
    // startSize) / 50, per iteration.
    const double length = static_cast<double>(window.end - event.iteration);
    event.growthRate = std::log(size / window.startSize) / length;
  }
  // The due windows are removed after the loop, since erasing inside the range-for would
  // invalidate its iterator.
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(), due), windows_.end());
}

void RunRecords::noteFinalSizes(const PopulationSet& set, long iteration) {
  noteFates(set, iteration);
  // Final sizes are updated only for populations that already have a record; noteFinalSizes adds
  // none.
  for (std::size_t k = 0; k < populations_.size() && k < set.size(); ++k) {
    populations_[k].finalSize = set.populations[k]->getPopulationSize();
  }
}

std::map<std::string, EventCount> RunRecords::eventCounts() const {
  std::map<std::string, EventCount> counts;
  // The five kinds are put in first, so they always appear with zero counts even when no event of
  // theirs happened.
  for (const char* kind :
       {"mutation", "transfer", "gene_loss", "phage_addition", "cell_addition"}) {
    counts[kind];
  }
  for (const Event& event : events_) {
    EventCount& count = counts[event.kind];
    const bool random = event.trigger == "random";
    // Fired counts every event of its trigger, applied or not; a refused one also counts as
    // refused, so refused never exceeds fired.
    ++(random ? count.randomFired : count.scriptFired);
    if (!event.applied) ++(random ? count.randomRefused : count.scriptRefused);
  }
  return counts;
}

void RunRecords::writePopulations(std::ostream& out) const {
  out << "population,kind,genes,origin,parents,created,extinct,final_size,alive,revived\n";
  for (const Population& p : populations_) {
    out << p.number << ',' << p.kind << ',' << csvField(p.genes) << ',' << csvField(p.origin)
        << ',' << joinedNumbers(p.parents) << ',' << p.created << ',' << integerField(p.extinct)
        << ',' << numberField(p.finalSize) << ',' << (p.alive() ? "true" : "false") << ','
        << integerField(p.revived) << '\n';
  }
}

void RunRecords::writeEvents(std::ostream& out) const {
  out << "iteration,kind,trigger,population,gene,from,to,share,new_population,applied,reason,"
         "growth_rate\n";
  for (const Event& e : events_) {
    out << e.iteration << ',' << e.kind << ',' << e.trigger << ','
        << integerField(e.population) << ',' << csvField(e.gene) << ',' << numberField(e.from)
        << ',' << numberField(e.to) << ',' << numberField(e.share) << ','
        << integerField(e.newPopulation) << ',' << (e.applied ? "yes" : "no") << ','
        << csvField(e.reason) << ',' << numberField(e.growthRate) << '\n';
  }
}

std::string RunRecords::geneLabel(int type, int subNum) {
  // A type outside 0..4 gives '?'; subNum + 1 is taken as long long so the largest int does not
  // overflow.
  const char letter = type >= 0 && type < 5 ? kGeneLetters[type] : '?';
  return letter + std::to_string(static_cast<long long>(subNum) + 1);
}

std::string RunRecords::genesLabel(const PolymorphPopulation& population) {
  std::string label;
  // A phage population is labelled with its phage genes only; an infected population gets its
  // genome's genes followed by its phage genes.
  if (auto phage = dynamic_cast<const PhagePolymorphPopulation*>(&population)) {
    appendGenes(label, phage->phageGenes, GENE_V);
    return label;
  }
  const PopulationGenome& genome = population.genome;
  appendGenes(label, genome.genesN, GENE_N);
  appendGenes(label, genome.genesS, GENE_S);
  appendGenes(label, genome.genesP, GENE_P);
  appendGenes(label, genome.genesI, GENE_I);
  if (auto infected = dynamic_cast<const InfectedPolymorphPopulation*>(&population)) {
    appendGenes(label, infected->phageGenes, GENE_V);
  }
  return label;
}
