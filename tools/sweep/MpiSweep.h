#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "sweep/Sweep.h"

// A sweep spread over the ranks of an MPI job: rank 0 hands out the runs one at a time as
// ranks become free and collects their ends, and runs its share itself between two looks at its
// messages; every other rank runs what it is handed. All runs are child processes in the
// sweep's folder, which all ranks must reach.
class MpiSweep {
 public:
  // Whether an MPI launcher (mpirun) started this process. Without one MPI is never initialised,
  // so the program runs as the plain build does.
  static bool launchedByMpirun();

  MpiSweep(int& argc, char**& argv);
  ~MpiSweep();
  MpiSweep(const MpiSweep&) = delete;
  MpiSweep& operator=(const MpiSweep&) = delete;

  int rank() const { return rank_; }
  int size() const { return size_; }

  // Whether `ok` holds on every rank; every rank must call it, so that a fault found by some
  // ranks alone ends all of them.
  bool everyRank(bool ok) const;
  // Rank 0's `ok`, on every rank.
  bool rootSays(bool ok) const;
  // The host of every rank, in rank order; every rank must call it.
  std::vector<std::string> hosts() const;
  // Rank 0: runs and hands out `pending` and returns when its own runs have ended and every
  // other rank has left. `ended` is called with each run that ended on any rank (not those
  // stopped by an interruption); `tick` about every poll with the number of runs under way.
  void coordinate(const Sweep& sweep, const std::vector<std::size_t>& pending, unsigned slots,
                  const std::function<void(std::size_t)>& ended,
                  const std::function<void(std::size_t)>& tick) const;
  // Other ranks: run what rank 0 hands out, `slots` at a time, then leave.
  void work(const Sweep& sweep, unsigned slots) const;

 private:
  int rank_ = 0;
  int size_ = 1;
};
