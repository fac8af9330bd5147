#pragma once

class Environment;
class PopulationSet;
class StateArchive;
class SubstratesSet;

// The checkpoint section of the community: every population (its kind, genome, size, stocks,
// products, requests and what its next iteration reads) and the set's indexes. Restoring builds
// the populations anew with their strategies from the registries and gives them the saved values.
// A plug-in strategy's own fields, if it keeps any, are not saved.
class PopulationState {
 public:
  PopulationState() = delete;
  // Saves `set`, or restores it into the empty `set` with its populations bound to
  // `environment` and checked against the substrate counts of `substrates` (CheckpointError):
  // every list fits the counts, the genes' allele lists agree, the genotypes stay within the
  // limit of declarations, the indexes name populations of their kind, and every strategy the
  // run had is loaded now.
  static void carry(StateArchive& archive, PopulationSet& set, Environment* environment,
                    const SubstratesSet& substrates);
};
