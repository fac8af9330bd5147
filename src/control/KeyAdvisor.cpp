#include "control/KeyAdvisor.h"
#include "control/RunLog.h"


#include <algorithm>
#include <array>

namespace {

// A lower bound of the edit distance of a and b, in time proportional to their lengths: the
// characters one has more of than the other, counted on the side with more of them. An edit
// mends at most one such character on each side.
std::size_t characterDistance(const std::string& a, const std::string& b) {
  std::array<long, 256> surplus{};
  for (const char c : a) ++surplus[static_cast<unsigned char>(c)];
  for (const char c : b) --surplus[static_cast<unsigned char>(c)];
  std::size_t inA = 0;
  std::size_t inB = 0;
  for (const char c : a) {
    long& count = surplus[static_cast<unsigned char>(c)];
    if (count > 0) {
      inA += static_cast<std::size_t>(count);
      count = 0;
    }
  }
  for (const char c : b) {
    long& count = surplus[static_cast<unsigned char>(c)];
    if (count < 0) {
      inB += static_cast<std::size_t>(-count);
      count = 0;
    }
  }
  return std::max(inA, inB);
}

// The edit distance of a and b, or `limit` when it is `limit` or more. Only the cells less than
// `limit` off the diagonal are computed, capped at `limit`: the others hold `limit` or more. Once
// every entry of a row reaches the limit, the distance cannot fall below it. `row` is working
// space, kept by the caller across candidates.
std::size_t editDistance(const std::string& a, const std::string& b, std::size_t limit,
                         std::vector<std::size_t>& row) {
  // The distance is at least the difference in length: a long unreadable key costs nothing.
  const std::size_t lengthDifference =
      a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  if (lengthDifference >= limit || characterDistance(a, b) >= limit) return limit;
  row.resize(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = std::min(j, limit);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    const std::size_t low = i >= limit ? i - limit + 1 : 1;
    const std::size_t high = std::min(b.size(), i + limit - 1);
    std::size_t diagonal = row[low - 1];
    std::size_t left = low == 1 ? std::min(i, limit) : limit;
    if (low == 1) row[0] = left;
    std::size_t rowMinimum = left;
    for (std::size_t j = low; j <= high; ++j) {
      const std::size_t above = row[j];
      std::size_t cell = std::min(above, left) + 1;
      cell = std::min(cell, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1));
      cell = std::min(cell, limit);
      row[j] = cell;
      diagonal = above;
      left = cell;
      rowMinimum = std::min(rowMinimum, cell);
    }
    if (rowMinimum >= limit) return limit;
  }
  return row[b.size()];
}

}  // namespace

std::string KeyAdvisor::closest(const std::string& key, const std::vector<std::string>& known) {
  const std::size_t allowed = std::max<std::size_t>(1, key.size() / 3);
  std::string best;
  std::size_t bestDistance = allowed + 1;
  std::vector<std::size_t> row;
  for (const std::string& candidate : known) {
    const std::size_t distance = editDistance(key, candidate, bestDistance, row);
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
