#pragma once

#include <string>
#include <vector>

#include "MicrocosmExport.h"
#include "populations/PolymorphPopulation.h"

// Cells of one host genome that carry phages of one kind. They feed, synthesise and grow like
// their host; at every reproduction the share `virulence` of them lyses and releases phages into
// the vessel (through the environment, which founds or refills the free phage population of that
// kind). Created by PopulationSet::infectionProcess; owned by the set.
class MICROCOSM_EXPORT InfectedPolymorphPopulation : public PolymorphPopulation {
 public:
  // `virulence` applies only when the host was growing (parentGrowth > 0) or parentGrowth is NaN;
  // otherwise the cells start with virulence 0.
  InfectedPolymorphPopulation(const std::vector<GeneticSpectrumVector>& phageGenes,
                              Environment* env, const SubstratesSet& substrates, double size,
                              const PopulationGenome& genome, float deathRate,
                              std::string increaserName, float cprod, float cconsNsp, float cconsSp,
                              float parentGrowth, double phageLoad, float virulence);

  // Lysis of the share `virulence` (when at least the minimal size), then a chance to turn
  // virulent again; needs an environment to release phages into.
  void reproduce(double total) override;
  // More infected cells join: spectra merged, the phage genes merged gene with gene of the same
  // number, the virulence averaged by phage load.
  void appendSubpopulation(const PopulationGenome& other, double addedCells,
                           const std::vector<GeneticSpectrumVector>& otherPhageGenes,
                           double addedPhages, float addedVirulence) override;
  // Deprecated: reports and changes nothing.
  void appendSubpopulation(const PopulationGenome& other, double addedSize,
                           const std::vector<GeneticSpectrumVector>& otherPhageGenes) override;
  using PolymorphPopulation::appendSubpopulation;
  // "Infected:", the host genes, then the phage genes.
  const std::string& getGeneMap() const override;
  // Infected cells are not infected again.
  bool canBeInfected(const std::vector<GeneticSpectrumVector>& phageGenes) const override;
  // One draw of the run's generator: one in ten turns the cells virulent (0.1).
  void stochasticIncreaseVirulent();

  std::vector<GeneticSpectrumVector> phageGenes;  // type GENE_V
  // Phages attributed to the population; the number of cells after every reproduction.
  double phageLoad;
  float virulence;  // share of the cells that lyse at the next reproduction

 private:
  void lyse(double cells);
};
