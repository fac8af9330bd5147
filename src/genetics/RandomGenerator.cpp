/*
 * Seeding fills the 31-word table by a Lehmer recurrence and then discards a warm-up run of draws.
 * next adds the rear word into the front word and advances both cursors together, so they stay 3
 * apart modulo 31. restore checks that distance.
 */
#include "genetics/RandomGenerator.h"

void RandomGenerator::seed(unsigned int value) {
  if (value == 0) value = 1;
  // Lehmer's multiplier 16807 modulo 2^31 - 1 by Schrage's method, from the seed read as a
  // signed 32-bit word, exactly as glibc fills its table.
  std::int32_t word = static_cast<std::int32_t>(value);
  state_.words[0] = value;
  for (int i = 1; i < kDegree; ++i) {
    // Schrage's split: 127773 is kMax / 16807 and 2836 is kMax % 16807. This gives 16807 * word
    // mod kMax without 64-bit overflow of the product.
    const std::int64_t hi = word / 127773;
    const std::int64_t lo = word % 127773;
    std::int64_t next = 16807 * lo - 2836 * hi;
    if (next < 0) next += kMax;
    word = static_cast<std::int32_t>(next);
    state_.words[i] = static_cast<std::uint32_t>(word);
  }
  state_.front = 3;
  state_.rear = 0;
  for (int i = 0; i < 10 * kDegree; ++i) next();
}

std::int32_t RandomGenerator::next() {
  std::uint32_t& front = state_.words[state_.front];
  front += state_.words[state_.rear];
  // The unsigned addition wraps. Dropping the low bit leaves a value from 0 to kMax.
  const auto result = static_cast<std::int32_t>(front >> 1);
  state_.front = (state_.front + 1) % kDegree;
  state_.rear = (state_.rear + 1) % kDegree;
  return result;
}

bool RandomGenerator::restore(const State& state) {
  const auto inside = [](int position) { return position >= 0 && position < kDegree; };
  if (!inside(state.front) || !inside(state.rear)) return false;
  if ((state.front - state.rear + kDegree) % kDegree != 3) return false;
  state_ = state;
  return true;
}
