#pragma once

#include <exception>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "MicrocosmExport.h"
#include "control/AdaptiveThreadCount.h"
#include "environment/SubstratesSet.h"
#include "genetics/GeneticSpectrumVector.h"
#include "genetics/PopulationGenome.h"
#include "genetics/PopulationGenomeID.h"

class Environment;
class PolymorphPopulation;

// The community: every population of a run (cells, infected cells, free phages) in order of
// creation; a population's position is its number everywhere and never changes. Decides whether
// arriving cells found a population or join the one with the same genome code, and runs the
// community-wide iteration steps. Copies share the population objects, which live as long as
// any set that holds them.
class MICROCOSM_EXPORT PopulationSet {
 public:
  PopulationSet();

  PolymorphPopulation* getPopulation(int i);
  std::vector<PolymorphPopulation*> getPopPointersVector();
  std::vector<double> getPopSizes() const;
  // Cells, infected ones included; phage particles are not counted.
  double getTotalPopulationSize() const;
  bool isPhage(int i);
  bool isInfected(int i) const { return infectedIndex.count(i) != 0; }
  // The genome cell population i had when it was created (its declared spectra for a declared
  // one); null for phage and infected populations and outside the set.
  const PopulationGenome* foundingGenome(int i) const;
  void printPopCodes(std::ostream& os) const;
  std::size_t size() const { return populations.size(); }

  // With `propagate`, every population learns the environment and its flow.
  void setEnvironment(Environment* env, bool propagate);
  void flowChangedAll(float flow);

  void askEnvironmentForResourcesAll();
  void secreteProductsAll();
  // The genotype growth steps run on at most numberOfCores threads (0: every core) when there
  // are at least MIN_PARALLEL_GENOTYPES genotypes to grow, never more than the machine's cores;
  // how many, AdaptiveThreadCount judges from the cores other processes leave free and from the
  // time of the steps, so that a step does not keep waiting for a thread that finds no free
  // core. The populations' own reproduction follows on the calling thread. A population with at
  // least a thread's share of the genotypes has its rows shared by the threads; the others grow
  // side by side. A population whose increaser comes from a plug-in that does not declare it may
  // be called concurrently grows on the calling thread, after the parallel part of the step. The results, the messages and the exception that ends
  // a failed step (the one of the lowest-numbered failing population) are those of a run on one
  // thread.
  void reproduceAll(double total);
  // Replaces how the growth steps choose their threads and learn the cores other work leaves
  // free (tests make every step but the comparison run on every thread allowed).
  void chooseGrowthThreads(AdaptiveThreadCount chooser, AdaptiveThreadCount::FreeCores freeCores);
  void infectionProcess();

  // Each returns true when it appended a new population.
  bool addNewPopulation(const PopulationGenome& genome, double size, float deathRate, float cprod,
                        float cconsNsp, float cconsSp, std::string increaserName,
                        const SubstratesSet& substrates);
  bool addNewPopulation(const PopulationGenome& genome, double size, float deathRate,
                        std::string increaserName, const SubstratesSet& substrates);
  bool addNewPopulation(const PopulationGenome& genome, double size,
                        const PolymorphPopulation& parent);
  bool addPhagePopulation(const std::vector<GeneticSpectrumVector>& phageGenes, double size,
                          Environment* env);
  bool addPhagePopulation(const PopulationGenome& genome,
                          const std::vector<GeneticSpectrumVector>& phageGenes, double size,
                          const PolymorphPopulation& parent);
  bool addNewInfectedPopulation(const PopulationGenome& genome, double infectedCells,
                                const PolymorphPopulation& parent,
                                const std::vector<GeneticSpectrumVector>& phageGenes,
                                double phageCount);

  // How a population came to be: a short phrase ("declared", "gene loss", "transfer",
  // "infection", "lysis", "phage addition") and the positions of the populations it came from.
  struct Origin {
    std::string how;
    std::vector<int> parents;
  };
  // Per population, in set order. A population added through a genetic event is first noted as
  // "derived" from the population that gave its cells; the event then names what it was.
  const std::vector<Origin>& origins() const { return origins_; }
  void setOrigin(std::size_t position, Origin origin) { origins_.at(position) = std::move(origin); }
  // Takes ownership of a population restored from a checkpoint and appends it as it is, with its
  // origin and founding genome (null but for cell populations); its number and the set's indexes
  // come from the checkpoint too.
  void adopt(std::unique_ptr<PolymorphPopulation> population, Origin origin,
             std::shared_ptr<const PopulationGenome> foundingGenome);

  // Fewer genotypes grow in less time than waking the worker threads takes.
  static constexpr double MIN_PARALLEL_GENOTYPES = 8192;

  std::vector<PolymorphPopulation*> populations;
  // Positions by genome code: cell and infected populations here, free phages in their own map,
  // since a phage's code can equal that of infected cells.
  std::map<PopulationGenomeID, int> indexByCode;
  std::map<PopulationGenomeID, int> phageIndexByCode;
  std::vector<PolymorphPopulation*> infected;
  std::map<int, int> infectedIndex;
  std::vector<PolymorphPopulation*> phages;
  std::map<int, int> phageIndex;
  Environment* environment = nullptr;  // not owned

 private:
  enum class Kind { CELLS, INFECTED, PHAGE };

  // Takes ownership; gives the population its number and files it under its genome code.
  void append(std::unique_ptr<PolymorphPopulation> population, Kind kind, Origin origin);
  // Calls `join` with the population filed under `code`, if there is one.
  template <typename Join>
  bool joinExisting(const std::map<PopulationGenomeID, int>& index,
                    const PopulationGenomeID& code, Join join);
  void reportDuplicate(const PopulationGenomeID& code) const;
  const SubstratesSet& vesselSubstrates() const;
  // The most threads this growth step may use: one below MIN_PARALLEL_GENOTYPES genotypes.
  int threadsAllowed(double genotypes) const;
  double genotypesToGrow() const;
  // 0 for a population that does not grow in this step.
  double genotypesOf(int i) const;
  void growInParallel(double total, int threads);
  // False for a population whose increaser may not be called concurrently.
  bool growsConcurrently(int i) const;

  AdaptiveThreadCount growthThreads_;
  AdaptiveThreadCount::FreeCores freeCores_;
  // Scratch lists of infectionProcess, kept so that no iteration allocates them anew.
  // The growth step's messages and failures per population, kept from step to step: making a
  // stream costs about as much as the step of a small population. A copy of the set starts
  // without them.
  struct GrowthReports {
    GrowthReports() = default;
    GrowthReports(const GrowthReports&) {}
    GrowthReports& operator=(const GrowthReports&) { return *this; }
    std::vector<std::ostringstream> messages;
    std::vector<std::exception_ptr> failures;
  };
  GrowthReports growthReports_;

  std::vector<double> hostPressure_;
  std::vector<double> phagePressure_;
  std::vector<Origin> origins_;
  // Per position, the genome a cell population was created with; null for the others.
  std::vector<std::shared_ptr<const PopulationGenome>> foundingGenomes_;
  // Keeps every population created by this set or its copies alive until the last of them goes.
  std::shared_ptr<std::vector<std::unique_ptr<PolymorphPopulation>>> owned;
};
