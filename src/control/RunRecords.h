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
    std::optional<long> extinct;  // the first iteration that ended below the minimal size
    double finalSize = 0;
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
  };

  static constexpr const char* kPopulationsFile = "populations.csv";
  static constexpr const char* kEventsFile = "events.csv";

  void clear();
  // Takes up the records of a run resumed from its checkpoint.
  void restore(std::vector<Population> populations, std::vector<Event> events);
  void addEvent(Event event);
  // Notes the populations appended to `set` since the last call, as created at `iteration`.
  void notePopulations(const PopulationSet& set, long iteration);
  // Notes the populations below the minimal size at the end of `iteration`.
  void noteExtinctions(const PopulationSet& set, long iteration);
  // Takes the populations' sizes as their final sizes.
  void noteFinalSizes(const PopulationSet& set);

  const std::vector<Population>& populations() const { return populations_; }
  const std::vector<Event>& events() const { return events_; }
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
  std::vector<Population> populations_;
  std::vector<Event> events_;
};
