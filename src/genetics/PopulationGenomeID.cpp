/*
 * Implements equality, ordering and the two printed forms of the identity code. operator< turns
 * each field into a three-way comparison in a fixed priority order, and the first nonzero one
 * decides. The label takes part in none of these, so codes that differ only in label are
 * equivalent and equal. binaryCode prints the n and d masks bit by bit, while c, which holds gene
 * numbers rather than bits, is printed by searching it.
 */
#include "genetics/PopulationGenomeID.h"

#include <algorithm>
#include <sstream>

namespace {

// -1, 0 or 1 as a is smaller, equal or greater; lists are compared from their last elements and
// a shorter list with an equal tail is smaller.
int compareFromTheEnd(const std::vector<int>& a, const std::vector<int>& b) {
  // Walks both lists from their last elements. For c {1,3} against {2,3}, the tails 3 match, then
  // 1 < 2 gives -1.
  auto pair = std::mismatch(a.rbegin(), a.rend(), b.rbegin(), b.rend());
  if (pair.first != a.rend() && pair.second != b.rend()) return *pair.first < *pair.second ? -1 : 1;
  // One list ran out with the tail equal, so length decides: {3} is smaller than {1,3}.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int compare(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Positions 31 and above always print '0', which keeps the shift below the width of int.
char bit(int mask, std::size_t k) { return k < 31 && ((mask >> k) & 1) ? '1' : '0'; }

}  // namespace

bool PopulationGenomeID::operator==(const PopulationGenomeID& other) const {
  return ts == other.ts && ss == other.ss && n == other.n && c == other.c && d == other.d &&
         i == other.i && v == other.v;
}

bool PopulationGenomeID::operator<(const PopulationGenomeID& other) const {
  // All seven comparisons are computed before the loop. Their order in the array is the priority
  // order.
  const int decisions[] = {compare(ts, other.ts), compare(ss, other.ss),
                           compare(n, other.n),   compareFromTheEnd(c, other.c),
                           compare(d, other.d),   compare(i, other.i),
                           compare(v, other.v)};
  for (int decision : decisions) {
    if (decision != 0) return decision < 0;
  }
  return false;
}

std::string PopulationGenomeID::binaryCode(std::size_t nsSubstrates,
                                           std::size_t ssSubstrates) const {
  std::ostringstream row;
  row << "| ";
  for (std::size_t k = 0; k < nsSubstrates; ++k) row << bit(n, k) << ' ';
  row << "| ";
  for (std::size_t k = 0; k < ssSubstrates; ++k) {
    // For c {1,3} and four specific substrates, this group prints "0 1 0 1 ".
    bool present = std::find(c.begin(), c.end(), static_cast<int>(k)) != c.end();
    row << (present ? '1' : '0') << ' ';
  }
  row << "| ";
  for (std::size_t k = 0; k < ssSubstrates; ++k) row << bit(d, k) << ' ';
  row << "| immune: " << i << " | phages: " << v << " |";
  return row.str();
}

std::ostream& operator<<(std::ostream& out, const PopulationGenomeID& code) {
  out << "[ts " << code.ts << "]\t[ss " << code.ss << "]\t[n " << code.n << "]\t[c ";
  for (std::size_t k = 0; k < code.c.size(); ++k) out << (k == 0 ? "" : ",") << code.c[k];
  return out << "]\t[d " << code.d << "]\t[i " << code.i << "]\t[v " << code.v << "]";
}
