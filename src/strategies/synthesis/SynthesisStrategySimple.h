#pragma once

#include "MicrocosmExport.h"
#include "strategies/synthesis/SynthesisStrategy.h"

// Each production gene makes its substrate in proportion to its mean allele value, the number of
// cells and the productivity of a cell. A later gene for the same substrate replaces the amount.
class MICROCOSM_EXPORT SynthesisStrategySimple : public SynthesisStrategy {
 public:
  void synthesize(_PolymorphPopulation* population) override;
};
