#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "genetics/GeneticSpectrumVector.h"

// Merge operations on gene lists that the population classes share.

// Merges every gene of `own` with the arriving gene of the same number; `weight` is the size of
// the group `own` stands for divided by the size of the arriving group. A gene without a partner
// keeps its spectrum, and so does every gene when the weight is not finite.
void mergeGenesByNumber(std::vector<GeneticSpectrumVector>& own,
                        const std::vector<GeneticSpectrumVector>& arriving, float weight);
