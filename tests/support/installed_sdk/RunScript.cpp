// Runs the script named on the command line in the working directory; exit status 0 when the run
// completed.
#include "control/MiraProcessorTextOut.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  MiraProcessorTextOut processor(nullptr, nullptr, nullptr);
  processor.processFileScript(argv[1]);
  return processor.getReport().outcome == RunReport::Outcome::kCompleted ? 0 : 1;
}
