#include "control/KeyAdvisor.h"
#include "control/RunLog.h"


#include <algorithm>

namespace {

// The edit distance of a and b, or `limit` when it is `limit` or more: once every entry of a
// row reaches the limit, the distance cannot fall below it.
std::size_t editDistance(const std::string& a, const std::string& b, std::size_t limit) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    std::size_t rowMinimum = row[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
      rowMinimum = std::min(rowMinimum, row[j]);
    }
    if (rowMinimum >= limit) return limit;
  }
  return std::min(row[b.size()], limit);
}

}  // namespace

std::string KeyAdvisor::closest(const std::string& key, const std::vector<std::string>& known) {
  const std::size_t allowed = std::max<std::size_t>(1, key.size() / 3);
  std::string best;
  std::size_t bestDistance = allowed + 1;
  for (const std::string& candidate : known) {
    // The distance is at least the difference in length: a long unreadable key costs nothing.
    const std::size_t lengthDifference = key.size() > candidate.size()
                                             ? key.size() - candidate.size()
                                             : candidate.size() - key.size();
    if (lengthDifference >= bestDistance) continue;
    const std::size_t distance = editDistance(key, candidate, bestDistance);
    if (distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  if (!best.empty()) return best;
  // A known key with something appended (FLOWRATE for FLOW); short keys such as P would match
  // too much.
  for (const std::string& candidate : known) {
    if (candidate.size() >= 4 && key.rfind(candidate, 0) == 0 && candidate.size() > best.size()) {
      best = candidate;
    }
  }
  return best;
}

void KeyAdvisor::warnUnknown(unsigned int index, const std::string& key, const char* kind,
                             const std::vector<std::string>& known) {
  if (!reported_.insert(key).second) return;
  const std::string hint = closest(key, known);
  RunLog::warn("Warning! Script line ", index, ": unknown ", kind, " ", key,
               hint.empty() ? "" : " (did you mean " + hint + "?)", " (line ignored)");
}
