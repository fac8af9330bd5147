/*
 * Reads a run folder's run.json into a RunManifestRecord and accepts only values of the expected
 * type and range. A field that is missing, null, of another type or out of range is left absent or
 * empty instead of failing the read. Only a file that is missing or is not a JSON object gives no
 * record. Event counts of the script and random triggers are added together per kind.
 */
#include "control/RunManifestRecord.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>

#include "control/RunReport.h"

namespace {

using Json = nlohmann::json;

// The member `name` of `object`; null when `object` is no object or lacks it.
const Json& member(const Json& object, const char* name) {
  // A static null that lives on, so a reference to it can be returned for any missing member.
  static const Json kNull;
  if (!object.is_object()) return kNull;
  const auto found = object.find(name);
  return found == object.end() ? kNull : *found;
}

std::optional<long> atLeast(const Json& value, long least) {
  if (!value.is_number_integer()) return std::nullopt;
  const auto number = value.get<std::int64_t>();
  // The upper bound matters where long is 32 bits: a 64-bit value above its range is taken as
  // absent, not cut short.
  if (number < least || number > std::numeric_limits<long>::max()) return std::nullopt;
  return static_cast<long>(number);
}

// Not a string, null included, gives empty text.
std::string textOf(const Json& value) { return value.is_string() ? value.get<std::string>() : ""; }

std::map<std::string, RunManifestRecord::Events> eventsOf(const Json& events) {
  std::map<std::string, RunManifestRecord::Events> sums;
  if (!events.is_object()) return sums;
  for (const auto& entry : events.items()) {
    const Json& counts = entry.value();
    const auto count = [&counts](const char* name) {
      // A count that is missing, negative or not an integer counts as 0.
      return atLeast(member(counts, name), 0).value_or(0);
    };
    // Counts of a hand-made file may be as large as a long: their sum saturates.
    const auto sum = [&count](const char* one, const char* other) {
      const long first = count(one);
      // Saturates at the largest long: with first = max - 1 and other = 5, min(max - 1, max - 5) +
      // 5 is max, not an overflow.
      return std::min(first, std::numeric_limits<long>::max() - count(other)) + count(other);
    };
    // A repeated kind key in a hand-made file keeps the sums of whichever entry is read last.
    sums[entry.key()] = {sum("script_fired", "random_fired"), sum("script_refused", "random_refused")};
  }
  return sums;
}

// Entries that are not {"iteration": I >= 0, "sizes": [numbers]} are left out.
std::vector<RunManifestRecord::SizesAt> sizesAtOf(const Json& list) {
  std::vector<RunManifestRecord::SizesAt> points;
  if (!list.is_array()) return points;
  for (const Json& entry : list) {
    const std::optional<long> iteration = atLeast(member(entry, "iteration"), 0);
    const Json& sizes = member(entry, "sizes");
    if (!iteration || !sizes.is_array()) continue;
    RunManifestRecord::SizesAt point{*iteration, {}};
    for (const Json& size : sizes) {
      if (size.is_number()) point.sizes.push_back(size.get<double>());
    }
    // An entry with any size that is not a number is dropped whole, so the sizes of a kept entry
    // stay aligned with P1, P2, and so on.
    if (point.sizes.size() == sizes.size()) points.push_back(std::move(point));
  }
  return points;
}

}  // namespace

std::optional<RunManifestRecord> RunManifestRecord::read(const std::filesystem::path& folder) {
  std::ifstream in(folder / kFileName, std::ios::binary);
  if (!in) return std::nullopt;
  // Parsing without exceptions: malformed JSON gives a discarded value, which is not an object and
  // so gives no record.
  const Json manifest = Json::parse(in, nullptr, false);
  if (!manifest.is_object()) return std::nullopt;
  const Json& outcome = member(manifest, "outcome");
  const Json& recorded = member(manifest, "recorded");
  RunManifestRecord record;
  record.status = textOf(member(outcome, "status"));
  record.reason = textOf(member(outcome, "reason"));
  // Only an "ended" that is present and null sets this; a file without "ended" counts as having
  // ended.
  record.endTimeNull = manifest.contains("ended") && manifest["ended"].is_null();
  record.iterations = atLeast(member(manifest, "iterations"), 0);
  // The recording interval must be at least 1; 0 or a negative value leaves it absent.
  record.recordedEvery = atLeast(member(recorded, "every"), 1);
  record.recordedLast = atLeast(member(recorded, "last"), 0);
  record.warnings = atLeast(member(manifest, "warnings"), 0);
  record.firstWarning = textOf(member(manifest, "first_warning"));
  record.events = eventsOf(member(manifest, "events"));
  record.sizesAt = sizesAtOf(member(manifest, "sizes_at"));
  return record;
}

bool RunManifestRecord::ended() const {
  // Any status other than kNotRun's text counts, an empty one included, as long as the end time is
  // not null.
  return status != RunReport::statusText(RunReport::Outcome::kNotRun) && !endTimeNull;
}
