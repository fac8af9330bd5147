#pragma once

// Ctrl-C (SIGINT) and SIGTERM ask the sweep to stop: it ends its running children and writes
// the summary of what completed. The handlers interrupt blocking calls (no SA_RESTART).
class Interruption {
 public:
  static void install();
  static bool requested();
  // The signal that asked to stop, 0 when none did.
  static int signal();
};
