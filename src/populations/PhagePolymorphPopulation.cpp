/*
 * Free phages keep the base population's interface but take nothing, secrete nothing and never
 * grow: reproduce() only applies wash-out, and appendSubpopulation() merges arriving phage genes,
 * weighted by particle counts, before adding the particles.
 */
#include "populations/PhagePolymorphPopulation.h"

#include <utility>

#include "control/Settings.h"
#include "populations/GeneLists.h"

PhagePolymorphPopulation::PhagePolymorphPopulation(
    const std::vector<GeneticSpectrumVector>& phageGenes, Environment* env,
    const SubstratesSet& substrates, double size, const PopulationGenome& genome, float deathRate,
    std::string increaserName, float cprod, float cconsNsp, float cconsSp)
    : PolymorphPopulation(env, substrates, size, genome, deathRate, std::move(increaserName), cprod,
                          cconsNsp, cconsSp),
      phageGenes(phageGenes) {}

double PhagePolymorphPopulation::captureSpecSubstrate(int, double) { return 0.0; }

double PhagePolymorphPopulation::captureNonSpecSubstrate(int, double) { return 0.0; }

void PhagePolymorphPopulation::secreteProducts() {}

void PhagePolymorphPopulation::reproduce(double) {
  // Example: flow 0.2 on 1000 particles leaves 800; a remainder at or below the minimal size
  // empties the population.
  const double remaining = (1.0 - flow) * size;
  size = remaining > Settings::POPULATION_MIN_SIZE ? remaining : 0.0;
}

void PhagePolymorphPopulation::appendSubpopulation(
    const PopulationGenome&, double addedParticles,
    const std::vector<GeneticSpectrumVector>& otherPhageGenes) {
  // The weight uses the particle count before the new particles are added.
  mergeGenesByNumber(phageGenes, otherPhageGenes, static_cast<float>(size / addedParticles));
  size += addedParticles;
}

const std::string& PhagePolymorphPopulation::getGeneMap() const {
  return geneMapCache.text("Phage:", {&phageGenes});
}

bool PhagePolymorphPopulation::canBeInfected(const std::vector<GeneticSpectrumVector>&) const {
  return false;
}
