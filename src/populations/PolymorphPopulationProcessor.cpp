#include "populations/PolymorphPopulationProcessor.h"

#include <cassert>
#include <cmath>
#include <sstream>
#include <typeinfo>
#include <utility>

#include "control/RunLog.h"
#include "control/Settings.h"
#include "control/StateArchive.h"
#include "populations/PolymorphPopulation.h"
#include "strategies/trophic/IncreasersCollection.h"

namespace {

// The utilisation genes in genotype order: the N genes, then the S genes.
template <typename Visit>
void forEachUtilisationGene(PopulationGenome& genome, Visit visit) {
  for (GeneticSpectrumVector& gene : genome.genesN) visit(gene);
  for (GeneticSpectrumVector& gene : genome.genesS) visit(gene);
}

void divideByCapacity(const std::vector<double>& stock, double capacityPerCell,
                      std::vector<double>& perCell) {
  perCell.resize(stock.size());
  for (std::size_t k = 0; k < stock.size(); ++k) perCell[k] = stock[k] / capacityPerCell;
}

}  // namespace

PolymorphPopulationProcessor::PolymorphPopulationProcessor(std::string name)
    : increaserName(std::move(name)),
      increaser(IncreasersCollection::getInstance(increaserName)),
      mayRunConcurrently(IncreasersCollection::mayRunConcurrently(increaserName)) {
  if (!increaser) {
    RunLog::warn("No such increaser: ", increaserName, "\tno Processor has been created");
  }
}

void PolymorphPopulationProcessor::setIncreaser(std::string name) {
  if (name == increaserName) return;
  std::unique_ptr<Increaser> replacement(IncreasersCollection::getInstance(name));
  if (!replacement) return;
  increaserName = std::move(name);
  increaser = std::move(replacement);
  mayRunConcurrently = IncreasersCollection::mayRunConcurrently(increaserName);
}

void PolymorphPopulationProcessor::processReproduction(PolymorphPopulation* reproduced,
                                                       double dt) {
  std::ostringstream messages;
  processReproduction(reproduced, dt, messages);
  RunLog::warnEach(messages.str());
}

void PolymorphPopulationProcessor::processReproduction(PolymorphPopulation* reproduced, double,
                                                       std::ostream& messages) {
  // A population this small neither grows nor changes its genome.
  if (reproduced->getPopulationSize() < Settings::POPULATION_MIN_SIZE) return;
  // Without a trophic strategy there is no growth to compute: the population stays as it is.
  if (!increaser) {
    reportMissingIncreaser(*reproduced, messages);
    return;
  }
  population = reproduced;
  populationSize = reproduced->getPopulationSize();
  const PopulationGenome& genome = reproduced->genome;
  nsGeneCount = genome.getNumOfGenes(GENE_N);
  ssGeneCount = genome.getNumOfGenes(GENE_S);
  prodGeneCount = genome.getNumOfGenes(GENE_P);
  gatherAlleles(*reproduced);
  gatherCaptures(*reproduced);
  combiningTerms = prepareAlleleTerms(*reproduced);
  const double newSize = runGenotypeLoop(*reproduced);
  reproduced->size = newSize;
  if (newSize >= Settings::POPULATION_MIN_SIZE) storeShares(*reproduced, newSize);
}

void PolymorphPopulationProcessor::carry(StateArchive& archive) {
  archive.flag(missingIncreaserReported);
}

// Once per population: the step repeats every iteration and the log would fill with the line.
void PolymorphPopulationProcessor::reportMissingIncreaser(const PolymorphPopulation& reproduced,
                                                          std::ostream& messages) {
  if (missingIncreaserReported) return;
  missingIncreaserReported = true;
  messages << "No increaser for population " << reproduced.popNumber + 1 << " (" << increaserName
           << "): its size is kept unchanged\n";
}

void PolymorphPopulationProcessor::gatherAlleles(PolymorphPopulation& reproduced) {
  const std::size_t genes = static_cast<std::size_t>(nsGeneCount + ssGeneCount);
  scratch.firstAllele.clear();
  scratch.values.clear();
  scratch.shares.clear();
  scratch.geneSubstrates.clear();
  alleleCells.resize(genes);
  std::size_t g = 0;
  forEachUtilisationGene(reproduced.genome, [&](const GeneticSpectrumVector& gene) {
    scratch.firstAllele.push_back(scratch.values.size());
    for (std::size_t a = 0; a < gene.alleleValues.size(); ++a) {
      scratch.values.push_back(gene.alleleValues[a]);
      scratch.shares.push_back(gene.alleleConcentrations.at(a));
    }
    scratch.geneSubstrates.push_back(gene.subNum);
    alleleCells[g++].assign(gene.alleleValues.size(), 0.0);
  });
  scratch.firstAllele.push_back(scratch.values.size());
  scratch.rowCells.resize(genes == 0 ? 0 : scratch.firstAllele[genes] - scratch.firstAllele[genes - 1]);
  scratch.rowTargets.resize(genes);
  scratch.chosen.assign(genes, 0);
  scratch.partialSize.assign(genes, 0.0f);
  scratch.genotypeAlleles.assign(genes, 0.0f);
}

void PolymorphPopulationProcessor::gatherCaptures(const PolymorphPopulation& reproduced) {
  divideByCapacity(reproduced.capturedNS, reproduced.nsCapacityPerCell, scratch.nsCaptured);
  divideByCapacity(reproduced.capturedSS, reproduced.ssCapacityPerCell, scratch.ssCaptured);
}

bool PolymorphPopulationProcessor::prepareAlleleTerms(const PolymorphPopulation& reproduced) {
  if (callIncreaserPerGenotype) return false;
  // `increaser` is public and may be replaced at any time: the terms follow its class.
  const Increaser& current = *increaser;
  const std::type_info& type = typeid(current);
  if (!alleleTermsType || *alleleTermsType != type) {
    alleleTerms = AlleleTerms::forIncreaser(*increaser);
    alleleTermsType = &type;
  }
  if (!alleleTerms) return false;
  double genotypes = 1;
  for (std::size_t g = 0; g + 1 < scratch.firstAllele.size(); ++g) {
    genotypes *= scratch.firstAllele[g + 1] - scratch.firstAllele[g];
  }
  if (!alleleTerms->payOff(genotypes)) return false;
  AlleleTerms::Step step;
  step.nsGeneCount = nsGeneCount;
  step.ssGeneCount = ssGeneCount;
  step.prodGeneCount = prodGeneCount;
  step.alleleValues = &scratch.values;
  step.firstAllele = &scratch.firstAllele;
  step.geneSubstrates = &scratch.geneSubstrates;
  step.nsCaptured = &scratch.nsCaptured;
  step.ssCaptured = &scratch.ssCaptured;
  step.deathRate = reproduced.deathRate;
  step.flow = reproduced.flow;
  step.populationSize = populationSize;
  return alleleTerms->prepare(step);
}

double PolymorphPopulationProcessor::runGenotypeLoop(const PolymorphPopulation& reproduced) {
  const std::size_t genes = scratch.chosen.size();
  // A gene without alleles leaves no genotype to visit.
  for (std::size_t g = 0; g < genes; ++g) {
    if (scratch.firstAllele[g] == scratch.firstAllele[g + 1]) return 0.0;
  }
  // Without utilisation genes the whole population is one genotype.
  if (genes == 0) return static_cast<float>(genotypeResult(populationSize, reproduced));
  scratch.partialSize[0] = static_cast<float>(populationSize);
  chooseFrom(0);
  // A row of genotypes without cells gives nothing to the built-in strategies (every result is
  // 0 below the minimal size), so it is skipped, with the same sums.
  const bool skipEmptyRows = combiningTerms && Settings::POPULATION_MIN_SIZE > 0;
  sums.start(scratch.values.size());
  do {
    if (skipEmptyRows && scratch.partialSize[genes - 1] == 0.0f) {
      sums.skipRow();
    } else {
      addLastGeneRow(reproduced);
    }
  } while (nextRow());
  sums.finish();
  return sums.total();
}

// The genotypes that differ only in the allele of the last gene, which turns fastest: their
// results, then their sums.
void PolymorphPopulationProcessor::addLastGeneRow(const PolymorphPopulation& reproduced) {
  const std::size_t genes = scratch.chosen.size();
  const std::size_t last = genes - 1;
  const std::size_t first = scratch.firstAllele[last];
  const std::size_t count = scratch.firstAllele[genes] - first;
  const double sizeBefore = scratch.partialSize[last];
  // The last factor is rounded like the others only when there were others: a single gene's
  // genotype size is the exact product of the float population size and the share.
  const bool roundSize = genes != 1;
  float* const rowCells = scratch.rowCells.data();
  if (combiningTerms) {
    alleleTerms->rowResults(&scratch.shares[first], sizeBefore, roundSize, rowCells);
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      scratch.genotypeAlleles[last] = scratch.values[first + i];
      const double product = sizeBefore * scratch.shares[first + i];
      const double size = roundSize ? static_cast<float>(product) : product;
      rowCells[i] = static_cast<float>(genotypeResult(size, reproduced));
    }
  }
  for (std::size_t g = 0; g < last; ++g) {
    scratch.rowTargets[g] = scratch.firstAllele[g] + scratch.chosen[g];
  }
  sums.addRow(rowCells, count, scratch.rowTargets.data(), last, first);
}

// Re-derives the genotype from `firstGene` on, up to the last gene, after the odometer moved
// that gene.
void PolymorphPopulationProcessor::chooseFrom(std::size_t firstGene) {
  const std::size_t last = scratch.chosen.size() - 1;
  for (std::size_t g = firstGene; g < last; ++g) {
    const std::size_t allele = scratch.firstAllele[g] + scratch.chosen[g];
    if (combiningTerms) {
      alleleTerms->choose(g, allele);
    } else {
      scratch.genotypeAlleles[g] = scratch.values[allele];
    }
    // The running product is rounded to float after every factor.
    scratch.partialSize[g + 1] = scratch.partialSize[g] * scratch.shares[allele];
  }
}

// Moves the odometer over the genes before the last one.
bool PolymorphPopulationProcessor::nextRow() {
  for (std::size_t g = scratch.chosen.size() - 1; g-- > 0;) {
    if (++scratch.chosen[g] < scratch.firstAllele[g + 1] - scratch.firstAllele[g]) {
      chooseFrom(g);
      return true;
    }
    scratch.chosen[g] = 0;
  }
  return false;
}

inline double PolymorphPopulationProcessor::genotypeResult(double genotypeSize,
                                                    const PolymorphPopulation& reproduced) {
  if (combiningTerms) return alleleTerms->result(genotypeSize);
  return increaser->calculate(genotypeSize, nsGeneCount, ssGeneCount, prodGeneCount,
                              scratch.genotypeAlleles, scratch.geneSubstrates, scratch.nsCaptured,
                              scratch.ssCaptured, reproduced.deathRate, reproduced.flow,
                              populationSize);
}

namespace {

// The allele shares of a gene after growth add up to 1, to float precision.
[[maybe_unused]] bool sharesSumToOne(const std::vector<float>& shares) {
  double sum = 0;
  for (float share : shares) sum += share;
  return std::abs(sum - 1) < 1e-3;
}

}  // namespace

void PolymorphPopulationProcessor::storeShares(PolymorphPopulation& reproduced, double newSize) {
  std::size_t g = 0;
  forEachUtilisationGene(reproduced.genome, [&](GeneticSpectrumVector& gene) {
    for (std::size_t a = 0; a < alleleCells[g].size(); ++a) {
      const std::size_t allele = scratch.firstAllele[g] + a;
      gene.alleleConcentrations.at(a) = static_cast<float>(sums.roundedCells()[allele] / newSize);
      alleleCells[g][a] = sums.cells()[allele];
    }
    assert(!(newSize > 0) || sharesSumToOne(gene.alleleConcentrations));
    ++g;
  });
}
