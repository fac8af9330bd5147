/*
 * Builds per-allele term tables for the built-in increasers. forIncreaser picks a table by the
 * increaser's exact dynamic type: Liebig terms multiply Hill responses into one channel, and
 * intake terms add allele times intake per kind of substrate. prepare checks the substrate
 * indexes, records the step, computes every allele's term and resets the level table. choose()
 * then folds the genes in order, and result(), rowResults() or planeResults() combine the folded
 * channels through the class's static combineFixed, which calls the shared helpers such as
 * liebigGroup and symbioticResult.
 */
#include "strategies/trophic/AlleleTerms.h"

#include <typeinfo>

#include "strategies/trophic/GrowthTerms.h"
#include "strategies/trophic/InhibitoryIncreaser.h"
#include "strategies/trophic/LiebigIncreaser.h"
#include "strategies/trophic/LiebigIncreaserPenalty.h"
#include "strategies/trophic/RubelIncreaserPenalty.h"
#include "strategies/trophic/SemiInhibitoryIncreaser.h"
#include "strategies/trophic/SymbioticIncreaser.h"

namespace {

// The Hill responses of every gene, multiplied, with or without the genome-size penalty.
class LiebigTerms final : public AlleleTerms {
 public:
  // Every gene's term is multiplied into channel 0, which starts at 1.0.
  static constexpr bool kMultiplies = true;

  // The Hill responses call the power function: their terms pay off from one genotype on.
  explicit LiebigTerms(bool penalised) : AlleleTerms(kMultiplies, 1.0, penalised, 1) {}

  std::unique_ptr<AlleleTerms> clone() const override {
    return std::make_unique<LiebigTerms>(*this);
  }
  void rowResults(const float* shares, double sizeBefore, bool roundSize,
                  float* cells) const override {
    combineRow<LiebigTerms>(shares, sizeBefore, roundSize, cells);
  }
  void planeResults(const std::size_t* rowAlleles, const float* rowSizes, std::size_t rows,
                    const float* shares, float* cells) const override {
    combinePlane<LiebigTerms>(rowAlleles, rowSizes, rows, shares, cells);
  }
  // Computed whatever the size and chosen afterwards, with the bits of the increaser's early
  // return, so that a row of genotypes has no branch.
  static double combineFixed(const Fixed& f, const double* channels, double genotypeSize) {
    const double group =
        liebigGroup(channels[0], genotypeSize, f.deathRate, f.flow, f.populationSize);
    // The penalty is charged per cell of the genotype: 10 cells with a penalty of 0.5 take 5 off
    // the group.
    const double grown = f.penalised ? group - genotypeSize * f.penalty : group;
    // Bitwise OR of ints rather than ||, so both tests run without a branch. The result is 0 when
    // either the genotype or its grown size is below the minimum.
    const bool belowMinimum = static_cast<int>(belowMinimumSize(genotypeSize)) |
                              static_cast<int>(belowMinimumSize(grown));
    return belowMinimum ? 0.0 : grown;
  }

 private:
  double combine(const double* channels, double genotypeSize) const override {
    return combineFixed(fixed(), channels, genotypeSize);
  }
  // Liebig terms use a single channel for nonspecific and specific genes alike.
  std::size_t channelOf(bool, int) const override { return 0; }
  // The term is the Hill response of the Liebig increaser for this gene's per-cell intake and
  // allele, in its nonspecific or specific variant.
  double term(bool nonspecificGene, double intake, double allele) const override {
    return nonspecificGene ? LiebigIncreaser::funcHillNonSpec(intake, 1.0, allele)
                           : LiebigIncreaser::funcHillSpec(intake, 2.0, allele);
  }
};

// One value for each intake-based increaser, which selects its combining helper at compile time.
enum class Strategy { SYMBIOTIC, INHIBITORY, RUBEL_PENALTY, SEMI_INHIBITORY };

// Allele times intake, summed per kind of substrate.
template <Strategy S>
class IntakeTerms final : public AlleleTerms {
 public:
  // Terms are summed per channel, starting from 0.0.
  static constexpr bool kMultiplies = false;

  // An allele times an intake costs little more than combining terms; below about a hundred
  // genotypes preparing the terms costs more than it saves (measured by the benchmarks), except
  // for the penalty, which the increaser computes anew for every genotype.
  IntakeTerms()
      : AlleleTerms(kMultiplies, 0.0, S == Strategy::RUBEL_PENALTY,
                    S == Strategy::RUBEL_PENALTY ? 1 : 100) {}

  std::unique_ptr<AlleleTerms> clone() const override {
    return std::make_unique<IntakeTerms>(*this);
  }
  void rowResults(const float* shares, double sizeBefore, bool roundSize,
                  float* cells) const override {
    combineRow<IntakeTerms>(shares, sizeBefore, roundSize, cells);
  }
  void planeResults(const std::size_t* rowAlleles, const float* rowSizes, std::size_t rows,
                    const float* shares, float* cells) const override {
    combinePlane<IntakeTerms>(rowAlleles, rowSizes, rows, shares, cells);
  }
  // Like the Liebig terms, without a branch on the size.
  static double combineFixed(const Fixed& f, const double* channels, double genotypeSize) {
    const double ns = channels[NONSPECIFIC];
    const double ss = channels[SPECIFIC];
    double result;
    if constexpr (S == Strategy::SYMBIOTIC) {
      result = symbioticResult(ns, ss, genotypeSize, f.deathRate, f.flow, f.populationSize);
    } else if constexpr (S == Strategy::INHIBITORY) {
      result = inhibitoryResult(ns, ss, genotypeSize, f.deathRate, f.flow, f.populationSize);
    } else if constexpr (S == Strategy::RUBEL_PENALTY) {
      // The Rubel penalty helper takes the genome-size penalty where the other helpers take the
      // population size.
      result = rubelPenaltyResult(ns, ss, genotypeSize, f.deathRate, f.flow, f.penalty);
    } else {
      // Only the semi-inhibitory helper reads the inhibiting channel.
      result = semiInhibitoryResult(ns, ss, channels[INHIBITING], genotypeSize, f.deathRate,
                                    f.flow);
    }
    // Unlike the Liebig terms, only the genotype's own size is tested against the minimum.
    return belowMinimumSize(genotypeSize) ? 0.0 : result;
  }

 private:
  static constexpr std::size_t NONSPECIFIC = 0;
  static constexpr std::size_t SPECIFIC = 1;  // the activators of the semi-inhibitory strategy
  // Only the semi-inhibitory strategy routes genes here.
  static constexpr std::size_t INHIBITING = 2;

  double combine(const double* channels, double genotypeSize) const override {
    return combineFixed(fixed(), channels, genotypeSize);
  }
  // Specific substrates from numOfActivators on inhibit: with numOfActivators at 2, substrate 1
  // goes to SPECIFIC and substrate 2 to INHIBITING.
  std::size_t channelOf(bool nonspecificGene, int substrate) const override {
    if (nonspecificGene) return NONSPECIFIC;
    const bool inhibits = S == Strategy::SEMI_INHIBITORY &&
                          substrate >= SemiInhibitoryIncreaser::numOfActivators;
    return inhibits ? INHIBITING : SPECIFIC;
  }
  double term(bool, double intake, double allele) const override { return allele * intake; }
};

}  // namespace

// Compares exact types, so a subclass of a built-in increaser gets null and is called per
// genotype.
std::unique_ptr<AlleleTerms> AlleleTerms::forIncreaser(const Increaser& increaser) {
  const std::type_info& type = typeid(increaser);
  if (type == typeid(LiebigIncreaser)) return std::make_unique<LiebigTerms>(false);
  if (type == typeid(LiebigIncreaserPenalty)) return std::make_unique<LiebigTerms>(true);
  if (type == typeid(SymbioticIncreaser)) {
    return std::make_unique<IntakeTerms<Strategy::SYMBIOTIC>>();
  }
  if (type == typeid(InhibitoryIncreaser)) {
    return std::make_unique<IntakeTerms<Strategy::INHIBITORY>>();
  }
  if (type == typeid(RubelIncreaserPenalty)) {
    return std::make_unique<IntakeTerms<Strategy::RUBEL_PENALTY>>();
  }
  if (type == typeid(SemiInhibitoryIncreaser)) {
    return std::make_unique<IntakeTerms<Strategy::SEMI_INHIBITORY>>();
  }
  // Plug-in increasers and unknown classes have no terms.
  return nullptr;
}

AlleleTerms::AlleleTerms(bool multiplies, double start, bool penalised, double minGenotypes)
    : penalised(penalised), multiplies(multiplies), start(start), minGenotypes(minGenotypes) {}

bool AlleleTerms::prepare(const Step& inputs) {
  const std::size_t genes = static_cast<std::size_t>(inputs.nsGeneCount + inputs.ssGeneCount);
  const std::vector<std::size_t>& firstAllele = *inputs.firstAllele;
  // Checks every gene before touching any state, so a false return leaves the previous preparation
  // intact.
  for (std::size_t g = 0; g < genes; ++g) {
    const bool nonspecific = g < static_cast<std::size_t>(inputs.nsGeneCount);
    const std::vector<double>& captured = nonspecific ? *inputs.nsCaptured : *inputs.ssCaptured;
    const int substrate = (*inputs.geneSubstrates)[g];
    // A negative index, or one past the captured list of the gene's kind, rejects the whole step.
    if (substrate < 0 || static_cast<std::size_t>(substrate) >= captured.size()) return false;
  }
  step = inputs;
  if (penalised) {
    // The genome size counts the production genes as well as the utilisation genes.
    penalty = genomeSizePenalty(inputs.nsGeneCount + inputs.ssGeneCount + inputs.prodGeneCount);
  }
  terms.resize(inputs.alleleValues->size());
  geneChannel.resize(genes);
  // There are genes + 1 rows of CHANNELS values, all set to start; choose() never writes row 0.
  // For example, two genes give 9 values.
  levels.assign((genes + 1) * CHANNELS, start);
  // With no genes both stay 0. Otherwise firstAllele must hold genes + 1 entries.
  lastGeneFirstAllele = genes == 0 ? 0 : firstAllele[genes - 1];
  lastGeneAlleles = genes == 0 ? 0 : firstAllele[genes] - lastGeneFirstAllele;
  for (std::size_t g = 0; g < genes; ++g) {
    const bool nonspecific = g < static_cast<std::size_t>(inputs.nsGeneCount);
    const std::vector<double>& captured = nonspecific ? *inputs.nsCaptured : *inputs.ssCaptured;
    const int substrate = (*inputs.geneSubstrates)[g];
    // The intake is per cell: 300 molecules captured by 100 cells give 3.
    const double intake = captured[substrate] / inputs.populationSize;
    geneChannel[g] = channelOf(nonspecific, substrate);
    // Gene g owns the flattened alleles from firstAllele[g] up to, but not including,
    // firstAllele[g + 1].
    for (std::size_t a = firstAllele[g]; a < firstAllele[g + 1]; ++a) {
      terms[a] = term(nonspecific, intake, (*inputs.alleleValues)[a]);
    }
  }
  return true;
}
