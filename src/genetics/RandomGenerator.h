#pragma once

#include <array>
#include <cstdint>

#include "MicrocosmExport.h"

// The additive feedback generator of glibc's srand/rand (its default TYPE_3: 31 words of state,
// taps 31 and 3, 310 numbers discarded after seeding), so a seed gives the same numbers on every
// platform as glibc's rand() gives on Linux. Each run owns one; nothing is process-wide.
class MICROCOSM_EXPORT RandomGenerator {
 public:
  static constexpr std::int32_t kMax = 2147483647;  // 2^31 - 1, glibc's RAND_MAX
  static constexpr int kDegree = 31;

  // The whole state: the 31 words and the positions of the two taps, as plain numbers so that a
  // checkpoint can store and restore them.
  struct State {
    std::array<std::uint32_t, kDegree> words{};
    int front = 3;
    int rear = 0;
    bool operator==(const State& other) const {
      return words == other.words && front == other.front && rear == other.rear;
    }
  };

  // Seeded with 1, as glibc's generator is before any srand.
  RandomGenerator() { seed(1); }
  // srand(value): 0 seeds as 1.
  void seed(unsigned int value);
  // rand(): the next number, from 0 to kMax.
  std::int32_t next();

  const State& state() const { return state_; }
  // False, with the generator unchanged, when the tap positions are not 3 apart inside the state.
  bool restore(const State& state);

 private:
  State state_;
};
