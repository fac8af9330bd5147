/*
 * Builds communities of populations that share one genome shape for the benchmarks, and puts their
 * state back between repetitions. The constructor sizes the substrate set so that every
 * population's genes fit. It then adds one population per index with genes from genes(), and ends
 * with reset(), which sets sizes, stocks and allele shares back to their starting values.
 */
#include "BenchmarkCommunity.h"

#include <string>

#include "strategies/synthesis/SynthesisStrategies.h"
#include "strategies/trophic/IncreasersCollection.h"

namespace {

constexpr double kSize = 1e9;
// Per-cell intakes of 2 (N genes) and 0.5 (S genes), in units of one cell's capacity.
constexpr double kNsIntake = 2.0;
constexpr double kSsIntake = 0.5;

// Makes genes first to first + count - 1. Each has alleles 0.5, 0.75, 1.0, ... in equal shares, so
// with alleles = 3 each share is 1/3.
std::vector<GeneticSpectrumVector> genes(int first, int count, int alleles, GeneType type) {
  std::vector<GeneticSpectrumVector> list;
  for (int g = first; g < first + count; ++g) {
    std::vector<float> values;
    for (int a = 0; a < alleles; ++a) values.push_back(0.5f + 0.25f * a);
    const std::vector<float> shares(alleles, 1.0f / alleles);
    list.emplace_back(g, values, shares, type, std::to_string(g));
  }
  return list;
}

}  // namespace

long GenomeShape::genotypes() const {
  long count = 1;
  // Gives alleles raised to the total gene count: {4, 0, 6} gives 6^4 = 1296.
  for (int g = 0; g < nsGenes + ssGenes; ++g) count *= alleles;
  return count;
}

// Population p uses substrate codes p to p + nsGenes - 1, so the highest code is populationCount +
// nsGenes - 2, which the populationCount + nsGenes substrates cover; S genes work the same way.
BenchmarkCommunity::BenchmarkCommunity(const char* increaser, GenomeShape shape,
                                       int populationCount)
    : substrates(populationCount + shape.nsGenes, 1.0f, populationCount + shape.ssGenes, 1.0f,
                 1.0f) {
  IncreasersCollection::initCollection();
  SynthesisStrategies::initStrategies();
  for (int p = 0; p < populationCount; ++p) {
    const PopulationGenome genome(increaser, "", genes(p, shape.nsGenes, shape.alleles, GENE_N),
                                  genes(p, shape.ssGenes, shape.alleles, GENE_S), {}, {});
    set.addNewPopulation(genome, kSize, 1e-13f, 1e7f, 5e7f, 5e5f, increaser, substrates);
  }
  reset();
}

void BenchmarkCommunity::reset() {
  for (PolymorphPopulation* population : set.populations) {
    population->size = kSize;
    // The stocks use the same 5e7 and 5e5 factors passed to addNewPopulation, so the N stock is 2
    // * 5e7 * 1e9 = 1e17.
    for (double& stock : population->capturedNS) stock = kNsIntake * 5e7 * kSize;
    for (double& stock : population->capturedSS) stock = kSsIntake * 5e5 * kSize;
    for (auto* list : {&population->genome.genesN, &population->genome.genesS}) {
      for (GeneticSpectrumVector& gene : *list) {
        gene.alleleConcentrations.assign(gene.alleleValues.size(), 1.0f / gene.alleleValues.size());
      }
    }
  }
}
