#pragma once

#include "MicrocosmExport.h"

class _PolymorphPopulation;

// How a population turns what it captured into specific substrates, once per iteration.
// Exactly one virtual slot and no virtual destructor: plug-in libraries depend on this layout.
// Instances come from a factory with new and are deleted through SynthesisStrategy* by the
// population that owns them, so implementations keep no data members.
class MICROCOSM_EXPORT SynthesisStrategy {
 public:
  virtual void synthesize(_PolymorphPopulation* population) = 0;
};
