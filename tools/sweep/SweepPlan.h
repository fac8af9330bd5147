#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "sweep/SweepGrid.h"
#include "sweep/VariantScript.h"

// One run of a sweep: a variant with one seed, run in the folder named after both.
struct PlannedRun {
  std::size_t variant;  // from 1, in the order of the grid
  std::string seed;     // the script's own RANDOM_SEED value (maybe none) when ownSeed
  std::string name;     // "<variant>-<seed>", "<variant>-script" for the script's own seed
  bool ownSeed;         // no seed given: the script keeps its own seed line, or none
};

// The runs of a sweep ordered by variant, then seed: every variant once per seed, or once with
// the script's own seed when no seeds are given.
class SweepPlan {
 public:
  // Throws std::invalid_argument when a varied or case key does not fit the script, when two
  // axes (or an axis and the cases) name one key under two spellings, when a placeholder of the
  // script is filled by no axis or case, or when seeds are given and RANDOM_SEED is varied too.
  SweepPlan(VariantScript script, SweepGrid grid, std::vector<unsigned> seeds);

  std::size_t size() const { return runs_.size(); }
  const PlannedRun& run(std::size_t index) const { return runs_.at(index); }
  const std::vector<std::string>& keys() const { return grid_.keys(); }
  const SweepGrid& grid() const { return grid_; }
  const VariantScript& baseScript() const { return script_; }
  // The varied values of the run, one per key.
  std::vector<std::string> values(std::size_t index) const;
  // The run's case, from 1 (0 without cases), and the values it gives the grid's case keys.
  std::size_t caseOf(std::size_t index) const;
  std::vector<std::string> caseValues(std::size_t index) const;
  // The run's script: the variant with the run's RANDOM_SEED.
  std::vector<std::string> script(std::size_t index) const;

 private:
  // The seed a variant runs with when no seeds are given.
  std::string ownSeed(std::size_t variant) const;

  VariantScript script_;
  SweepGrid grid_;
  std::vector<PlannedRun> runs_;
};
