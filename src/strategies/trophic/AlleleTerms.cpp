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
class LiebigTerms : public AlleleTerms {
 public:
  // The Hill responses call the power function: their terms pay off from one genotype on.
  explicit LiebigTerms(bool penalised) : AlleleTerms(true, 1.0, penalised, 1) {}

 private:
  std::size_t channelOf(bool, int) const override { return 0; }
  double term(bool nonspecificGene, double intake, double allele) const override {
    return nonspecificGene ? LiebigIncreaser::funcHillNonSpec(intake, 1.0, allele)
                           : LiebigIncreaser::funcHillSpec(intake, 2.0, allele);
  }
  double combine(const double* channels, double genotypeSize) const override {
    if (belowMinimumSize(genotypeSize)) return 0.0;
    const double group =
        liebigGroup(channels[0], genotypeSize, step.deathRate, step.flow, step.populationSize);
    return survivingSize(penalised ? group - genotypeSize * penalty : group);
  }
};

// Allele times intake, summed per kind of substrate.
class IntakeTerms : public AlleleTerms {
 public:
  enum class Strategy { SYMBIOTIC, INHIBITORY, RUBEL_PENALTY, SEMI_INHIBITORY };

  // An allele times an intake costs little more than combining terms; below about a hundred
  // genotypes preparing the terms costs more than it saves (measured by the benchmarks), except
  // for the penalty, which the increaser computes anew for every genotype.
  explicit IntakeTerms(Strategy strategy)
      : AlleleTerms(false, 0.0, strategy == Strategy::RUBEL_PENALTY,
                    strategy == Strategy::RUBEL_PENALTY ? 1 : 100),
        strategy(strategy) {}

 private:
  static constexpr std::size_t NONSPECIFIC = 0;
  static constexpr std::size_t SPECIFIC = 1;  // the activators of the semi-inhibitory strategy
  static constexpr std::size_t INHIBITING = 2;

  std::size_t channelOf(bool nonspecificGene, int substrate) const override {
    if (nonspecificGene) return NONSPECIFIC;
    const bool inhibits = strategy == Strategy::SEMI_INHIBITORY &&
                          substrate >= SemiInhibitoryIncreaser::numOfActivators;
    return inhibits ? INHIBITING : SPECIFIC;
  }
  double term(bool, double intake, double allele) const override { return allele * intake; }
  double combine(const double* channels, double genotypeSize) const override {
    if (belowMinimumSize(genotypeSize)) return 0.0;
    const double ns = channels[NONSPECIFIC];
    const double ss = channels[SPECIFIC];
    switch (strategy) {
      case Strategy::SYMBIOTIC:
        return symbioticResult(ns, ss, genotypeSize, step.deathRate, step.flow,
                               step.populationSize);
      case Strategy::INHIBITORY:
        return inhibitoryResult(ns, ss, genotypeSize, step.deathRate, step.flow,
                                step.populationSize);
      case Strategy::RUBEL_PENALTY:
        return rubelPenaltyResult(ns, ss, genotypeSize, step.deathRate, step.flow, penalty);
      case Strategy::SEMI_INHIBITORY:
        break;
    }
    return semiInhibitoryResult(ns, ss, channels[INHIBITING], genotypeSize, step.deathRate,
                                step.flow);
  }

  const Strategy strategy;
};

}  // namespace

std::unique_ptr<AlleleTerms> AlleleTerms::forIncreaser(const Increaser& increaser) {
  const std::type_info& type = typeid(increaser);
  if (type == typeid(LiebigIncreaser)) return std::make_unique<LiebigTerms>(false);
  if (type == typeid(LiebigIncreaserPenalty)) return std::make_unique<LiebigTerms>(true);
  using Strategy = IntakeTerms::Strategy;
  if (type == typeid(SymbioticIncreaser)) return std::make_unique<IntakeTerms>(Strategy::SYMBIOTIC);
  if (type == typeid(InhibitoryIncreaser)) {
    return std::make_unique<IntakeTerms>(Strategy::INHIBITORY);
  }
  if (type == typeid(RubelIncreaserPenalty)) {
    return std::make_unique<IntakeTerms>(Strategy::RUBEL_PENALTY);
  }
  if (type == typeid(SemiInhibitoryIncreaser)) {
    return std::make_unique<IntakeTerms>(Strategy::SEMI_INHIBITORY);
  }
  return nullptr;
}

AlleleTerms::AlleleTerms(bool multiplies, double start, bool penalised, double minGenotypes)
    : penalised(penalised), multiplies(multiplies), start(start), minGenotypes(minGenotypes) {}

bool AlleleTerms::prepare(const Step& inputs) {
  const std::size_t genes = static_cast<std::size_t>(inputs.nsGeneCount + inputs.ssGeneCount);
  const std::vector<std::size_t>& firstAllele = *inputs.firstAllele;
  for (std::size_t g = 0; g < genes; ++g) {
    const bool nonspecific = g < static_cast<std::size_t>(inputs.nsGeneCount);
    const std::vector<double>& captured = nonspecific ? *inputs.nsCaptured : *inputs.ssCaptured;
    const int substrate = (*inputs.geneSubstrates)[g];
    if (substrate < 0 || static_cast<std::size_t>(substrate) >= captured.size()) return false;
  }
  step = inputs;
  if (penalised) {
    penalty = genomeSizePenalty(inputs.nsGeneCount + inputs.ssGeneCount + inputs.prodGeneCount);
  }
  terms.resize(inputs.alleleValues->size());
  geneChannel.resize(genes);
  levels.assign((genes + 1) * CHANNELS, start);
  for (std::size_t g = 0; g < genes; ++g) {
    const bool nonspecific = g < static_cast<std::size_t>(inputs.nsGeneCount);
    const std::vector<double>& captured = nonspecific ? *inputs.nsCaptured : *inputs.ssCaptured;
    const int substrate = (*inputs.geneSubstrates)[g];
    const double intake = captured[substrate] / inputs.populationSize;
    geneChannel[g] = channelOf(nonspecific, substrate);
    for (std::size_t a = firstAllele[g]; a < firstAllele[g + 1]; ++a) {
      terms[a] = term(nonspecific, intake, (*inputs.alleleValues)[a]);
    }
  }
  return true;
}
