/*
 * Infected cells grow through the base population, then lose the share `virulence` to lysis, which
 * weights the phage genes by allele value and hands the release to the environment. reproduce()
 * runs base growth, lysis, the virulence draw and the phage-load reset in that order, so the draw
 * sets the virulence of the next reproduction. appendSubpopulation() weights genes and virulence
 * by the phage loads before either side grows.
 */
#include "populations/InfectedPolymorphPopulation.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "control/RunLog.h"
#include "control/Settings.h"
#include "environment/Environment.h"
#include "genetics/StochasticUtils.h"
#include "populations/GeneLists.h"

InfectedPolymorphPopulation::InfectedPolymorphPopulation(
    const std::vector<GeneticSpectrumVector>& phageGenes, Environment* env,
    const SubstratesSet& substrates, double size, const PopulationGenome& genome, float deathRate,
    std::string increaserName, float cprod, float cconsNsp, float cconsSp, float parentGrowth,
    double phageLoad, float virulence)
    : PolymorphPopulation(env, substrates, size, genome, deathRate, std::move(increaserName), cprod,
                          cconsNsp, cconsSp),
      phageGenes(phageGenes),
      phageLoad(phageLoad),
      virulence(parentGrowth > 0 || std::isnan(parentGrowth) ? virulence : 0.0f) {
  // The host's growth stands as this population's relative growth until the base reproduce() sets
  // its own.
  relativeGrowth = parentGrowth;
}

void InfectedPolymorphPopulation::reproduce(double total) {
  PolymorphPopulation::reproduce(total);
  // Example: virulence 0.1 over 1000 cells lyses 100; a virulence of 0 lyses none and leaves the
  // size and the virulence as they are.
  const double lysed = virulence * size;
  if (lysed >= Settings::POPULATION_MIN_SIZE) lyse(lysed);
  stochasticIncreaseVirulent();
  phageLoad = size;
}

// A lysed cell releases phages in proportion to the allele value of the first phage gene, so that
// value also weighs each allele among the released phages.
void InfectedPolymorphPopulation::lyse(double cells) {
  // Throws when there are no phage genes. Concentrations 0.5 and 0.5 with values 2 and 4 give
  // weights 1 and 2, total 3, so cells × 3 × the norm are released, two thirds of them carrying
  // the second allele.
  const GeneticSpectrumVector& first = phageGenes.at(0);
  std::vector<float> weights;
  weights.reserve(first.alleleValues.size());
  float totalWeight = 0.0f;
  for (std::size_t j = 0; j < first.alleleValues.size(); ++j) {
    weights.push_back(first.alleleConcentrations.at(j) * first.alleleValues[j]);
    totalWeight += weights.back();
  }
  // Only the first gene is replaced in the copy; the other phage genes are released as they are.
  std::vector<GeneticSpectrumVector> released = phageGenes;
  released[0] = GeneticSpectrumVector(first.subNum, first.alleleValues, std::move(weights), GENE_V,
                                      first.geneName);
  environment->accumulatePhages(
      released, cells * totalWeight * static_cast<double>(Settings::PHAGE_PER_CELL_NORM),
      popNumber);
  size -= cells;
  virulence = 0.0f;
}

// The run seeds the generator once; reseeding here would repeat the same draw for every call
// within one clock tick.
void InfectedPolymorphPopulation::stochasticIncreaseVirulent() {
  if (StochasticUtils::draw() % 10 == 0) virulence = 0.1f;
}

void InfectedPolymorphPopulation::appendSubpopulation(
    const PopulationGenome& other, double addedCells,
    const std::vector<GeneticSpectrumVector>& otherPhageGenes, double addedPhages,
    float addedVirulence) {
  // The genome merge is given the size before the new cells are added.
  genome.appendGenome(other, addedCells, size);
  mergeGenesByNumber(phageGenes, otherPhageGenes, static_cast<float>(phageLoad / addedPhages));
  const double load = phageLoad + addedPhages;
  // No phages here and none arriving: the mean is undefined and the virulence stays.
  if (load != 0) {
    // Example: a load of 300 at 0.1 and 100 arriving at 0.5 give (30 + 50) / 400 = 0.2.
    virulence = static_cast<float>((phageLoad * virulence + addedPhages * addedVirulence) / load);
  }
  phageLoad = load;
  size += addedCells;
}

void InfectedPolymorphPopulation::appendSubpopulation(const PopulationGenome&, double,
                                                      const std::vector<GeneticSpectrumVector>&) {
  RunLog::warn("InfectedPolymorphPopulation::appendSubpopulation (line 119): deprecated method");
}

const std::string& InfectedPolymorphPopulation::getGeneMap() const {
  return geneMapCache.text("Infected:",
                           {&genome.genesN, &genome.genesS, &genome.genesP, &genome.genesI,
                            &phageGenes});
}

bool InfectedPolymorphPopulation::canBeInfected(const std::vector<GeneticSpectrumVector>&) const {
  return false;
}
