// Populations created while a run goes on, the way genetic events create them: a group of cells
// of a parent, with a genome of its own gene set, joins the set through
// PopulationSet::addNewPopulation and becomes a population of the vessel.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "FreedMemory.h"
#include "environment/Environment.h"
#include "genetics/PopulationGenome.h"
#include "populations/PolymorphPopulation.h"
#include "populations/PopulationSet.h"
#include "strategies/synthesis/SynthesisStrategies.h"
#include "strategies/trophic/IncreasersCollection.h"

namespace {

constexpr int kSubstrates = 31;
constexpr int kProducts = 5;

GeneticSpectrumVector gene(int subNum, int alleles, GeneType type) {
  std::vector<float> values;
  for (int a = 0; a < alleles; ++a) values.push_back(0.5f + 0.15f * a);
  return GeneticSpectrumVector(subNum, values, std::vector<float>(alleles, 1.0f / alleles), type,
                               std::to_string(subNum));
}

// `count` genomes of two N genes of 10 alleles on a pair of substrates and a P gene, each pair
// and P gene once: as many gene sets as genomes.
std::vector<PopulationGenome> distinctGenomes(int count) {
  std::vector<PopulationGenome> genomes;
  for (int product = 0; product < kProducts; ++product) {
    for (int first = 0; first < kSubstrates; ++first) {
      for (int second = first + 1; second < kSubstrates; ++second) {
        if (static_cast<int>(genomes.size()) == count) return genomes;
        genomes.emplace_back(
            "LIEBIG", "", std::vector{gene(first, 10, GENE_N), gene(second, 10, GENE_N)},
            std::vector<GeneticSpectrumVector>{}, std::vector{gene(product, 1, GENE_P)},
            std::vector<GeneticSpectrumVector>{});
      }
    }
  }
  return genomes;
}

// state.range(0) populations created from one declared parent in a vessel of 31 nonspecific and
// 5 specific substrates; the set and the vessel are made and dropped in the timing, so that the
// time per population (real time / populations) counts the whole life of a population but its
// growth. Each repetition takes its memory afresh, as a run does. Items are populations.
void BM_PopulationCreation(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  IncreasersCollection::initCollection();
  SynthesisStrategies::initStrategies();
  const std::vector<PopulationGenome> genomes = distinctGenomes(count + 1);
  const SubstratesSet substrates(kSubstrates, 5.0f, kProducts, 0.0f, 1.0f);
  std::vector<float> inflow(kSubstrates, 5.0f);
  for (auto _ : state) {
    {
      PopulationSet set;
      Environment vessel(&set, substrates, 0.001f, inflow, 1.0f);
      set.addNewPopulation(genomes[0], 1e9, 1e-13f, "LIEBIG", substrates);
      const PolymorphPopulation& parent = *set.populations[0];
      for (int k = 1; k <= count; ++k) set.addNewPopulation(genomes[k], 1e6, parent);
      benchmark::DoNotOptimize(set.size());
    }
    state.PauseTiming();
    giveFreedMemoryBack();
    state.ResumeTiming();
  }
  state.counters["populations"] = count;
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PopulationCreation)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
