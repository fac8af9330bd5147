#include "populations/GeneMapCache.h"

#include <cstring>

#include "populations/GeneLists.h"

namespace {

// Compared bit for bit: a NaN share shows as before, and -0 does not pass for 0.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

const std::string& GeneMapCache::text(const char* heading, Lists lists) {
  if (!filled || !shows(heading, lists)) {
    line = geneMapText(heading, lists);
    remember(heading, lists);
  }
  return line;
}

bool GeneMapCache::shows(const char* heading, Lists lists) const {
  if (shownHeading != heading) return false;
  std::size_t gene = 0;
  std::size_t number = 0;
  for (const std::vector<GeneticSpectrumVector>* genes : lists) {
    for (const GeneticSpectrumVector& shown : *genes) {
      const std::size_t count = shown.alleleValues.size();
      if (gene == geneNames.size() || geneNames[gene] != shown.geneName ||
          alleleCounts[gene] != count || numbers.size() - number < 2 * count) {
        return false;
      }
      for (std::size_t a = 0; a < count; ++a) {
        if (!sameBits(numbers[number++], shown.alleleValues[a]) ||
            !sameBits(numbers[number++], shown.alleleConcentrations.at(a))) {
          return false;
        }
      }
      ++gene;
    }
  }
  return gene == geneNames.size() && number == numbers.size();
}

void GeneMapCache::remember(const char* heading, Lists lists) {
  shownHeading = heading;
  geneNames.clear();
  alleleCounts.clear();
  numbers.clear();
  for (const std::vector<GeneticSpectrumVector>* genes : lists) {
    for (const GeneticSpectrumVector& shown : *genes) {
      geneNames.push_back(shown.geneName);
      alleleCounts.push_back(shown.alleleValues.size());
      for (std::size_t a = 0; a < shown.alleleValues.size(); ++a) {
        numbers.push_back(shown.alleleValues[a]);
        numbers.push_back(shown.alleleConcentrations.at(a));
      }
    }
  }
  filled = true;
}
