#pragma once

#include <string>
#include <vector>

#include "MicrocosmExport.h"
#include "control/RunRecords.h"
#include "genetics/GeneType.h"

class MiraHistory;
class PopulationSet;

// Per-class probabilities of a random transfer or loss: N, S and P genes.
struct GeneClassProbabilities {
  float ns = 0;
  float ss = 0;
  float sp = 0;
};

// The genetic events of a run: mutations, horizontal gene transfers and gene losses, from script
// commands or drawn at random by stochastic iterations. Each event that changed the community is
// recorded in the history at the current iteration; every event, refused ones included, also goes
// to the run's records when they are given. Borrows the run's population set and history; one event at a time, on
// the script's thread. Random draws come from the run's generator, seeded by the run.
class MICROCOSM_EXPORT GeneticEvents {
 public:
  // `scriptLine` is the line of the command being run, which warnings name.
  GeneticEvents(PopulationSet& populations, MiraHistory& history, long iteration,
                unsigned int scriptLine = 0, RunRecords* records = nullptr);

  // Script commands; `instruction` is the text after "=". A command that cannot be carried out
  // as written (a required key missing, a value not finite, a group larger than its population,
  // a gene the donor lacks) is refused with one warning (RunLog) and changes nothing. A
  // population number outside the set throws std::out_of_range ("MUTATION: there is no
  // population 9 (the community has 2 populations)"), except that GENE_LOSS reports a number
  // above the set instead.
  void mutationInstruction(const std::string& instruction);
  void hgtInstruction(const std::string& instruction);
  void geneLossInstruction(const std::string& instruction);

  // Mutation of population `populationIndex` (from 0; std::out_of_range outside the set). Returns
  // the event text, "" when the population has no such gene (nothing recorded in the history).
  std::string mutation(int populationIndex, GeneType type, int subNum, float fromValue,
                       float toValue, float concentration);

  // Random events, once the stochastic iteration has drawn that they happen. What the model
  // refuses of a draw (a gene the acceptor already has) is logged as a note, not a warning: the
  // event's own record says it was refused.
  void stochasticHGT(const GeneClassProbabilities& probabilities);
  void stochasticGeneLoss(const GeneClassProbabilities& probabilities);

 private:
  void record(const std::string& text);
  // Into the run's records, at the current iteration.
  void note(RunRecords::Event event, const char* kind, const char* trigger);
  void noteRefusal(RunRecords::Event event, const char* kind, const char* trigger,
                   std::string reason);
  // The new population's origin, when `added`: what made it and where its cells and genes came
  // from (positions).
  void noteOrigin(bool added, const char* how, std::vector<int> parents);

  PopulationSet& populations_;
  MiraHistory& history_;
  long iteration_;
  unsigned int scriptLine_;
  RunRecords* records_;
};
