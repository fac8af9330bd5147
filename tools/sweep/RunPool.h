#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>

// Runs child processes, at most `slots` at a time, until the source has no more runs or an
// interruption is requested; then it ends the running children (SIGTERM to their process
// groups, SIGKILL after a grace period) and waits for them.
class RunPool {
 public:
  // The next run to start, none when all are handed out.
  using Next = std::function<std::optional<std::size_t>()>;
  // Starts the run's child; a run that cannot start is recorded by the callee, which returns -1.
  using Start = std::function<pid_t(std::size_t)>;
  // A child ended; `stopped` when the pool ended it because of an interruption.
  using Finished =
      std::function<void(std::size_t run, int waitStatus, double seconds, bool stopped)>;
  // Called about every poll with the number of running children (progress displays).
  using Tick = std::function<void(std::size_t running)>;

  // The wait status handed on for a child whose status could not be collected.
  static constexpr int kLostStatus = -1;

  explicit RunPool(unsigned slots) : slots_(slots == 0 ? 1 : slots) {}

  void run(const Next& next, const Start& start, const Finished& finished, const Tick& tick);

 private:
  unsigned slots_;
};
