#include "control/KeyAdvisor.h"

#include <algorithm>
#include <array>

#include "control/RunLog.h"
#include "control/StateArchive.h"

namespace {

// Working space of the distances to one key, kept across candidates: a row of the edit distance
// table, the key's count of each character and the counts matched by a candidate (all zero
// between candidates).
struct Workspace {
  explicit Workspace(const std::string& key) {
    for (const char c : key) ++keyCounts[static_cast<unsigned char>(c)];
  }
  std::vector<std::size_t> row;
  std::array<std::size_t, 256> keyCounts{};
  std::array<std::size_t, 256> matched{};
};

// A lower bound of the edit distance of a, the key `space` counts, and b, in time proportional to
// the length of b: the characters one has more of than the other, counted on the side with more
// of them. An edit mends at most one such character on each side.
std::size_t characterDistance(const std::string& a, const std::string& b, Workspace& space) {
  std::size_t inB = 0;
  for (const char c : b) {
    const unsigned char k = static_cast<unsigned char>(c);
    if (space.matched[k] < space.keyCounts[k]) {
      ++space.matched[k];
    } else {
      ++inB;
    }
  }
  for (const char c : b) space.matched[static_cast<unsigned char>(c)] = 0;
  const std::size_t inA = a.size() - (b.size() - inB);
  return std::max(inA, inB);
}

// The edit distance of a and b, or `limit` when it is `limit` or more. Only the cells less than
// `limit` off the diagonal are computed, capped at `limit`: the others hold `limit` or more. Once
// every entry of a row reaches the limit, the distance cannot fall below it. `space` counts a.
std::size_t editDistance(const std::string& a, const std::string& b, std::size_t limit,
                         Workspace& space) {
  // The distance is at least the difference in length: a long unreadable key costs nothing.
  const std::size_t lengthDifference =
      a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  if (lengthDifference >= limit || characterDistance(a, b, space) >= limit) return limit;
  std::vector<std::size_t>& row = space.row;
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

// Whether `text` starts with `prefix`; the first characters are compared before the rest, as
// most keys differ there.
bool startsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text[0] == prefix[0] &&
         text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string KeyAdvisor::closest(const std::string& key, const std::vector<std::string>& known) {
  const std::size_t allowed = std::max<std::size_t>(1, key.size() / 3);
  std::string best;
  std::size_t bestDistance = allowed + 1;
  Workspace space(key);
  for (const std::string& candidate : known) {
    const std::size_t distance = editDistance(key, candidate, bestDistance, space);
    if (distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  if (!best.empty()) return best;
  // A known key with something appended (FLOWRATE for FLOW); short keys such as P would match
  // too much.
  for (const std::string& candidate : known) {
    if (candidate.size() >= 4 && candidate.size() > best.size() && startsWith(key, candidate)) {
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

void KeyAdvisor::carry(StateArchive& archive) {
  std::vector<std::string> keys(reported_.begin(), reported_.end());
  archive.texts(keys);
  if (archive.restoring()) reported_ = std::set<std::string>(keys.begin(), keys.end());
}
