#include "populations/GeneMapCache.h"

#include <cstring>

#include "populations/GeneLists.h"

const std::string& GeneMapCache::text(
    const char* heading, std::initializer_list<const std::vector<GeneticSpectrumVector>*> lists) {
  std::string shownNames = heading;
  shownNames.reserve(names.size());
  std::vector<float> shownNumbers;
  shownNumbers.reserve(numbers.size());
  for (const std::vector<GeneticSpectrumVector>* genes : lists) {
    for (const GeneticSpectrumVector& gene : *genes) {
      shownNames += '\t';
      shownNames += gene.geneName;
      shownNames += '\t';
      shownNames += std::to_string(gene.alleleValues.size());
      for (std::size_t a = 0; a < gene.alleleValues.size(); ++a) {
        shownNumbers.push_back(gene.alleleValues[a]);
        shownNumbers.push_back(gene.alleleConcentrations.at(a));
      }
    }
  }
  // Compared bit for bit: a NaN share shows as before, and -0 does not pass for 0.
  const bool same = shownNames == names && shownNumbers.size() == numbers.size() &&
                    std::memcmp(shownNumbers.data(), numbers.data(),
                                numbers.size() * sizeof(float)) == 0;
  if (!same) {
    line = geneMapText(heading, lists);
    names = std::move(shownNames);
    numbers = std::move(shownNumbers);
  }
  return line;
}
