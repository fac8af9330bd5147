#pragma once

#include "MicrocosmExport.h"
#include "strategies/synthesis/SynthesisStrategy.h"

// The production genes form a ring in which each gene's product is repressed by the product of
// the next gene (Hill exponent 3). Starting from the captured specific substrates, the network
// is integrated for kSteps Euler steps of kStepSize. Traces each call on the error stream.
class MICROCOSM_EXPORT SynthesisStrategyGN1 : public SynthesisStrategy {
 public:
  static constexpr int kSteps = 1000;
  static constexpr double kStepSize = 0.01;

  void synthesize(_PolymorphPopulation* population) override;
};
