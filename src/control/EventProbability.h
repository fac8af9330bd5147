#pragma once

// Whether an event of per-iteration probability p happens, decided from one draw of the run's
// generator: the draw must be divisible by the event's period, 1/p truncated (or rounded
// up, for transfers). A reciprocal within a relative 1e-6 of an integer counts as that integer
// (1/0.1f is 9.99999985, meant as 10). p <= 0 never fires and p >= 1 fires at every draw.
class EventProbability {
 public:
  static int period(float probability, bool roundUp);
  static bool fires(float probability, int draw, bool roundUp);
};
