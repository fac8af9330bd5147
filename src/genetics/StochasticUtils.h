#pragma once

#include <cstddef>
#include <vector>

#include "MicrocosmExport.h"
#include "genetics/RandomGenerator.h"

// Random draws for the stochastic parts of the model. Every draw of the library goes through
// draw(), which takes the generator of the run in progress (the numbers of glibc's rand on every
// platform), so a run is reproducible from its seed; seed() is the one place that seeds it.
// Plug-ins that call the C library's rand() do not shift these draws.
class MICROCOSM_EXPORT StochasticUtils {
 public:
  StochasticUtils() = delete;

  // Granularity of uniform draws: (draw() % NOMINATOR) / NOMINATOR takes NOMINATOR values in
  // [0, 1).
  static const int NOMINATOR;

  // The next raw draw, from 0 to RandomGenerator::kMax: the current generator's next number, or
  // the next scripted draw while a ScriptedDraws lives. Called on the thread that runs the script
  // only.
  static int draw();
  // A uniform number in [0, 1] in steps of 2^-31, from one draw. The draw kMax gives 0.
  static float fineUniformDraw();
  // Seeds the current generator.
  static void seed(unsigned int value);
  // The generator draw() takes from: the one a GeneratorInUse names, otherwise the library's
  // own (seeded with 1 until seed() is called).
  static RandomGenerator& generator();

  // While it lives, draws and seeding use `generator`; a run binds its own for its duration.
  // Not nestable.
  class MICROCOSM_EXPORT GeneratorInUse {
   public:
    explicit GeneratorInUse(RandomGenerator& generator);
    ~GeneratorInUse();
    GeneratorInUse(const GeneratorInUse&) = delete;
    GeneratorInUse& operator=(const GeneratorInUse&) = delete;
  };

  // While it lives, draw() returns `draws` in order instead of the generator's numbers, so that
  // a test chooses what the model draws; a draw beyond them throws std::logic_error. Not
  // nestable.
  class MICROCOSM_EXPORT ScriptedDraws {
   public:
    explicit ScriptedDraws(std::vector<int> draws);
    ~ScriptedDraws();
    ScriptedDraws(const ScriptedDraws&) = delete;
    ScriptedDraws& operator=(const ScriptedDraws&) = delete;
    // How many of the scripted draws have been taken.
    std::size_t taken() const { return next_; }

   private:
    friend class StochasticUtils;
    std::vector<int> draws_;
    std::size_t next_ = 0;
  };

  // A beta-distributed number on [min, max] with the given mean, whose variance on the unit
  // scale is dispersion * (mean - min) / (max - min), capped just below the largest variance a
  // beta law with that mean allows. Returns min when min == max and the mean when dispersion is
  // 0, without drawing. Parameters that give no proper beta law (a mean at or beyond an end of
  // the range, a negative dispersion) return the mean clamped to the range, without drawing.
  static float betaDistribution(float mean, float dispersion, float min, float max);
};
