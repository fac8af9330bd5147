#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "MicrocosmExport.h"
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
  void printPopCodes(std::ostream& os) const;
  std::size_t size() const { return populations.size(); }

  // With `propagate`, every population learns the environment and its flow.
  void setEnvironment(Environment* env, bool propagate);
  void flowChangedAll(float flow);

  void askEnvironmentForResourcesAll();
  void secreteProductsAll();
  // The genotype growth steps run on numberOfCores threads (0: every core the machine's load
  // leaves free, as the OpenMP runtime judges it) when there are at least
  // MIN_PARALLEL_GENOTYPES genotypes to grow; the populations' own reproduction follows on the
  // calling thread. The results, the messages and the exception that ends a failed step (the one
  // of the lowest-numbered failing population) are those of a run on one thread.
  void reproduceAll(double total);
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

  // Takes ownership of a population restored from a checkpoint and appends it as it is (its
  // number and the set's indexes come from the checkpoint too).
  void adopt(std::unique_ptr<PolymorphPopulation> population);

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
  void append(std::unique_ptr<PolymorphPopulation> population, Kind kind);
  // Calls `join` with the population filed under `code`, if there is one.
  template <typename Join>
  bool joinExisting(const std::map<PopulationGenomeID, int>& index,
                    const PopulationGenomeID& code, Join join);
  void reportDuplicate(const PopulationGenomeID& code) const;
  SubstratesSet vesselSubstrates() const;
  double genotypesToGrow() const;
  void growInParallel(double total, int threads);

  // Scratch lists of infectionProcess, kept so that no iteration allocates them anew.
  std::vector<double> hostPressure_;
  std::vector<double> phagePressure_;
  // Keeps every population created by this set or its copies alive until the last of them goes.
  std::shared_ptr<std::vector<std::unique_ptr<PolymorphPopulation>>> owned;
};
