

/*
 * Holds one process-wide stream pointer that each Binding sets and restores, with std::cerr as the
 * fallback.
 */
#include "control/RunMessages.h"
#include <iostream>

std::ostream*& RunMessages::bound() {
  static std::ostream* stream = nullptr;
  return stream;
}

std::ostream& RunMessages::out() { return bound() != nullptr ? *bound() : std::cerr; }

RunMessages::Binding::Binding(std::ostream& stream) : previous_(bound()) { bound() = &stream; }

RunMessages::Binding::~Binding() {
  bound()->flush();
  bound() = previous_;
}
