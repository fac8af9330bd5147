#pragma once

#include "control/CheckpointFile.h"

class Environment;
class PopulationSet;
class SubstratesSet;

// The checkpoint section of the community: every population (its kind, genome, size, stocks,
// products, requests and what its next iteration reads) and the set's indexes. Restoring builds
// the populations anew with their strategies from the registries and gives them the saved values.
// A plug-in strategy's own fields, if it keeps any, are not saved.
class PopulationState {
 public:
  PopulationState() = delete;
  static void save(CheckpointFile::Writer& out, const PopulationSet& set);
  // `set` must be empty; its populations are bound to `environment`.
  static void restore(CheckpointFile::Reader& in, PopulationSet& set, Environment* environment,
                      const SubstratesSet& substrates);
  // Throws CheckpointError unless every restored population fits `ns` nonspecific and `ss`
  // specific substrates, its genes' allele lists agree, its genotypes stay within the limit of
  // declarations, and the set's indexes name populations of their kind.
  static void check(const PopulationSet& set, int ns, int ss);
};
