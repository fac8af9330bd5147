#pragma once

#include "MicrocosmExport.h"

// Semi-inhibitory trophic strategy: specific substrates numbered below numOfActivators
// activate growth, the others inhibit it.
class MICROCOSM_EXPORT SemiInhibitoryIncreaser {
 public:
  // Process-wide; written only while a script's declaration section is parsed.
  static int numOfActivators;
  // Stored for scripts that set it; the growth computation does not read it.
  static int numOfInhibitors;
};
