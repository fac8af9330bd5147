#include "strategies/synthesis/SynthesisStrategySimple.h"

#include "strategies/synthesis/_PolymorphPopulation.h"

namespace {

// The running sum is rounded to float after every addition.
float meanAlleleValue(const GeneticSpectrumVector& gene) {
  float mean = 0.0f;
  for (std::size_t i = 0; i < gene.alleleValues.size(); ++i) {
    mean += gene.alleleValues[i] * gene.alleleConcentrations.at(i);
  }
  return mean;
}

}  // namespace

void SynthesisStrategySimple::synthesize(_PolymorphPopulation* population) {
  const double cells = population->getPopulationSize();
  const double productivity = population->getMeanCellProductivity();
  for (const GeneticSpectrumVector& gene : population->getProdSpecGenes()) {
    // cells * mean is rounded to double before the productivity multiplies it.
    double cellsTimesMean = cells * meanAlleleValue(gene);
    population->setSynthesizedSubstrate(gene.subNum, productivity * cellsTimesMean);
  }
}
