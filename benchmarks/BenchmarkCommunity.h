#pragma once

#include <vector>

#include "environment/SubstratesSet.h"
#include "populations/PolymorphPopulation.h"
#include "populations/PopulationSet.h"

// The genes of the populations of a benchmark: N genes, then S genes, each with the same number
// of alleles in equal shares.
struct GenomeShape {
  int nsGenes;
  int ssGenes;
  int alleles;

  long genotypes() const;
};

// Populations of one shape and one increaser, with captured amounts that keep every genotype
// growing. Population p's genes act on substrates p, p + 1, ..., so their genome codes differ.
// reset() puts back the sizes, shares and stocks a growth step changes.
struct BenchmarkCommunity {
  BenchmarkCommunity(const char* increaser, GenomeShape shape, int populationCount);

  PolymorphPopulation& population(int p) { return *set.populations.at(p); }
  void reset();

  SubstratesSet substrates;
  PopulationSet set;
};
