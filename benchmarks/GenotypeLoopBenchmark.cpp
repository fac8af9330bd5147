// The genotype loop of one reproduction step against a plain version that builds its argument
// vectors afresh for every genotype. Both call the same Liebig increaser for every combination
// of alleles of 4 N genes with 6 alleles each (1296 genotypes).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "environment/SubstratesSet.h"
#include "populations/PolymorphPopulation.h"
#include "populations/PopulationSet.h"
#include "strategies/synthesis/SynthesisStrategies.h"
#include "strategies/trophic/IncreasersCollection.h"
#include "strategies/trophic/LiebigIncreaser.h"

namespace {

// 4 genes of 6 alleles give 6^4 = 1296 genotypes, the count both benchmarks report as items.
constexpr int kGenes = 4;
constexpr int kAlleles = 6;

struct Community {
  // There is one N substrate per gene and no S substrates. Each allele's share starts at 1 rather
  // than at a fraction summing to 1.
  Community() : substrates(kGenes, 1.0f, 0, 0.0f, 1.0f) {
    IncreasersCollection::initCollection();
    SynthesisStrategies::initStrategies();
    std::vector<GeneticSpectrumVector> genes;
    for (int g = 0; g < kGenes; ++g) {
      std::vector<float> values, shares(kAlleles, 1.0f);
      for (int a = 0; a < kAlleles; ++a) values.push_back(0.5f + a);
      genes.emplace_back(g, values, shares, GENE_N, "N" + std::to_string(g));
    }
    set.addNewPopulation(PopulationGenome("LIEBIG", "", genes, {}, {}, {}), 1e9, 0, 1e7f, 5e7f,
                         5e5f, "LIEBIG", substrates);
    population = set.populations[0];
    population->capturedNS.assign(kGenes, 1e15);
  }
  SubstratesSet substrates;
  PopulationSet set;
  PolymorphPopulation* population;
};

// Every genotype gets new vectors, as a first version of the loop would.
double plainStep(const PolymorphPopulation& population, Increaser& increaser) {
  const auto& genes = population.genome.genesN;
  std::vector<int> chosen(genes.size(), 0);
  double total = 0;
  // chosen is an odometer whose last gene turns fastest. Each pass builds one genotype's allele
  // values, substrate codes and size, which is the population size times each chosen allele's
  // share.
  while (true) {
    std::vector<float> alleles;
    std::vector<int> substrates;
    double size = population.size;
    for (std::size_t g = 0; g < genes.size(); ++g) {
      alleles.push_back(genes[g].alleleValues[chosen[g]]);
      substrates.push_back(genes[g].subNum);
      size *= genes[g].alleleConcentrations[chosen[g]];
    }
    // The stocks are copied afresh for every genotype; ns is then divided by nsCapacityPerCell,
    // while ss is passed as copied.
    std::vector<double> ns(population.capturedNS), ss(population.capturedSS);
    for (double& c : ns) c /= population.nsCapacityPerCell;
    total += increaser.calculate(size, kGenes, 0, 0, alleles, substrates, ns, ss,
                                 population.deathRate, population.flow, population.size);
    // From {0,0,0,5}, the last digit wraps to 0 and the third becomes 1. After {5,5,5,5} every
    // digit wraps, g reaches 0, and the loop returns after the 1296th call.
    std::size_t g = genes.size();
    while (g > 0 && ++chosen[g - 1] == static_cast<int>(genes[g - 1].alleleValues.size())) {
      chosen[--g] = 0;
    }
    if (g == 0) return total;
  }
}

void BM_GenotypeLoop(benchmark::State& state) {
  Community community;
  for (auto _ : state) {
    // The size is restored before each step so that every iteration starts from the same 1e9.
    community.population->size = 1e9;
    community.population->processor->processReproduction(community.population, 1.0);
    benchmark::DoNotOptimize(community.population->size);
  }
  state.SetItemsProcessed(state.iterations() * 1296);
}
BENCHMARK(BM_GenotypeLoop);

void BM_PlainGenotypeLoop(benchmark::State& state) {
  Community community;
  LiebigIncreaser increaser;
  // plainStep leaves the population untouched, so no reset is needed. It calls its own
  // LiebigIncreaser rather than the processor's.
  for (auto _ : state) benchmark::DoNotOptimize(plainStep(*community.population, increaser));
  state.SetItemsProcessed(state.iterations() * 1296);
}
BENCHMARK(BM_PlainGenotypeLoop);

}  // namespace

// Defines main for this benchmark program.
BENCHMARK_MAIN();
