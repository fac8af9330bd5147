#include "sweep/RunPool.h"

#include <poll.h>
#include <sys/wait.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <map>

#include "sweep/Interruption.h"

namespace {

using Clock = std::chrono::steady_clock;

// The longest wait between two looks at the children: an ending child or a signal cuts it short.
constexpr long kPollNanoseconds = 100'000'000;
// How long stopped children may take to end before they are killed.
constexpr std::chrono::seconds kGrace(10);

struct Child {
  std::size_t run;
  Clock::time_point started;
};

void signalAll(const std::map<pid_t, Child>& running, int signal) {
  for (const auto& entry : running) kill(-entry.first, signal);
}

// Someone else collected the children: their exit statuses are lost.
void lose(std::map<pid_t, Child>& running, const RunPool::Finished& finished) {
  for (const auto& [pid, child] : running) {
    const std::chrono::duration<double> seconds = Clock::now() - child.started;
    finished(child.run, RunPool::kLostStatus, seconds.count(), false);
  }
  running.clear();
}

void onChildEnd(int) {}

// A child's end interrupts the pause between two looks, so the next run starts at once. The
// signal stays blocked outside the pause, so an end that comes just before it is not missed.
void wakeOnChildEnd() {
  struct sigaction action {};
  action.sa_handler = onChildEnd;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_NOCLDSTOP;
  sigaction(SIGCHLD, &action, nullptr);
  sigset_t childEnd;
  sigemptyset(&childEnd);
  sigaddset(&childEnd, SIGCHLD);
  sigprocmask(SIG_BLOCK, &childEnd, nullptr);
}

void waitForChildOrSignal() {
  sigset_t during;
  sigprocmask(SIG_SETMASK, nullptr, &during);
  sigdelset(&during, SIGCHLD);
  const timespec interval{0, kPollNanoseconds};
  ppoll(nullptr, 0, &interval, &during);
}

// A runner stopped by a signal ends with 128 + the signal once it has completed its files.
bool endedByStop(int status) {
  if (WIFSIGNALED(status)) return true;
  return WIFEXITED(status) &&
         (WEXITSTATUS(status) == 128 + SIGTERM || WEXITSTATUS(status) == 128 + SIGINT);
}

}  // namespace

void RunPool::run(const Next& next, const Start& start, const Finished& finished,
                  const Tick& tick) {
  wakeOnChildEnd();
  std::map<pid_t, Child> running;
  bool exhausted = false;
  std::optional<Clock::time_point> stoppedAt;
  while (true) {
    while (!Interruption::requested() && !exhausted && running.size() < slots_) {
      const std::optional<std::size_t> run = next();
      if (!run) {
        exhausted = true;
        break;
      }
      const Clock::time_point started = Clock::now();
      const pid_t pid = start(*run);
      if (pid > 0) running[pid] = {*run, started};
    }
    if (running.empty() && (exhausted || Interruption::requested())) return;
    if (running.empty()) continue;
    if (Interruption::requested() && !stoppedAt) {
      stoppedAt = Clock::now();
      signalAll(running, SIGTERM);
    } else if (stoppedAt && Clock::now() - *stoppedAt > kGrace) {
      signalAll(running, SIGKILL);
    }
    int status = 0;
    const pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid > 0) {
      const auto child = running.find(pid);
      if (child == running.end()) continue;
      const std::chrono::duration<double> seconds = Clock::now() - child->second.started;
      const std::size_t run = child->second.run;
      running.erase(child);
      finished(run, status, seconds.count(), stoppedAt.has_value() && endedByStop(status));
      continue;
    }
    if (pid < 0 && errno == ECHILD) {
      lose(running, finished);
      continue;
    }
    tick(running.size());
    waitForChildOrSignal();
  }
}
