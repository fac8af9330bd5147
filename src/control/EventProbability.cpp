/*
 * Turns a per-iteration probability into a whole-number period and tests one generator draw
 * against it.
 */
#include "control/EventProbability.h"

#include <algorithm>
#include <cmath>

#include "genetics/RandomGenerator.h"

// At most the largest draw, which keeps the period an int.
int EventProbability::period(float probability, bool roundUp) {
  const double reciprocal = 1.0 / probability;
  const double nearest = std::round(reciprocal);
  double period = roundUp ? std::ceil(reciprocal) : std::trunc(reciprocal);
  // For p = 0.3 the reciprocal 3.33 lies 0.33 from 3, far beyond the tolerance, so the period
  // stays 3, or 4 rounded up.
  if (std::fabs(reciprocal - nearest) <= 1e-6 * reciprocal) period = nearest;
  return static_cast<int>(std::min<double>(period, RandomGenerator::kMax));
}

bool EventProbability::fires(float probability, int draw, bool roundUp) {
  if (!(probability > 0)) return false;
  if (probability >= 1) return true;
  // Here p is below 1, so the reciprocal is above 1 and the period is at least 1.
  return draw % period(probability, roundUp) == 0;
}
