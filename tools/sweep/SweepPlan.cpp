/*
 * Checks the grid's keys against the script and lays out the sweep's runs, one per variant and
 * seed. The runs are computed once in the constructor. The accessors turn a run index back into
 * its grid variant, which is stored from 1 and passed to the grid from 0, and build the run's
 * script from the grid's assignments.
 */
#include "sweep/SweepPlan.h"

#include <algorithm>
#include <map>
#include <stdexcept>

SweepPlan::SweepPlan(VariantScript script, SweepGrid grid, std::vector<unsigned> seeds)
    : script_(std::move(script)), grid_(std::move(grid)) {
  std::map<std::string, std::string> named;  // canonical name -> the option and spelling given
  std::vector<std::string> options;
  // Each text holds both the option name and the key, so the errors below can cite how the user
  // gave the key.
  for (const std::string& key : grid_.keys()) options.push_back("--vary " + key);
  for (const std::string& key : grid_.caseKeys()) options.push_back("--case " + key);
  for (const std::string& option : options) {
    const std::string key = option.substr(option.find(' ') + 1);
    script_.check(key, option.substr(0, option.find(' ')));
    // The map is keyed by the script's canonical name, so two spellings the script treats as one
    // key collide here.
    const auto [earlier, first] = named.emplace(script_.canonical(key), option);
    if (!first) {
      throw std::invalid_argument(earlier->second + " and " + option + " name the same key (" +
                                  earlier->first + "): give its values under one name");
    }
    if (!seeds.empty() && SweepGrid::normalKey(key) == "RANDOM_SEED") {
      throw std::invalid_argument(option.substr(0, option.find(' ')) +
                                  " RANDOM_SEED cannot be combined with --seeds or --replicates");
    }
  }
  // A placeholder counts as filled only when its braced name is among the canonical names
  // collected above.
  for (const std::string& placeholder : script_.placeholders()) {
    if (named.count("{" + placeholder + "}") == 0) {
      throw std::invalid_argument("the script's placeholder {" + placeholder +
                                  "} is filled by no --vary " + placeholder + "=VALUE or --case " +
                                  placeholder + "=VALUE");
    }
  }
  // Sorting fixes the run order: with 2 variants and seeds 7 and 3, the runs are 1-3, 1-7, 2-3 and
  // 2-7; without seeds they are 1-script and 2-script.
  std::sort(seeds.begin(), seeds.end());
  for (std::size_t v = 1; v <= grid_.variantCount(); ++v) {
    const std::string variant = std::to_string(v);
    if (seeds.empty()) runs_.push_back({v, ownSeed(v - 1), variant + "-script", true});
    for (unsigned seed : seeds) {
      runs_.push_back({v, std::to_string(seed), variant + "-" + std::to_string(seed), false});
    }
  }
}

std::string SweepPlan::ownSeed(std::size_t variant) const {
  std::string seed = script_.seed();
  for (const Assignment& assignment : grid_.variant(variant)) {
    // A varied or case RANDOM_SEED overrides the script's own value for this variant.
    if (SweepGrid::normalKey(assignment.key) == "RANDOM_SEED") seed = assignment.value;
  }
  return seed;
}

std::vector<std::string> SweepPlan::values(std::size_t index) const {
  std::vector<std::string> values;
  const std::vector<Assignment> assignments = grid_.variant(run(index).variant - 1);
  // The grid lists its --vary axes before the case keys, so the first keys().size() assignments
  // are the varied values.
  for (std::size_t axis = 0; axis < grid_.keys().size(); ++axis) {
    values.push_back(assignments[axis].value);
  }
  return values;
}

std::size_t SweepPlan::caseOf(std::size_t index) const {
  return grid_.caseOf(run(index).variant - 1);
}

std::vector<std::string> SweepPlan::caseValues(std::size_t index) const {
  return grid_.caseValues(run(index).variant - 1);
}

std::vector<std::string> SweepPlan::script(std::size_t index) const {
  const PlannedRun& planned = run(index);
  std::vector<Assignment> assignments = grid_.variant(planned.variant - 1);
  // The constructor refuses RANDOM_SEED as an axis or case key when seeds are given, so no other
  // assignment sets it.
  if (!planned.ownSeed) assignments.push_back({"RANDOM_SEED", planned.seed});
  return script_.with(assignments);
}
