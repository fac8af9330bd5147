#pragma once

#include "MicrocosmExport.h"

// Random draws for the stochastic parts of the model. Every draw comes from the C library
// generator (rand), so a run is reproducible from its srand seed; nothing here seeds it.
class MICROCOSM_EXPORT StochasticUtils {
 public:
  StochasticUtils() = delete;

  // Granularity of uniform draws: (rand() % NOMINATOR) / NOMINATOR takes NOMINATOR values in
  // [0, 1).
  static const int NOMINATOR;

  // A beta-distributed number on [min, max] with the given mean, whose variance on the unit
  // scale is dispersion * (mean - min) / (max - min), capped just below the largest variance a
  // beta law with that mean allows. Returns min when min == max and the mean when dispersion is
  // 0, without drawing. Parameters that give no proper beta law (a mean at or beyond an end of
  // the range, a negative dispersion) return the mean clamped to the range, without drawing.
  static float betaDistribution(float mean, float dispersion, float min, float max);
};
