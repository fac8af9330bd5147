// The genotype growth step: the built-in increasers' per-allele terms against calling the
// increaser for every genotype, and the growth of a community on one thread against several.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchmarkCommunity.h"
#include "control/Settings.h"

namespace {

// One population, 32768 genotypes: 5 genes of 8 alleles (the S genes last).
const GenomeShape kLargeGenome = {5, 0, 8};
const GenomeShape kLargeMixedGenome = {3, 2, 8};
// A small genome, where the per-step preparation of the terms must not cost more than it saves.
const GenomeShape kSmallGenome = {1, 1, 3};

// The Liebig strategies multiply Hill responses; the others sum allele times intake over N and S
// genes, so they get both kinds.
GenomeShape largeGenomeFor(const std::string& increaser) {
  return increaser.rfind("LIEBIG", 0) == 0 ? kLargeGenome : kLargeMixedGenome;
}

void growthStep(benchmark::State& state, const std::string& increaser, bool large,
                bool perGenotype) {
  const GenomeShape shape = large ? largeGenomeFor(increaser) : kSmallGenome;
  BenchmarkCommunity community(increaser.c_str(), shape, 1);
  community.population(0).processor->callIncreaserPerGenotype = perGenotype;
  for (auto _ : state) {
    community.reset();
    community.population(0).reproduceMPI(0.0);
    benchmark::DoNotOptimize(community.population(0).size);
  }
  state.SetItemsProcessed(state.iterations() * shape.genotypes());
}

void registerGrowthSteps() {
  for (const char* increaser :
       {"LIEBIG", "LIEBIG_P", "SYMBIOTIC", "INHIBITORY", "RUBEL_P", "SEMI_INHIBITORY"}) {
    for (bool large : {true, false}) {
      for (bool perGenotype : {false, true}) {
        const std::string name = std::string("GrowthStep/") + increaser +
                                 (large ? "/large" : "/small") +
                                 (perGenotype ? "/per_genotype" : "/allele_terms");
        benchmark::RegisterBenchmark(name.c_str(), growthStep, increaser, large, perGenotype);
      }
    }
  }
}

// 8 populations of 4 genes with 6 alleles each, grown on at most state.range(0) threads (0:
// every core).
void BM_CommunityGrowth(benchmark::State& state) {
  const GenomeShape shape = {4, 0, 6};
  BenchmarkCommunity community("LIEBIG", shape, 8);
  numberOfCores = static_cast<int>(state.range(0));
  for (auto _ : state) {
    community.reset();
    community.set.reproduceAll(community.set.getTotalPopulationSize());
    benchmark::DoNotOptimize(community.population(0).size);
  }
  numberOfCores = 0;
  state.SetItemsProcessed(state.iterations() * 8 * shape.genotypes());
}
BENCHMARK(BM_CommunityGrowth)->Arg(1)->Arg(2)->Arg(0)->UseRealTime();

// One LIEBIG population of 100,000 genotypes (5 genes of 10 alleles) on state.range(0) threads;
// items are genotypes.
void BM_LargePopulationGrowth(benchmark::State& state) {
  const GenomeShape shape = {5, 0, 10};
  BenchmarkCommunity community("LIEBIG", shape, 1);
  numberOfCores = static_cast<int>(state.range(0));
  for (auto _ : state) {
    community.reset();
    community.set.reproduceAll(community.set.getTotalPopulationSize());
    benchmark::DoNotOptimize(community.population(0).size);
  }
  numberOfCores = 0;
  state.SetItemsProcessed(state.iterations() * shape.genotypes());
}
BENCHMARK(BM_LargePopulationGrowth)->Arg(1)->Arg(2)->UseRealTime();

const bool kRegistered = (registerGrowthSteps(), true);

}  // namespace
