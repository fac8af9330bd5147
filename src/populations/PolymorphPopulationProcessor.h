#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

#include "MicrocosmExport.h"
#include "populations/GenotypeSums.h"
#include "strategies/trophic/AlleleTerms.h"
#include "strategies/trophic/Increaser.h"

class PolymorphPopulation;
class StateArchive;

// One reproduction step of one population: its cells are split into genotypes, one per
// combination of alleles of its N and S genes, the trophic strategy gives the size of each
// genotype after the step, and the sums give the new population size and allele concentrations.
// Owned by its population; steps of different populations may run in parallel.
class MICROCOSM_EXPORT PolymorphPopulationProcessor {
 public:
  // Without a registered increaser of that name the processor is made without one, with a
  // message.
  explicit PolymorphPopulationProcessor(std::string increaserName);

  // Keeps the current increaser when `name` is the current name or not registered.
  void setIncreaser(std::string name);
  // Replaces the population's size and the concentrations of its N and S genes. A population
  // below Settings::POPULATION_MIN_SIZE is left as it is, and so is one whose processor has no
  // increaser (said once, as a problem line of RunLog). `dt` is unused. Touches only this
  // processor and `population`, so different populations may be reproduced in parallel.
  void processReproduction(PolymorphPopulation* population, double dt);
  // The same, with the step's problem lines written to `messages` instead of RunLog.
  void processReproduction(PolymorphPopulation* population, double dt, std::ostream& messages);
  // What a continued run must know of this processor: whether it said it has no increaser.
  void carry(StateArchive& archive);

  std::string increaserName;
  std::unique_ptr<Increaser> increaser;
  // False when the increaser comes from a plug-in that does not declare it may be called
  // concurrently: the step must then not run beside another step of such an increaser.
  bool mayRunConcurrently = true;
  PolymorphPopulation* population = nullptr;  // the last one reproduced; not owned
  double populationSize = 0;
  int nsGeneCount = 0;
  int ssGeneCount = 0;
  int prodGeneCount = 0;
  // Per utilisation gene (N genes, then S genes), the cells carrying each allele after the last
  // step.
  std::vector<std::vector<double>> alleleCells;
  // The built-in increasers' terms that depend on one allele alone are computed once per step
  // and combined per genotype, with the same results as calling the increaser for every
  // genotype. Set this to call it for every genotype all the same (for comparisons).
  bool callIncreaserPerGenotype = false;
  // Threads that may share the rows of one step, for the built-in increasers (1: the calling
  // thread alone). The results are the same bits whatever the number.
  int rowThreads = 1;
  // Whether rowThreads can take effect: only the built-in increasers' rows are shared, as a
  // plug-in's increaser is called for every genotype.
  bool canShareRows() const;

 private:
  // Working arrays of the genotype loop, flattened over the alleles of all utilisation genes.
  // Refilled at the start of every step; they keep their capacity, so a step allocates only when
  // the genome has grown.
  struct Scratch {
    std::vector<std::size_t> firstAllele;  // per gene, then the total number of alleles
    std::vector<float> values;
    std::vector<float> shares;
    std::vector<int> geneSubstrates;
    std::vector<double> nsCaptured;  // in units of one cell's capacity
    std::vector<double> ssCaptured;
  };
  // What one thread needs to walk rows of genotypes.
  struct RowWalker {
    std::vector<std::size_t> chosen;  // the odometer: the allele each gene contributes
    std::vector<float> partialSize;   // genotype size over the genes before each gene
    // The genes before this one are chosen by the odometer; this one and the last turn within a
    // plane or a row.
    std::size_t turning = 0;
    std::vector<float> genotypeAlleles;
    std::vector<float> rowCells;          // the results of the genotypes of one row
    std::vector<std::size_t> rowTargets;  // per gene before the last, its chosen allele
    // The rows of one plane whose results are computed: their place in the plane, the allele of
    // the gene before the last (flattened), the row's size, and the results, row after row.
    std::vector<std::size_t> planePositions;
    std::vector<std::size_t> planeAlleles;
    std::vector<float> planeSizes;
    std::vector<float> planeCells;
    AlleleTerms* terms = nullptr;         // the step's terms, or this thread's copy of them
  };

  void reportMissingIncreaser(const PolymorphPopulation& reproduced, std::ostream& messages);
  void gatherAlleles(PolymorphPopulation& reproduced);
  void gatherCaptures(const PolymorphPopulation& reproduced);
  // True when this step combines per-allele terms instead of calling the increaser.
  bool prepareAlleleTerms(const PolymorphPopulation& reproduced);
  // The new population size: the sum of every genotype's cells after the step.
  double runGenotypeLoop(const PolymorphPopulation& reproduced);
  // The rows' sums taken in parts by rowThreads threads.
  void sumInParts(std::size_t rows, const PolymorphPopulation& reproduced);
  void prepareWalker(RowWalker& walker) const;
  // Walks at most `rows` rows from row `firstRow` on into `into`.
  void walkRows(RowWalker& walker, std::size_t firstRow, std::size_t rows, GenotypeSums& into,
                const PolymorphPopulation& reproduced);
  // From the walker's row on, at most `rows` rows, plane after plane: a plane is the rows that
  // differ only in the allele of the gene before the last.
  void walkPlanes(RowWalker& walker, std::size_t rows, GenotypeSums& into);
  // Row after row, for the increaser called per genotype and for a single gene.
  void walkRowByRow(RowWalker& walker, std::size_t rows, GenotypeSums& into,
                    const PolymorphPopulation& reproduced);
  void addLastGeneRow(RowWalker& walker, GenotypeSums& into,
                      const PolymorphPopulation& reproduced);
  void chooseFrom(RowWalker& walker, std::size_t firstGene);
  bool nextRow(RowWalker& walker);
  // The increaser's result for the walker's genotype.
  double genotypeResult(const RowWalker& walker, double genotypeSize,
                        const PolymorphPopulation& reproduced);
  void storeShares(PolymorphPopulation& reproduced, double newSize);

  Scratch scratch;
  RowWalker walker_;  // the calling thread's
  GenotypeSums sums;
  std::vector<GenotypeSums> partSums;
  std::unique_ptr<AlleleTerms> alleleTerms;  // null for plug-in increasers
  const std::type_info* alleleTermsType = nullptr;  // the increaser class they were made for
  bool combiningTerms = false;               // in the current step
  bool missingIncreaserReported = false;
};
