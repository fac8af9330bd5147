/*
 * Runs a ring-shaped gene network for the production genes. Each gene's mean allele value is its
 * maximal level. The specific substrates captured, divided by cells times cell productivity, are
 * the starting levels. After the Euler steps, the levels scaled back by that total are written as
 * synthesized amounts for every specific substrate.
 */
#include "strategies/synthesis/SynthesisStrategyGN1.h"

#include <iostream>

#include "control/RunMessages.h"
#include "strategies/synthesis/_PolymorphPopulation.h"

namespace {

// The running sum keeps extended precision; only the final sum is rounded to float.
float meanAlleleValue(const GeneticSpectrumVector& gene) {
  long double sum = 0.0L;
  for (std::size_t i = 0; i < gene.alleleValues.size(); ++i) {
    // at() throws std::out_of_range when a gene has fewer concentrations than allele values.
    sum += gene.alleleValues[i] * gene.alleleConcentrations.at(i);
  }
  return static_cast<float>(sum);
}

}  // namespace

void SynthesisStrategyGN1::synthesize(_PolymorphPopulation* population) {
  const std::vector<GeneticSpectrumVector> genes = population->getProdSpecGenes();
  const std::size_t count = genes.size();
  std::vector<float> means(count);
  std::vector<int> products(count);
  for (std::size_t k = 0; k < count; ++k) {
    means[k] = meanAlleleValue(genes[k]);
    products[k] = genes[k].subNum;
  }
  RunMessages::out() << "GN1\t";
  std::vector<double> level = population->getSSCaptured();
  const double total = population->getPopulationSize() * population->getMeanCellProductivity();
  for (double& s : level) {
    s = s / total;
    RunMessages::out() << s << "\t";
  }
  std::vector<double> next = level;
  for (int step = 0; step < kSteps; ++step) {
    for (std::size_t k = 0; k < count; ++k) {
      // Wraps around: with three genes making substrates 4, 5 and 6, the gene for 4 reads
      // level[5], and the gene for 6 reads level[4].
      const double repressor = level.at(products[(k + 1) % count]);
      const double own = level.at(products[k]);
      // Reads only from level and writes only into next, so every gene in a step sees the previous
      // step's levels.
      next.at(products[k]) = own + kStepSize * (means[k] / (1 + repressor * repressor * repressor) - own);
    }
    level = next;
  }
  for (std::size_t i = 0; i < level.size(); ++i) {
    // Every specific substrate is written, including those no gene makes, whose amount stays what
    // was captured.
    population->setSynthesizedSubstrate(static_cast<int>(i), total * level[i]);
    RunMessages::out() << "\t" << total * level[i] << "\t" << level[i];
  }
  RunMessages::out() << "\n";
}
