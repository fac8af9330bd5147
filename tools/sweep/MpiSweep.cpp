/*
 * Spreads a sweep's runs over MPI ranks. Rank 0 answers requests from other ranks through a
 * Dispatcher, between its own runs and then in a polling loop. Each other rank asks for one run
 * index at a time as a slot frees up and reports ENDED or STOPPED for each run. Once it is handed
 * kNoRun it asks for no more runs, and when its pool has finished it sends LEAVING. The collective
 * helpers must be called by every rank in the same order.
 */
#include "sweep/MpiSweep.h"

#include <mpi.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "sweep/Interruption.h"
#include "sweep/RunPool.h"

namespace {

// Messages to rank 0: {kind, run}. A run the rank stopped because of an interruption is
// STOPPED: it did not end.
enum Kind : long { REQUEST, ENDED, LEAVING, STOPPED };
// Separate tags keep replies to workers apart from the reports and requests that rank 0 probes
// for.
constexpr int kToCoordinator = 1;
constexpr int kToWorker = 2;
constexpr long kNoRun = -1;
constexpr std::chrono::milliseconds kPoll(20);

void tell(Kind kind, long run) {
  // Every report has the same two-long layout; the run field is kNoRun for REQUEST and LEAVING.
  long message[2] = {kind, run};
  MPI_Send(message, 2, MPI_LONG, 0, kToCoordinator, MPI_COMM_WORLD);
}

}  // namespace

bool MpiSweep::launchedByMpirun() {
  // These variables are set by the Open MPI, PMIx and PMI launchers respectively.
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

std::vector<std::string> MpiSweep::hosts() const {
  char name[MPI_MAX_PROCESSOR_NAME] = {};
  int length = 0;
  MPI_Get_processor_name(name, &length);
  // Each name occupies a fixed slot of MPI_MAX_PROCESSOR_NAME bytes, and the zero-initialised
  // buffer ends the string inside its slot.
  std::vector<char> all(static_cast<std::size_t>(size_) * MPI_MAX_PROCESSOR_NAME);
  MPI_Allgather(name, MPI_MAX_PROCESSOR_NAME, MPI_CHAR, all.data(), MPI_MAX_PROCESSOR_NAME,
                MPI_CHAR, MPI_COMM_WORLD);
  std::vector<std::string> hosts;
  for (int rank = 0; rank < size_; ++rank) hosts.emplace_back(&all[rank * MPI_MAX_PROCESSOR_NAME]);
  return hosts;
}

namespace {

// Rank 0's side of the exchange: hands out runs to the ranks that ask and counts their ends.
struct Dispatcher {
  // Held by reference: pending and ended must outlive the dispatcher, which lives only inside
  // coordinate.
  const std::vector<std::size_t>& pending;
  const std::function<void(std::size_t)>& ended;
  std::size_t next = 0;
  std::size_t out = 0;  // handed to other ranks and not yet ended
  // The number of other ranks that have not yet sent LEAVING.
  int present;

  std::optional<std::size_t> take() {
    // After an interruption, no rank, including rank 0, is given any further runs.
    if (next == pending.size() || Interruption::requested()) return std::nullopt;
    return pending[next++];
  }

  // Answers every message that has arrived.
  void serve() {
    while (true) {
      int arrived = 0;
      MPI_Status status;
      MPI_Iprobe(MPI_ANY_SOURCE, kToCoordinator, MPI_COMM_WORLD, &arrived, &status);
      if (!arrived) return;
      long message[2];
      MPI_Recv(message, 2, MPI_LONG, status.MPI_SOURCE, kToCoordinator, MPI_COMM_WORLD,
               MPI_STATUS_IGNORE);
      if (message[0] == REQUEST) {
        const std::optional<std::size_t> run = take();
        // kNoRun tells the worker that nothing is left, after which it sends no further requests.
        long handed = run ? static_cast<long>(*run) : kNoRun;
        out += run ? 1 : 0;
        MPI_Send(&handed, 1, MPI_LONG, status.MPI_SOURCE, kToWorker, MPI_COMM_WORLD);
      } else if (message[0] == ENDED) {
        --out;
        // Runs started by other ranks reach the caller's ended callback only through this message.
        ended(static_cast<std::size_t>(message[1]));
      } else if (message[0] == STOPPED) {
        --out;
      } else {
        --present;
      }
    }
  }
};

}  // namespace

void MpiSweep::coordinate(const Sweep& sweep, const std::vector<std::size_t>& pending,
                          unsigned slots, const std::function<void(std::size_t)>& ended,
                          const std::function<void(std::size_t)>& tick) const {
  Dispatcher dispatcher{pending, ended, 0, 0, size_ - 1};
  RunPool(slots).run(
      [&dispatcher]() {
        dispatcher.serve();
        return dispatcher.take();
      },
      [&](std::size_t run) {
        const pid_t pid = sweep.start(run);
        if (pid < 0) ended(run);  // recorded as failed
        return pid;
      },
      [&](std::size_t run, int waitStatus, double seconds, bool stopped) {
        sweep.finish(run, waitStatus, seconds, stopped);
        if (!stopped) ended(run);
      },
      [&](std::size_t running) {
        // The reported count covers runs out on other ranks plus the running ones rank 0 holds
        // itself.
        dispatcher.serve();
        tick(dispatcher.out + running);
      });
  // Once rank 0's own runs are done, it keeps answering until every rank has left. Late requests
  // get kNoRun, and the reports of runs still under way are still counted.
  while (dispatcher.present > 0) {
    dispatcher.serve();
    // Polling with a pause leaves the core to the runs; a blocking receive would spin.
    tick(dispatcher.out);
    std::this_thread::sleep_for(kPoll);
  }
}

void MpiSweep::work(const Sweep& sweep, unsigned slots) const {
  bool handedAll = false;
  const RunPool::Next next = [&handedAll]() -> std::optional<std::size_t> {
    if (handedAll) return std::nullopt;
    tell(REQUEST, kNoRun);
    long run = kNoRun;
    // Blocks until rank 0 answers. That answer may wait for rank 0's next serve, which comes
    // between its own runs or in its polling loop.
    MPI_Recv(&run, 1, MPI_LONG, 0, kToWorker, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    handedAll = run == kNoRun;
    if (handedAll) return std::nullopt;
    return static_cast<std::size_t>(run);
  };
  const RunPool::Finished finished = [&sweep](std::size_t run, int waitStatus, double seconds,
                                              bool stopped) {
    sweep.finish(run, waitStatus, seconds, stopped);
    tell(stopped ? STOPPED : ENDED, static_cast<long>(run));
  };
  const RunPool::Start start = [&sweep](std::size_t run) {
    const pid_t pid = sweep.start(run);
    if (pid < 0) tell(ENDED, static_cast<long>(run));  // recorded as failed
    return pid;
  };
  RunPool(slots).run(next, start, finished, [](std::size_t) {});
  // MPI does not let messages from one sender with the same tag overtake each other, so rank 0
  // receives this rank's ENDED and STOPPED reports before its LEAVING.
  tell(LEAVING, kNoRun);
}
