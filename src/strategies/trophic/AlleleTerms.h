#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "MicrocosmExport.h"

class Increaser;

// The growth computation of a built-in increaser, split into what depends on one gene's allele
// alone (a Hill response, an allele times an intake), computed once per growth step for every
// allele, and what combines those terms for one genotype. The terms are combined in the
// increaser's own order and precision, so a genotype's result has the same bits as the
// increaser's `calculate`. Plug-in increasers have no terms: they are called for every genotype.
class MICROCOSM_EXPORT AlleleTerms {
 public:
  // What one growth step of a population hands to its increaser, with the alleles of every
  // utilisation gene (N genes, then S genes) flattened: gene g owns the values from
  // firstAllele[g] to firstAllele[g + 1].
  struct Step {
    int nsGeneCount = 0;
    int ssGeneCount = 0;
    int prodGeneCount = 0;
    const std::vector<float>* alleleValues = nullptr;
    const std::vector<std::size_t>* firstAllele = nullptr;
    const std::vector<int>* geneSubstrates = nullptr;
    const std::vector<double>* nsCaptured = nullptr;
    const std::vector<double>* ssCaptured = nullptr;
    float deathRate = 0;
    float flow = 0;
    double populationSize = 0;
  };

  // Null for an increaser of any other class than the built-in ones (plug-ins, and subclasses
  // of the built-in classes, which may compute differently).
  static std::unique_ptr<AlleleTerms> forIncreaser(const Increaser& increaser);
  virtual ~AlleleTerms() = default;
  // A copy, prepared terms and chosen genes included, for another thread to choose into.
  virtual std::unique_ptr<AlleleTerms> clone() const = 0;

  // Whether combining terms is faster than calling the increaser for `genotypes` genotypes.
  bool payOff(double genotypes) const { return genotypes >= minGenotypes; }
  // Computes every allele's term. False, with nothing computed, when a gene names a substrate
  // without a captured amount: the increaser called per genotype then reports it as it always
  // has (or not at all, when every genotype is below the minimal size).
  bool prepare(const Step& step);
  // Takes allele `allele` (flattened index) for gene `gene`, after the genes before it have
  // been chosen.
  void choose(std::size_t gene, std::size_t allele) {
    const double* before = &levels[gene * CHANNELS];
    double* after = &levels[(gene + 1) * CHANNELS];
    for (std::size_t c = 0; c < CHANNELS; ++c) after[c] = before[c];
    double& channel = after[geneChannel[gene]];
    channel = multiplies ? channel * terms[allele] : channel + terms[allele];
  }
  // The increaser's result for the chosen genotype, which has `genotypeSize` cells.
  double result(double genotypeSize) const {
    return combine(&levels[geneChannel.size() * CHANNELS], genotypeSize);
  }
  // The results, rounded to float, of the genotypes that take each allele of the last gene in
  // turn, the genes before it chosen: genotype i has sizeBefore * shares[i] cells, that product
  // rounded to float when `roundSize`. The same bits as choose() and result() per genotype.
  virtual void rowResults(const float* shares, double sizeBefore, bool roundSize,
                          float* cells) const = 0;
  // The rows of one plane, the genes before the last two chosen: row r takes allele
  // rowAlleles[r] (flattened) of the gene before the last, and its genotype i has
  // rowSizes[r] * shares[i] cells, rounded to float. Row r's results go to cells from
  // r * (alleles of the last gene) on, with the same bits as choose() and rowResults() row by row.
  virtual void planeResults(const std::size_t* rowAlleles, const float* rowSizes, std::size_t rows,
                            const float* shares, float* cells) const = 0;

 protected:
  // Terms are folded into at most this many running values (for instance the nonspecific,
  // activating and inhibiting intakes).
  static constexpr std::size_t CHANNELS = 3;

  // Terms of a gene are multiplied into its channel, or added; every channel starts at `start`.
  // Only a penalised strategy gets its genome-size penalty computed. Terms pay off from
  // `minGenotypes` genotypes on.
  AlleleTerms(bool multiplies, double start, bool penalised, double minGenotypes);

  virtual std::size_t channelOf(bool nonspecificGene, int substrate) const = 0;
  virtual double term(bool nonspecificGene, double intake, double allele) const = 0;
  // The result from the folded channels, minimum-size rules included.
  virtual double combine(const double* channels, double genotypeSize) const = 0;

  // What combining needs besides the channels and the size, copied so that the compiler knows
  // the results written cannot change it.
  struct Fixed {
    float deathRate;
    float flow;
    double populationSize;
    float penalty;
    bool penalised;
  };
  Fixed fixed() const { return {step.deathRate, step.flow, step.populationSize, penalty, penalised}; }

  // rowResults() for a class with a static combineFixed(): one loop per kind of row without
  // calls or branches, which the compiler vectorises.
  template <typename Terms>
  void combineRow(const float* shares, double sizeBefore, bool roundSize, float* cells) const {
    const std::size_t turning = geneChannel.back();
    if (turning == 0) {
      combineRowOf<Terms, 0>(shares, sizeBefore, roundSize, cells);
    } else if (turning == 1) {
      combineRowOf<Terms, 1>(shares, sizeBefore, roundSize, cells);
    } else {
      combineRowOf<Terms, 2>(shares, sizeBefore, roundSize, cells);
    }
  }

  template <typename Terms, std::size_t Turning>
  void combineRowOf(const float* shares, double sizeBefore, bool roundSize, float* cells) const {
    const std::size_t last = geneChannel.size() - 1;
    const double* before = &levels[last * CHANNELS];
    const RowInputs row = {fixed(), {before[0], before[1], before[2]}, &terms[lastGeneFirstAllele],
                           lastGeneAlleles, shares, sizeBefore};
    if (roundSize) {
      combineRowLoop<Terms, Turning, true>(row, cells);
    } else {
      combineRowLoop<Terms, Turning, false>(row, cells);
    }
  }

  // planeResults() for a class with a static combineFixed().
  template <typename Terms>
  void combinePlane(const std::size_t* rowAlleles, const float* rowSizes, std::size_t rows,
                    const float* shares, float* cells) const {
    const std::size_t turning = geneChannel.back();
    if (turning == 0) {
      combinePlaneOf<Terms, 0>(rowAlleles, rowSizes, rows, shares, cells);
    } else if (turning == 1) {
      combinePlaneOf<Terms, 1>(rowAlleles, rowSizes, rows, shares, cells);
    } else {
      combinePlaneOf<Terms, 2>(rowAlleles, rowSizes, rows, shares, cells);
    }
  }

  template <typename Terms, std::size_t Turning>
  void combinePlaneOf(const std::size_t* rowAlleles, const float* rowSizes, std::size_t rows,
                      const float* shares, float* cells) const {
    const std::size_t gene = geneChannel.size() - 2;
    const std::size_t channel = geneChannel[gene];
    const double* before = &levels[gene * CHANNELS];
    RowInputs row = {fixed(), {before[0], before[1], before[2]}, &terms[lastGeneFirstAllele],
                     lastGeneAlleles, shares, 0.0};
    for (std::size_t r = 0; r < rows; ++r) {
      const double term = terms[rowAlleles[r]];
      row.before[channel] = Terms::kMultiplies ? before[channel] * term : before[channel] + term;
      row.sizeBefore = rowSizes[r];
      combineRowLoop<Terms, Turning, true>(row, cells + r * lastGeneAlleles);
    }
  }

  struct RowInputs {
    Fixed fixed;
    double before[CHANNELS];
    const double* terms;
    std::size_t count;
    const float* shares;
    double sizeBefore;
  };

  template <typename Terms, std::size_t Turning, bool RoundSize>
  static void combineRowLoop(const RowInputs row, float* cells) {
    for (std::size_t i = 0; i < row.count; ++i) {
      double channels[CHANNELS] = {row.before[0], row.before[1], row.before[2]};
      channels[Turning] = Terms::kMultiplies ? channels[Turning] * row.terms[i]
                                             : channels[Turning] + row.terms[i];
      const double exact = row.sizeBefore * row.shares[i];
      const double size = RoundSize ? static_cast<double>(static_cast<float>(exact)) : exact;
      cells[i] = static_cast<float>(Terms::combineFixed(row.fixed, channels, size));
    }
  }

  Step step;
  const bool penalised;
  float penalty = 0;  // the genome-size penalty of the step

 private:
  const bool multiplies;
  const double start;
  const double minGenotypes;
  std::vector<double> terms;             // per flattened allele
  std::vector<std::size_t> geneChannel;  // per gene
  std::size_t lastGeneFirstAllele = 0;
  std::size_t lastGeneAlleles = 0;
  // Per gene g, the channels folded over the genes before g; one level more for the genotype.
  std::vector<double> levels;
};
