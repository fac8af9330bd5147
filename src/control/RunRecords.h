#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "MicrocosmExport.h"
#include "control/RunReport.h"

class PolymorphPopulation;
class PopulationSet;

// What a run did, kept as it happens rather than read back from the event texts: every
// population with its kind, genes, origin and fate, and every genetic event and phage addition
// with its outcome. Numbers of populations count from 1 and gene labels are a gene kind's letter
// and its number from 1 ("N1+N2+P1"), whatever numbering the command used.
class MICROCOSM_EXPORT RunRecords {
 public:
  struct Population {
    int number = 0;
    std::string kind;  // "cell", "infected" or "phage"
    std::string genes;
    std::string origin;  // "declared", "gene loss", "transfer", "infection", "lysis", ...
    std::vector<int> parents;
    long created = 0;
    // While below the minimal size: the iteration its spell below it began (the iteration it
    // was created at when it never reached it); empty while at or above it.
    std::optional<long> extinct;
    // The last iteration it went from below the minimal size to at or above it.
    std::optional<long> revived;
    double finalSize = 0;
    bool alive() const { return !extinct; }
  };

  struct Event {
    long iteration = 0;
    std::string kind;     // "mutation", "transfer", "gene_loss", "phage_addition", ...
    std::string trigger;  // "script" or "random"
    std::optional<int> population;
    std::string gene;
    // A mutation's allele values; a transfer's donor population comes as `from`.
    std::optional<double> from;
    std::optional<double> to;
    std::optional<double> share;  // the share of `population` the event took or changed
    std::optional<int> newPopulation;
    bool applied = true;
    std::string reason;  // why it was refused
    // Of an applied cell addition: ln(N(t + W) / N(t)) / W over the invasion window W, N the
    // exact size of the population that took the cells; empty until iteration t + W has ended.
    std::optional<double> growthRate;
  };

  // The exact sizes of the populations at the end of an iteration, in set order.
  struct Sizes {
    long iteration = 0;
    std::vector<double> sizes;
  };

  // A cell addition whose growth rate is due at the end of iteration `end`.
  struct GrowthWindow {
    std::size_t event = 0;  // its index among the events
    int population = 0;     // from 0
    double startSize = 0;
    long end = 0;
  };

  static constexpr long kDefaultInvasionWindow = 10;

  static constexpr const char* kPopulationsFile = "populations.csv";
  static constexpr const char* kEventsFile = "events.csv";

  // Forgets what a run recorded; what is asked of the records (sizes at, invasion window) stays.
  void clear();
  // Takes up the records of a run resumed from its checkpoint.
  void restore(std::vector<Population> populations, std::vector<Event> events,
               std::vector<Sizes> sizesAt, std::vector<GrowthWindow> windows);
  void addEvent(Event event);
  // An applied cell addition into population `population` (from 0), `sizeAfter` its exact size
  // right after it: its growth rate is noted once the invasion window has passed.
  void addCellAddition(Event event, int population, double sizeAfter);
  // Notes the populations appended to `set` since the last call, as created at `iteration`, and
  // the populations that fell below the minimal size (extinct) or came back to it (revived).
  void noteSizes(const PopulationSet& set, long iteration);
  // At the end of `iteration` (0: after the declarations): noteSizes, the sizes asked for at
  // this iteration and the growth rates whose window ends here.
  void noteIterationEnd(const PopulationSet& set, long iteration);
  // Takes the populations' sizes as their final sizes (and notes their fates at `iteration`).
  void noteFinalSizes(const PopulationSet& set, long iteration);

  // The iterations whose sizes are kept (sorted, no duplicates) and the invasion window (>= 1).
  void setSizesAtIterations(std::vector<long> iterations);
  const std::vector<long>& sizesAtIterations() const { return sizesAtIterations_; }
  void setInvasionWindow(long iterations) { invasionWindow_ = iterations; }
  long invasionWindow() const { return invasionWindow_; }

  const std::vector<Population>& populations() const { return populations_; }
  const std::vector<Event>& events() const { return events_; }
  // The sizes at the asked iterations the run reached, in iteration order.
  const std::vector<Sizes>& sizesAt() const { return sizesAt_; }
  // The cell additions whose window has not passed yet.
  const std::vector<GrowthWindow>& growthWindows() const { return windows_; }
  // Per kind, for every kind of genetic event and phage additions (zeros included) and any other
  // kind recorded.
  std::map<std::string, EventCount> eventCounts() const;

  // The two tables as comma-separated text with a header line; an empty field stands for none.
  void writePopulations(std::ostream& out) const;
  void writeEvents(std::ostream& out) const;

  // "N1+S2+P1" for a population's genes: N, S, P and I genes, then the phage genes (V) it carries.
  static std::string genesLabel(const PolymorphPopulation& population);
  static std::string geneLabel(int type, int subNum);

 private:
  void notePopulations(const PopulationSet& set, long iteration);
  void noteFates(const PopulationSet& set, long iteration);
  void noteSizesAsked(const PopulationSet& set, long iteration);
  void noteGrowthRates(const PopulationSet& set, long iteration);

  std::vector<Population> populations_;
  std::vector<Event> events_;
  std::vector<Sizes> sizesAt_;
  std::vector<GrowthWindow> windows_;
  std::vector<long> sizesAtIterations_;
  long invasionWindow_ = kDefaultInvasionWindow;
};
