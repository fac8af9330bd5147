#include "genetics/StochasticUtils.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

const int StochasticUtils::NOMINATOR = 10000;

namespace {

StochasticUtils::ScriptedDraws* scripted = nullptr;
RandomGenerator* inUse = nullptr;

// Over 2^31 draws the bias of draw % NOMINATOR towards small values is below 1e-5.
float uniformDraw() {
  return static_cast<float>(StochasticUtils::draw() % StochasticUtils::NOMINATOR) /
         StochasticUtils::NOMINATOR;
}

float clampToRange(float value, float min, float max) {
  return std::clamp(value, std::min(min, max), std::max(min, max));
}

// Joehnk's method needs positive finite shapes, and at least one draw whose X + Y is not 0:
// if even the largest uniform value underflows both powers, every draw would be rejected.
bool canDraw(float alpha, float beta) {
  if (!(alpha > 0 && beta > 0 && std::isfinite(alpha) && std::isfinite(beta))) return false;
  const int nominator = StochasticUtils::NOMINATOR;
  const float largest = static_cast<float>(nominator - 1) / nominator;
  return std::pow(largest, 1 / alpha) + std::pow(largest, 1 / beta) > 0;
}

}  // namespace

float StochasticUtils::betaDistribution(float mean, float dispersion, float min, float max) {
  if (min == max) return min;
  if (dispersion == 0) return mean;
  const float range = max - min;
  const double m = (static_cast<double>(mean) - min) / range;
  const double v = m * (1 - m);
  double s2 = dispersion * m;
  if (s2 >= v) s2 = 0.9 * v;
  const double t = v / s2 - 1;
  const float alpha = static_cast<float>(m * t);
  const float beta = static_cast<float>(t - m * t);
  if (!canDraw(alpha, beta)) return clampToRange(mean, min, max);
  while (true) {
    // u1 is drawn before u2: runs are replayed from their seed.
    const float u1 = uniformDraw();
    const float u2 = uniformDraw();
    const float x = std::pow(u1, 1 / alpha);
    const float y = std::pow(u2, 1 / beta);
    const float sum = x + y;
    if (sum > 1 || sum == 0) continue;
    return static_cast<float>(min + static_cast<double>(range) * x / sum);
  }
}

RandomGenerator& StochasticUtils::generator() {
  static RandomGenerator library;
  return inUse != nullptr ? *inUse : library;
}

int StochasticUtils::draw() {
  if (scripted == nullptr) return generator().next();
  if (scripted->next_ == scripted->draws_.size()) {
    throw std::logic_error("more random draws than scripted");
  }
  return scripted->draws_[scripted->next_++];
}

float StochasticUtils::fineUniformDraw() {
  static const float step = static_cast<float>(1.0 / (RandomGenerator::kMax + 1.0));
  return static_cast<float>(draw() % RandomGenerator::kMax) * step;
}

void StochasticUtils::seed(unsigned int value) { generator().seed(value); }

StochasticUtils::GeneratorInUse::GeneratorInUse(RandomGenerator& generator) {
  inUse = &generator;
}

StochasticUtils::GeneratorInUse::~GeneratorInUse() { inUse = nullptr; }

StochasticUtils::ScriptedDraws::ScriptedDraws(std::vector<int> draws) : draws_(std::move(draws)) {
  scripted = this;
}

StochasticUtils::ScriptedDraws::~ScriptedDraws() { scripted = nullptr; }
