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

// Where a row's cells are summed: every allele's cells in double and in float, `targets` the
// allele of each gene before the last that the row's genotypes share, and the last gene's
// alleles from `lastFirst` on, one per genotype.
struct RowSums {
  double* cells;
  float* cellsRounded;
  const std::size_t* targets;
  std::size_t lastFirst;
};

// Adds a row's cells, in order, to the sums of `Genes` genes before the last (from `targets`)
// and, WithTotal, to the running total and to the last gene's alleles. The sums of the genes run
// side by side in the lanes of vector registers (GCC's and clang's vector extensions): each lane
// adds the same values in the same order as a sum of its own would, so the bits are those of
// separate sums, with a third of the instructions.
typedef double DoublePair __attribute__((vector_size(16)));
typedef float FloatQuad __attribute__((vector_size(16)));

template <std::size_t Genes, bool WithTotal>
double addRowToGenes(const float* rowCells, std::size_t count, double total, const RowSums& to,
                     const std::size_t* targets) {
  constexpr std::size_t kPairs = Genes == 0 ? 1 : (Genes + 1) / 2;
  constexpr std::size_t kQuads = Genes == 0 ? 1 : (Genes + 3) / 4;
  const auto sum = [&](std::size_t g) { return g < Genes ? to.cells[targets[g]] : 0.0; };
  const auto roundedSum = [&](std::size_t g) {
    return g < Genes ? to.cellsRounded[targets[g]] : 0.0f;
  };
  // Built from scalars and read back by lane only outside the loop: indexing lanes inside it
  // would keep the vectors in memory.
  DoublePair sums[kPairs];
  FloatQuad roundedSums[kQuads];
#pragma GCC unroll 8
  for (std::size_t p = 0; p < kPairs; ++p) sums[p] = DoublePair{sum(2 * p), sum(2 * p + 1)};
#pragma GCC unroll 8
  for (std::size_t q = 0; q < kQuads; ++q) {
    roundedSums[q] = FloatQuad{roundedSum(4 * q), roundedSum(4 * q + 1), roundedSum(4 * q + 2),
                               roundedSum(4 * q + 3)};
  }
  double* const lastCells = to.cells + to.lastFirst;
  float* const lastRounded = to.cellsRounded + to.lastFirst;
  for (std::size_t i = 0; i < count; ++i) {
    const float genotypeCells = rowCells[i];
    const double widened = genotypeCells;
    if constexpr (Genes > 0) {
      const DoublePair pair = {widened, widened};
      const FloatQuad quad = {genotypeCells, genotypeCells, genotypeCells, genotypeCells};
#pragma GCC unroll 8
      for (std::size_t p = 0; p < kPairs; ++p) sums[p] += pair;
#pragma GCC unroll 8
      for (std::size_t q = 0; q < kQuads; ++q) roundedSums[q] += quad;
    }
    if constexpr (WithTotal) {
      lastCells[i] += widened;
      lastRounded[i] += genotypeCells;
      total += widened;
    }
  }
#pragma GCC unroll 8
  for (std::size_t g = 0; g < Genes; ++g) {
    to.cells[targets[g]] = sums[g / 2][g % 2];
    to.cellsRounded[targets[g]] = roundedSums[g / 4][g % 4];
  }
  return total;
}

double addRowToChosen(std::size_t genes, const float* rowCells, std::size_t count, double total,
                      const RowSums& to) {
  switch (genes) {
    case 0: return addRowToGenes<0, true>(rowCells, count, total, to, to.targets);
    case 1: return addRowToGenes<1, true>(rowCells, count, total, to, to.targets);
    case 2: return addRowToGenes<2, true>(rowCells, count, total, to, to.targets);
    case 3: return addRowToGenes<3, true>(rowCells, count, total, to, to.targets);
    case 4: return addRowToGenes<4, true>(rowCells, count, total, to, to.targets);
    case 5: return addRowToGenes<5, true>(rowCells, count, total, to, to.targets);
    case 6: return addRowToGenes<6, true>(rowCells, count, total, to, to.targets);
    default: break;
  }
  // More genes: the seventh and later ones each in a pass of their own, in genotype order.
  for (std::size_t g = 7; g < genes; ++g) {
    addRowToGenes<1, false>(rowCells, count, 0.0, to, &to.targets[g]);
  }
  return addRowToGenes<7, true>(rowCells, count, total, to, to.targets);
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
  scratch.cells.assign(scratch.values.size(), 0.0);
  scratch.cellsRounded.assign(scratch.values.size(), 0.0f);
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
  double total = 0.0;
  do {
    if (!(skipEmptyRows && scratch.partialSize[genes - 1] == 0.0f)) {
      total = addLastGeneRow(total, reproduced);
    }
  } while (nextRow());
  return total;
}

// The genotypes that differ only in the allele of the last gene, which turns fastest: their
// results first, then the sums, each taken in genotype order.
double PolymorphPopulationProcessor::addLastGeneRow(double total,
                                                    const PolymorphPopulation& reproduced) {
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
  const RowSums to = {scratch.cells.data(), scratch.cellsRounded.data(), scratch.rowTargets.data(),
                      first};
  return addRowToChosen(last, rowCells, count, total, to);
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
      gene.alleleConcentrations.at(a) = static_cast<float>(scratch.cellsRounded[allele] / newSize);
      alleleCells[g][a] = scratch.cells[allele];
    }
    assert(!(newSize > 0) || sharesSumToOne(gene.alleleConcentrations));
    ++g;
  });
}
