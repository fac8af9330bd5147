/*
 * Reads a runner's run.json with Boost's property tree into a RunRecord. A missing file or
 * malformed JSON gives no value, while a field that is absent or not a whole number falls back to
 * -1, 1, 0 or an empty string, so a partial manifest still reads.
 */
#include "sweep/RunRecord.h"

#include <fstream>
#include <utility>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

namespace {

using boost::property_tree::ptree;

// get_optional yields none both when the path is absent and when its text does not convert to a
// long, so either case returns the fallback.
long number(const ptree& tree, const std::string& path, long fallback) {
  const boost::optional<long> value = tree.get_optional<long>(path);
  return value ? *value : fallback;
}

}  // namespace

std::optional<RunRecord> RunRecord::read(const std::filesystem::path& folder) {
  std::ifstream in((folder / kFileName).string());
  if (!in) return std::nullopt;
  ptree tree;
  try {
    boost::property_tree::read_json(in, tree);
  } catch (const boost::property_tree::json_parser_error&) {
    return std::nullopt;
  }
  RunRecord record;
  record.status = tree.get("outcome.status", "");
  record.reason = tree.get("outcome.reason", "");
  record.iterations = number(tree, "iterations", -1);
  // Held to at least 1: a file giving 0 or -5 reads as 1.
  record.recordedEvery = std::max(1L, number(tree, "recorded.every", 1));
  record.recordedLast = number(tree, "recorded.last", -1);
  record.warnings = number(tree, "warnings", -1);
  record.firstWarning = tree.get("first_warning", "");
  if (const auto events = std::as_const(tree).get_child_optional("events")) {
    for (const auto& [kind, counts] : *events) {
      // Assigned, not added: a kind listed twice under "events" keeps only its last entry's
      // counts.
      Events& sum = record.events[kind];
      sum.fired = number(counts, "script_fired", 0) + number(counts, "random_fired", 0);
      sum.refused = number(counts, "script_refused", 0) + number(counts, "random_refused", 0);
    }
  }
  return record;
}
