#pragma once

#include <string>
#include <vector>

#include "MicrocosmExport.h"
#include "populations/PolymorphPopulation.h"

// Free phage particles of one kind in the vessel; `size` counts particles. Its genome is empty,
// so it has no substrate vectors, processor or strategy: it neither feeds, synthesises nor grows,
// and is only washed out by the flow and used up by infection. Owned by the PopulationSet.
class MICROCOSM_EXPORT PhagePolymorphPopulation : public PolymorphPopulation {
 public:
  PhagePolymorphPopulation(const std::vector<GeneticSpectrumVector>& phageGenes, Environment* env,
                           const SubstratesSet& substrates, double size,
                           const PopulationGenome& genome, float deathRate,
                           std::string increaserName, float cprod, float cconsNsp, float cconsSp);

  // Phages take nothing: 0.
  double captureSpecSubstrate(int k, double offered) override;
  double captureNonSpecSubstrate(int k, double offered) override;
  void secreteProducts() override;
  // Wash-out: the share `flow` leaves; what remains is 0 unless above the minimal size.
  void reproduce(double total) override;
  // More particles of the same kind join; the genome argument is not used.
  void appendSubpopulation(const PopulationGenome& other, double addedParticles,
                           const std::vector<GeneticSpectrumVector>& otherPhageGenes) override;
  using PolymorphPopulation::appendSubpopulation;
  // "Phage:", then the phage genes.
  const std::string& getGeneMap() const override;
  bool canBeInfected(const std::vector<GeneticSpectrumVector>& phageGenes) const override;

  std::vector<GeneticSpectrumVector> phageGenes;  // type GENE_V
};
