#include "populations/PolymorphPopulationProcessor.h"

#include <omp.h>

#include <algorithm>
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

bool PolymorphPopulationProcessor::canShareRows() const {
  return increaser && !callIncreaserPerGenotype && AlleleTerms::forIncreaser(*increaser);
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
  const std::size_t genes = scratch.firstAllele.size() - 1;
  // A gene without alleles leaves no genotype to visit.
  double rows = 1;
  for (std::size_t g = 0; g < genes; ++g) {
    const std::size_t alleles = scratch.firstAllele[g + 1] - scratch.firstAllele[g];
    if (alleles == 0) return 0.0;
    if (g + 1 < genes) rows *= static_cast<double>(alleles);
  }
  RowWalker& walker = walker_;
  walker.terms = alleleTerms.get();
  prepareWalker(walker);
  // Without utilisation genes the whole population is one genotype.
  if (genes == 0) return static_cast<float>(genotypeResult(walker, populationSize, reproduced));
  // Only rows of the per-allele terms are shared: a plug-in may not be called concurrently.
  const double blocks = std::ceil(rows / GenotypeSums::kRowsPerBlock);
  if (rowThreads > 1 && combiningTerms && blocks >= 2 && rows < 1e15) {
    sumInParts(static_cast<std::size_t>(rows), reproduced);
  } else {
    walkRows(walker, 0, static_cast<std::size_t>(-1), sums, reproduced);
  }
  return sums.total();
}

// The blocks are cut into a few parts per thread, as whole subtrees of the pairwise order, and
// each thread walks the rows of the parts it takes with a walker of its own. The walker and its
// copy of the terms are made by the thread itself: in memory of its own, the odometers and rows
// that threads write all the time never share a cache line.
void PolymorphPopulationProcessor::sumInParts(std::size_t rows,
                                              const PolymorphPopulation& reproduced) {
  const std::size_t threads = static_cast<std::size_t>(rowThreads);
  const std::size_t blocks = (rows + GenotypeSums::kRowsPerBlock - 1) / GenotypeSums::kRowsPerBlock;
  const std::vector<GenotypeSums::Span> spans =
      GenotypeSums::subtrees(blocks, (blocks + 4 * threads - 1) / (4 * threads));
  if (partSums.size() < spans.size()) partSums.resize(spans.size());
  const int parts = static_cast<int>(spans.size());
#pragma omp parallel num_threads(rowThreads)
  {
    RowWalker walker;
    const std::unique_ptr<AlleleTerms> terms = alleleTerms->clone();
    walker.terms = terms.get();
    prepareWalker(walker);
    GenotypeSums part;
#pragma omp for schedule(dynamic, 1)
    for (int i = 0; i < parts; ++i) {
      const GenotypeSums::Span span = spans[i];
      walkRows(walker, span.firstBlock * GenotypeSums::kRowsPerBlock,
               span.blocks * GenotypeSums::kRowsPerBlock, part, reproduced);
      partSums[i] = part;
    }
  }
  sums.combine(spans, partSums);
}

void PolymorphPopulationProcessor::prepareWalker(RowWalker& walker) const {
  const std::size_t genes = scratch.firstAllele.size() - 1;
  walker.rowCells.resize(genes == 0 ? 0 : scratch.firstAllele[genes] - scratch.firstAllele[genes - 1]);
  walker.rowTargets.resize(genes);
  walker.chosen.assign(genes, 0);
  walker.partialSize.assign(genes, 0.0f);
  walker.genotypeAlleles.assign(genes, 0.0f);
}

void PolymorphPopulationProcessor::walkRows(RowWalker& walker, std::size_t firstRow,
                                            std::size_t rows, GenotypeSums& into,
                                            const PolymorphPopulation& reproduced) {
  const std::size_t genes = walker.chosen.size();
  // The odometer set to the first row: the gene before the last turns fastest.
  for (std::size_t g = genes - 1, row = firstRow; g-- > 0;) {
    const std::size_t alleles = scratch.firstAllele[g + 1] - scratch.firstAllele[g];
    walker.chosen[g] = row % alleles;
    row /= alleles;
  }
  const bool byPlanes = combiningTerms && genes >= 2;
  walker.turning = byPlanes ? genes - 2 : genes - 1;
  walker.partialSize[0] = static_cast<float>(populationSize);
  chooseFrom(walker, 0);
  into.start(scratch.values.size());
  if (byPlanes) {
    walkPlanes(walker, rows, into);
  } else {
    walkRowByRow(walker, rows, into, reproduced);
  }
  into.finish();
}

// The results of a plane's rows are computed in one call, and only those of rows with cells: a
// row of genotypes without cells gives nothing to the built-in strategies (every result is 0
// below the minimal size), so it is skipped, with the same sums.
void PolymorphPopulationProcessor::walkPlanes(RowWalker& walker, std::size_t rows,
                                              GenotypeSums& into) {
  const std::size_t genes = walker.chosen.size();
  const std::size_t turning = genes - 2;
  const std::size_t last = genes - 1;
  const std::size_t turningFirst = scratch.firstAllele[turning];
  const std::size_t alleles = scratch.firstAllele[last] - turningFirst;
  const std::size_t lastFirst = scratch.firstAllele[last];
  const std::size_t count = scratch.firstAllele[genes] - lastFirst;
  const bool skipEmptyRows = Settings::POPULATION_MIN_SIZE > 0;
  walker.planePositions.resize(alleles);
  walker.planeAlleles.resize(alleles);
  walker.planeSizes.resize(alleles);
  walker.planeCells.resize(alleles * count);
  std::size_t walked = 0;
  do {
    const std::size_t from = walker.chosen[turning];
    const std::size_t planeRows = std::min(alleles - from, rows - walked);
    const float sizeBefore = walker.partialSize[turning];
    std::size_t computed = 0;
    for (std::size_t row = 0; row < planeRows; ++row) {
      const std::size_t allele = turningFirst + from + row;
      const float size = sizeBefore * scratch.shares[allele];
      if (skipEmptyRows && size == 0.0f) continue;
      walker.planePositions[computed] = row;
      walker.planeAlleles[computed] = allele;
      walker.planeSizes[computed++] = size;
    }
    walker.terms->planeResults(walker.planeAlleles.data(), walker.planeSizes.data(), computed,
                               &scratch.shares[lastFirst], walker.planeCells.data());
    for (std::size_t g = 0; g < turning; ++g) {
      walker.rowTargets[g] = scratch.firstAllele[g] + walker.chosen[g];
    }
    const GenotypeSums::Plane plane = {planeRows, computed, walker.planePositions.data(),
                                       walker.planeAlleles.data(), walker.planeCells.data()};
    into.addPlane(plane, count, walker.rowTargets.data(), turning, lastFirst);
    walked += planeRows;
    walker.chosen[turning] = from + planeRows - 1;  // the plane's last row
  } while (walked < rows && nextRow(walker));
}

void PolymorphPopulationProcessor::walkRowByRow(RowWalker& walker, std::size_t rows,
                                                GenotypeSums& into,
                                                const PolymorphPopulation& reproduced) {
  const std::size_t genes = walker.chosen.size();
  const bool skipEmptyRows = combiningTerms && Settings::POPULATION_MIN_SIZE > 0;
  std::size_t walked = 0;
  do {
    if (skipEmptyRows && walker.partialSize[genes - 1] == 0.0f) {
      into.skipRow();
    } else {
      addLastGeneRow(walker, into, reproduced);
    }
  } while (++walked < rows && nextRow(walker));
}

// The genotypes that differ only in the allele of the last gene, which turns fastest: their
// results, then their sums.
void PolymorphPopulationProcessor::addLastGeneRow(RowWalker& walker, GenotypeSums& into,
                                                  const PolymorphPopulation& reproduced) {
  const std::size_t genes = walker.chosen.size();
  const std::size_t last = genes - 1;
  const std::size_t first = scratch.firstAllele[last];
  const std::size_t count = scratch.firstAllele[genes] - first;
  const double sizeBefore = walker.partialSize[last];
  // The last factor is rounded like the others only when there were others: a single gene's
  // genotype size is the exact product of the float population size and the share.
  const bool roundSize = genes != 1;
  float* const rowCells = walker.rowCells.data();
  if (combiningTerms) {
    walker.terms->rowResults(&scratch.shares[first], sizeBefore, roundSize, rowCells);
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      walker.genotypeAlleles[last] = scratch.values[first + i];
      const double product = sizeBefore * scratch.shares[first + i];
      const double size = roundSize ? static_cast<float>(product) : product;
      rowCells[i] = static_cast<float>(genotypeResult(walker, size, reproduced));
    }
  }
  for (std::size_t g = 0; g < last; ++g) {
    walker.rowTargets[g] = scratch.firstAllele[g] + walker.chosen[g];
  }
  into.addRow(rowCells, count, walker.rowTargets.data(), last, first);
}

// Re-derives the genotype from `firstGene` on, up to the walker's turning gene, after the
// odometer moved that gene.
void PolymorphPopulationProcessor::chooseFrom(RowWalker& walker, std::size_t firstGene) {
  for (std::size_t g = firstGene; g < walker.turning; ++g) {
    const std::size_t allele = scratch.firstAllele[g] + walker.chosen[g];
    if (combiningTerms) {
      walker.terms->choose(g, allele);
    } else {
      walker.genotypeAlleles[g] = scratch.values[allele];
    }
    // The running product is rounded to float after every factor.
    walker.partialSize[g + 1] = walker.partialSize[g] * scratch.shares[allele];
  }
}

// Moves the odometer over the genes before the last one.
bool PolymorphPopulationProcessor::nextRow(RowWalker& walker) {
  for (std::size_t g = walker.chosen.size() - 1; g-- > 0;) {
    if (++walker.chosen[g] < scratch.firstAllele[g + 1] - scratch.firstAllele[g]) {
      chooseFrom(walker, g);
      return true;
    }
    walker.chosen[g] = 0;
  }
  return false;
}

inline double PolymorphPopulationProcessor::genotypeResult(const RowWalker& walker,
                                                           double genotypeSize,
                                                           const PolymorphPopulation& reproduced) {
  if (combiningTerms) return walker.terms->result(genotypeSize);
  return increaser->calculate(genotypeSize, nsGeneCount, ssGeneCount, prodGeneCount,
                              walker.genotypeAlleles, scratch.geneSubstrates, scratch.nsCaptured,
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
