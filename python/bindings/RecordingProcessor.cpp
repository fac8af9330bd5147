/*
 * Extends the text-output processor so that each recorded time point also appends every
 * population's allele frequencies to flat columns, and so that the seed is settled before the run
 * starts. Initialization records the state after the declarations. The overridden directProcess
 * runs one iteration per base call, so that a snapshot follows each iteration.
 */
#include "RecordingProcessor.h"

#include <ctime>
#include <fstream>
#include <iostream>
#include <initializer_list>
#include <sstream>

#include "populations/InfectedPolymorphPopulation.h"
#include "populations/PhagePolymorphPopulation.h"

namespace {

using GeneList = std::vector<GeneticSpectrumVector>;

// The genes a population shows in its spectra file, in the same order.
std::vector<const GeneList*> genesOf(const PolymorphPopulation& population) {
  // A phage population shows only its phage genes. Any other population shows N, S, P and I, plus
  // its phage genes when infected.
  if (auto phage = dynamic_cast<const PhagePolymorphPopulation*>(&population)) {
    return {&phage->phageGenes};
  }
  const PopulationGenome& genome = population.genome;
  std::vector<const GeneList*> lists{&genome.genesN, &genome.genesS, &genome.genesP,
                                     &genome.genesI};
  if (auto infected = dynamic_cast<const InfectedPolymorphPopulation*>(&population)) {
    lists.push_back(&infected->phageGenes);
  }
  return lists;
}

}  // namespace

RecordingProcessor::RecordingProcessor(std::optional<unsigned int> seed,
                                       const std::filesystem::path& folder)
    : MiraProcessorTextOut(nullptr, nullptr, nullptr, folder), requestedSeed_(seed) {}

// Runs at the end of the declarations, before the run seeds its generator.
void RecordingProcessor::initialization() {
  if (requestedSeed_) {
    randomSeed = *requestedSeed_;
  } else if (!randomSeedGiven) {
    randomSeed = static_cast<unsigned int>(std::time(nullptr));
  }
  randomSeedGiven = true;
  usedSeed_ = randomSeed;
  MiraProcessorTextOut::initialization();
  // Recorded after the base initialization has logged its first sizes, so this snapshot gets time
  // point 0.
  recordSpectra();
}

void RecordingProcessor::directProcess(int n) {
  // The conditions are checked before each iteration, so a stop or an interrupt ends the loop
  // after the iteration in progress. When n is 0 or less, nothing runs.
  for (int i = 0; i < n && !runStopped && !stopIfInterrupted(); ++i) {
    MiraProcessorTextOut::directProcess(1);
    recordSpectra();
  }
}

std::string RecordingProcessor::populationCodes() const {
  std::ostringstream codes;
  populations.printPopCodes(codes);
  return codes.str();
}

// Time points are counted like the size recordings: 0 is the state after the declarations.
void RecordingProcessor::recordSpectra() {
  // The snapshot takes the index of the newest size entry. With 4 entries it is 3, and with an
  // empty log it is -1.
  const long timePoint = static_cast<long>(history.popSizesLog.size()) - 1;
  for (std::size_t k = 0; k < populations.size(); ++k) {
    for (const GeneList* genes : genesOf(*populations.populations[k])) {
      for (const GeneticSpectrumVector& gene : *genes) {
        for (std::size_t a = 0; a < gene.alleleValues.size(); ++a) {
          spectra_.timePoint.push_back(timePoint);
          spectra_.population.push_back(static_cast<int>(k));
          spectra_.geneType.push_back(gene.getGeneType());
          spectra_.geneNumber.push_back(gene.subNum);
          spectra_.allele.push_back(gene.alleleValues[a]);
          // at() throws std::out_of_range when a gene has fewer concentrations than allele values,
          // instead of reading past the end.
          spectra_.frequency.push_back(gene.alleleConcentrations.at(a));
        }
      }
    }
  }
}
