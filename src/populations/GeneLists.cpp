#include "populations/GeneLists.h"

#include <algorithm>
#include <cmath>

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
