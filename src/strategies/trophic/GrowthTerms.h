#pragma once

#include <cmath>
#include <vector>

#include "control/Settings.h"
#include "strategies/trophic/LiebigIncreaser.h"

// Terms shared by the built-in increasers. They run for every allele combination of every
// population in every iteration, so they are inline and allocate nothing.

// One utilisation gene of a genotype. Genes are numbered N genes first, then S genes.
struct GeneUptake {
  int substrate;
  double intake;  // per cell
  double allele;
};

// Reads substrate number, captured amount and allele in this order, so that the first missing
// entry is the one reported (std::out_of_range).
inline GeneUptake geneUptake(int gene, const std::vector<float>& genotypeAlleles,
                             const std::vector<int>& geneSubstrates,
                             const std::vector<double>& captured, double populationSize) {
  const int substrate = geneSubstrates.at(gene);
  const double intake = captured.at(substrate) / populationSize;
  return {substrate, intake, genotypeAlleles.at(gene)};
}

// Sum of allele times intake over `count` genes from `first`; 0 without genes.
inline double weightedIntake(int first, int count, const std::vector<float>& genotypeAlleles,
                             const std::vector<int>& geneSubstrates,
                             const std::vector<double>& captured, double populationSize) {
  double sum = 0.0;
  for (int gene = first; gene < first + count; ++gene) {
    const GeneUptake uptake =
        geneUptake(gene, genotypeAlleles, geneSubstrates, captured, populationSize);
    sum += uptake.allele * uptake.intake;
  }
  return sum;
}

// A NaN size counts as below the minimum.
inline bool belowMinimumSize(double size) { return !(size >= Settings::POPULATION_MIN_SIZE); }

inline double survivingSize(double size) { return belowMinimumSize(size) ? 0.0 : size; }

// The Liebig group after growth, wash-out and death, before the minimum-size rule, from the
// product of the Hill responses of all utilisation genes.
inline double liebigGroup(double limitation, double genotypeSize, float deathRate, float flow,
                          double populationSize) {
  const double grown = genotypeSize * limitation + genotypeSize;
  const double washedOut = grown - grown * flow;
  return washedOut - genotypeSize * populationSize * deathRate;
}

// The Liebig group, from the genotype's alleles.
inline double liebigSize(double genotypeSize, int nsGeneCount, int ssGeneCount,
                         const std::vector<float>& genotypeAlleles,
                         const std::vector<int>& geneSubstrates,
                         const std::vector<double>& nsCaptured,
                         const std::vector<double>& ssCaptured, float deathRate, float flow,
                         double populationSize) {
  double limitation = 1.0;
  for (int gene = 0; gene < nsGeneCount; ++gene) {
    const GeneUptake uptake =
        geneUptake(gene, genotypeAlleles, geneSubstrates, nsCaptured, populationSize);
    limitation *= LiebigIncreaser::funcHillNonSpec(uptake.intake, 1.0, uptake.allele);
  }
  for (int gene = nsGeneCount; gene < nsGeneCount + ssGeneCount; ++gene) {
    const GeneUptake uptake =
        geneUptake(gene, genotypeAlleles, geneSubstrates, ssCaptured, populationSize);
    limitation *= LiebigIncreaser::funcHillSpec(uptake.intake, 2.0, uptake.allele);
  }
  return liebigGroup(limitation, genotypeSize, deathRate, flow, populationSize);
}

// Each strategy's result from its summed intakes, minimum-size rules included. The increasers and
// the per-allele terms of the population processor both end here, so both give the same bits.

inline double symbioticResult(double nsIntake, double ssIntake, double genotypeSize,
                              float deathRate, float flow, double populationSize) {
  const double growth = std::sqrt(nsIntake * ssIntake);
  // Unlike the Liebig strategies, the flow washes out the group as it was before growing.
  return survivingSize((growth * genotypeSize + genotypeSize) - genotypeSize * flow -
                       genotypeSize * populationSize * deathRate);
}

inline double inhibitoryResult(double nsIntake, double ssIntake, double genotypeSize,
                               float deathRate, float flow, double populationSize) {
  return survivingSize((nsIntake * genotypeSize + genotypeSize) - ssIntake * genotypeSize -
                       genotypeSize * flow - genotypeSize * populationSize * deathRate);
}

inline double rubelPenaltyResult(double nsIntake, double ssIntake, double genotypeSize,
                                 float deathRate, float flow, float penalty) {
  const double growth = std::sqrt(nsIntake * ssIntake);
  const double grown = growth * genotypeSize + genotypeSize;
  const double washedOut = grown - grown * flow;
  // Crowding: death rises with the square of the group that stays in the vessel.
  const double survivors = washedOut - deathRate * washedOut * washedOut;
  return survivingSize(survivors - genotypeSize * penalty);
}

inline double semiInhibitoryResult(double nsIntake, double activation, double inhibition,
                                   double genotypeSize, float deathRate, float flow) {
  const double grown = std::sqrt(nsIntake * activation) * genotypeSize + genotypeSize;
  const double inhibited = grown - inhibition * grown;
  const double washedOut = inhibited - inhibited * flow;
  return survivingSize(washedOut - deathRate * washedOut * washedOut);
}

// Share of a group lost for carrying `geneCount` genes: a Hill curve of the relative genome size
// that reaches about half of PENALTY_MAX_LEVEL at PENALTY_K. Single precision throughout (float
// operands and the float overloads of std::pow), as the model's penalty parameters are floats.
inline float genomeSizePenalty(int geneCount) {
  const float k = Settings::PENALTY_K;
  const float n = Settings::PENALTY_N;
  const float a = std::pow(1.0f / k, n);
  const float b = std::pow(a - 1.0f, 1.0f / n);
  const float g = static_cast<float>(geneCount) / static_cast<float>(Settings::PENALTY_MAX_GENES);
  const float c = std::pow(g / k, n);
  const float d = std::pow(g * b, n);
  return Settings::PENALTY_MAX_LEVEL * c / (1.0f + d);
}

// The group after a step whose growth bonus is a Gaussian of the distance between the trait
// value and the optimum KOLCH_SHINDYAL_X0, before the minimum-size rule.
inline double traitOptimumSize(double trait, double genotypeSize, float deathRate, float flow,
                               double populationSize) {
  const double z = (trait - Settings::KOLCH_SHINDYAL_X0) / Settings::KOLCH_SHINDYAL_SIGMA_X;
  const double fitness = std::exp(-0.5f * z * z);
  const double grown = fitness * genotypeSize + genotypeSize;
  return grown - grown * flow - genotypeSize * populationSize * deathRate;
}
