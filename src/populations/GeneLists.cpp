#include "populations/GeneLists.h"

#include <algorithm>
#include <cmath>
#include <sstream>

std::string geneMapText(const char* heading,
                        std::initializer_list<const std::vector<GeneticSpectrumVector>*> lists) {
  std::ostringstream text;
  text << heading;
  for (const std::vector<GeneticSpectrumVector>* genes : lists) {
    for (const GeneticSpectrumVector& gene : *genes) {
      text << "\t# " << gene.geneName;
      for (std::size_t a = 0; a < gene.alleleValues.size(); ++a) {
        text << "\t(" << static_cast<double>(gene.alleleValues[a]) << ", "
             << static_cast<double>(gene.alleleConcentrations.at(a)) << ")";
      }
    }
  }
  return text.str();
}

void mergeGenesByNumber(std::vector<GeneticSpectrumVector>& own,
                        const std::vector<GeneticSpectrumVector>& arriving, float weight) {
  // Nothing arriving (or too little to count beside what is here) shifts no share; an infinite
  // weight would turn every share into NaN.
  if (!std::isfinite(weight)) return;
  // Equal phage codes guarantee the same gene numbers, not the same order.
  for (GeneticSpectrumVector& gene : own) {
    auto partner = std::find_if(arriving.begin(), arriving.end(),
                                [&gene](const GeneticSpectrumVector& candidate) {
                                  return candidate.subNum == gene.subNum;
                                });
    if (partner != arriving.end()) gene.addSpectrum(*partner, weight, true);
  }
}
