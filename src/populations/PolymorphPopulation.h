#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "MicrocosmExport.h"
#include "environment/SubstratesSet.h"
#include "genetics/GeneType.h"
#include "genetics/GeneticSpectrumVector.h"
#include "genetics/PopulationGenome.h"
#include "genetics/PopulationGenomeID.h"
#include "populations/GeneMapCache.h"
#include "populations/PolymorphPopulationProcessor.h"
#include "strategies/synthesis/SynthesisStrategy.h"
#include "strategies/synthesis/_PolymorphPopulation.h"

class Environment;

// One population of cells sharing one polymorphic genome. In each iteration it states the
// volume it scans (requests), takes the molecules the environment offers (capture), secretes
// what it made in the previous iteration and synthesises anew, grows through its processor, and
// lets its stock decay while taking back part of its own product. Sizes are cells, stocks and
// products molecules, requests volumes. Owned by the PopulationSet that created it; touched by
// one thread at a time.
class MICROCOSM_EXPORT PolymorphPopulation : public _PolymorphPopulation {
 public:
  // Volume one cell scans per iteration for every substrate it has a gene for.
  static const float VOLUME_CONSUMED;

  // `env` may be null until the population set binds one. A genome without N, S or P genes
  // (a phage's) gets no substrate vectors, no processor and no synthesis strategy.
  PolymorphPopulation(Environment* env, const SubstratesSet& substrates, double size,
                      const PopulationGenome& genome, float deathRate, std::string increaserName,
                      float cprod, float cconsNsp, float cconsSp);
  PolymorphPopulation(Environment* env, const SubstratesSet& substrates, double size,
                      const PopulationGenome& genome, float deathRate, std::string increaserName);
  PolymorphPopulation(Environment* env, const SubstratesSet& substrates, double size,
                      const PopulationGenome& genome, float deathRate);
  ~PolymorphPopulation() override;
  PolymorphPopulation(const PolymorphPopulation&) = delete;
  PolymorphPopulation& operator=(const PolymorphPopulation&) = delete;

  // The view synthesis strategies work through.
  std::vector<GeneticSpectrumVector> getProdSpecGenes() const override;
  std::vector<double> getSSCaptured() const override;
  std::vector<double> getNSCaptured() const override;
  double getMeanCellProductivity() const override;
  double getPopulationSize() const override;
  void setSynthesizedSubstrate(int k, double amount) override;

  // Iteration steps, in the order the environment drives them.
  virtual void askEnvironmentForResources();
  // Molecules taken of an offer; negative when the stock exceeds what the cells can hold.
  virtual double captureSpecSubstrate(int k, double offered);
  virtual double captureNonSpecSubstrate(int k, double offered);
  virtual void secreteProducts();
  // `total` is the number of cells of the whole community; the base class does not use it.
  virtual void reproduce(double total);
  // The genotype growth step; may run in parallel for different populations. Its messages go
  // (problems, one per line) go to `messages`, or to RunLog.
  virtual void reproduceMPI(double total, std::ostream& messages);
  void reproduceMPI(double total);
  // Merges of infected cells and of phage particles; a plain population refuses them.
  virtual void appendSubpopulation(const PopulationGenome& other, double addedSize,
                                   const std::vector<GeneticSpectrumVector>& otherPhageGenes,
                                   double addedPhages, float addedVirulence);
  virtual void appendSubpopulation(const PopulationGenome& other, double addedSize,
                                   const std::vector<GeneticSpectrumVector>& otherPhageGenes);
  // One line: the heading, then every gene with its alleles and concentrations; valid until the
  // next call.
  virtual const std::string& getGeneMap() const;
  virtual PopulationGenome* getGenomePointer();
  virtual bool canBeInfected(const std::vector<GeneticSpectrumVector>& phageGenes) const;
  virtual void processSubstratesProduction();
  // Decay of the stock and self-capture of the fresh product; runs once per iteration, after
  // whichever of secreteProducts and reproduce comes second.
  virtual void processCapturedSubstrates();

  // Cells of genome `other` join: spectra merged, size grown by `addedSize`.
  void appendSubpopulation(const PopulationGenome& other, double addedSize);
  // An empty name stands for "SIMPLE"; an unknown one gives the simple strategy with a warning.
  void setSynthesisStrategy(std::string name);
  // Adds allele `toValue` to the gene and returns the event text; "" when the genome has no such
  // gene (nothing changed).
  std::string doMutation(GeneType type, int subNum, float fromValue, float toValue,
                         float concentration);
  std::vector<int> getSynthesizedIndices() const;
  void updatePopulation();
  // The row of the population codes file, over the run's substrates.
  std::string getBinaryCode() const;
  // Replaces every field of the genome's code.
  void setCode(PopulationGenomeID code);

  double size;
  PopulationGenome genome;
  int popNumber = 0;
  float relativeGrowth = 0;
  int geneCount;
  float deathRate;
  float flow = 0;
  double meanCellProductivity;
  double nsCapacityPerCell;
  double ssCapacityPerCell;
  std::vector<int> sGeneSubstrates;
  std::vector<int> nGeneSubstrates;
  std::vector<double> capturedNS;
  std::vector<double> capturedSS;
  std::vector<double> synthesized;
  std::vector<float> nsRequests;
  std::vector<float> ssRequests;
  Environment* environment;  // not owned
  std::unique_ptr<PolymorphPopulationProcessor> processor;
  std::unique_ptr<SynthesisStrategy> synthesisStrategy;
  std::string increaserName;
  std::string synthesisStrategyName;
  bool secreted = false;
  bool reproduced = false;

 protected:
  // getGeneMap() is asked at every iteration of a text-output run.
  mutable GeneMapCache geneMapCache;
};
