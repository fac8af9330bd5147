#include "sweep/MpiSweep.h"

#include <mpi.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "sweep/Interruption.h"
#include "sweep/RunPool.h"

namespace {

// Messages to rank 0: {kind, run}.
enum Kind : long { REQUEST, ENDED, LEAVING };
constexpr int kToCoordinator = 1;
constexpr int kToWorker = 2;
constexpr long kNoRun = -1;
constexpr std::chrono::milliseconds kPoll(20);

void tell(Kind kind, long run) {
  long message[2] = {kind, run};
  MPI_Send(message, 2, MPI_LONG, 0, kToCoordinator, MPI_COMM_WORLD);
}

}  // namespace

bool MpiSweep::launchedByMpirun() {
  for (const char* variable : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"}) {
    if (std::getenv(variable) != nullptr) return true;
  }
  return false;
}

MpiSweep::MpiSweep(int& argc, char**& argv) {
  MPI_Init(&argc, &argv);
  MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
  MPI_Comm_size(MPI_COMM_WORLD, &size_);
}

MpiSweep::~MpiSweep() { MPI_Finalize(); }

bool MpiSweep::everyRank(bool ok) const {
  int mine = ok ? 1 : 0;
  int all = 0;
  MPI_Allreduce(&mine, &all, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD);
  return all != 0;
}

bool MpiSweep::rootSays(bool ok) const {
  int value = ok ? 1 : 0;
  MPI_Bcast(&value, 1, MPI_INT, 0, MPI_COMM_WORLD);
  return value != 0;
}

void MpiSweep::coordinate(const std::vector<std::size_t>& pending,
                          const std::function<void(std::size_t)>& ended,
                          const std::function<void(std::size_t)>& tick) const {
  std::size_t next = 0;
  std::size_t out = 0;
  int present = size_ - 1;
  while (present > 0) {
    int arrived = 0;
    MPI_Status status;
    MPI_Iprobe(MPI_ANY_SOURCE, kToCoordinator, MPI_COMM_WORLD, &arrived, &status);
    if (!arrived) {
      // Polling with a pause leaves the core to the runs; a blocking receive would spin.
      tick(out);
      std::this_thread::sleep_for(kPoll);
      continue;
    }
    long message[2];
    MPI_Recv(message, 2, MPI_LONG, status.MPI_SOURCE, kToCoordinator, MPI_COMM_WORLD,
             MPI_STATUS_IGNORE);
    if (message[0] == REQUEST) {
      const bool more = next < pending.size() && !Interruption::requested();
      long run = more ? static_cast<long>(pending[next++]) : kNoRun;
      out += more ? 1 : 0;
      MPI_Send(&run, 1, MPI_LONG, status.MPI_SOURCE, kToWorker, MPI_COMM_WORLD);
    } else if (message[0] == ENDED) {
      --out;
      ended(static_cast<std::size_t>(message[1]));
    } else {
      --present;
    }
  }
}

void MpiSweep::work(const Sweep& sweep, unsigned slots) const {
  bool handedAll = false;
  const RunPool::Next next = [&handedAll]() -> std::optional<std::size_t> {
    if (handedAll) return std::nullopt;
    tell(REQUEST, kNoRun);
    long run = kNoRun;
    MPI_Recv(&run, 1, MPI_LONG, 0, kToWorker, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    handedAll = run == kNoRun;
    if (handedAll) return std::nullopt;
    return static_cast<std::size_t>(run);
  };
  const RunPool::Finished finished = [&sweep](std::size_t run, int waitStatus, double seconds,
                                              bool stopped) {
    sweep.finish(run, waitStatus, seconds, stopped);
    tell(ENDED, static_cast<long>(run));
  };
  const RunPool::Start start = [&sweep](std::size_t run) {
    const pid_t pid = sweep.start(run);
    if (pid < 0) tell(ENDED, static_cast<long>(run));  // recorded as failed
    return pid;
  };
  RunPool(slots).run(next, start, finished, [](std::size_t) {});
  tell(LEAVING, kNoRun);
}
