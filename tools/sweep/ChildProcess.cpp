/*
 * Starts programs as child processes, either writing their standard output and error into files or
 * collecting both through a pipe, and describes how a child ended. Every setting the child needs
 * is gathered into a Launch before fork, and becomeChild acts on it in the child. becomeChild
 * makes the child its own process group leader, ties its life to the parent, resets its signal
 * mask, redirects its standard streams and execs it. Any failure in the child ends it with status
 * 127.
 */
#include "sweep/ChildProcess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

namespace {

// What the child does between fork and exec, prepared before the fork: after it only
// async-signal-safe calls are allowed.
struct Launch {
  std::vector<char*> args;
  const char* input = "/dev/null";
  const char* output = nullptr;
  const char* error = nullptr;
  int outputFlags = O_WRONLY | O_CREAT | O_TRUNC;
  int pipeEnd = -1;  // both streams into this descriptor instead of files
};

// Moves an open descriptor onto a standard stream. A failed open arrives here as a negative
// descriptor and ends the child with 127. The source is left open when open already returned the
// target number, as it can when that stream was closed.
void redirect(int descriptor, int target) {
  if (descriptor < 0 || dup2(descriptor, target) < 0) _exit(127);
  if (descriptor != target) close(descriptor);
}

[[noreturn]] void becomeChild(const Launch& launch, pid_t parent) {
  setpgid(0, 0);
#ifdef __linux__
  prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
  // The parent may have died before the death signal was armed.
  if (getppid() != parent) _exit(127);
  // A forked child keeps the parent's blocked signals and so does the program it execs; clearing
  // the mask lets it receive SIGTERM and the rest.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  redirect(open(launch.input, O_RDONLY), STDIN_FILENO);
  if (launch.pipeEnd >= 0) {
    // dup2 does not copy the pipe's close-on-exec flag, so descriptors 1 and 2 survive execv while
    // the original end is closed.
    dup2(launch.pipeEnd, STDOUT_FILENO);
    redirect(launch.pipeEnd, STDERR_FILENO);
  } else {
    redirect(open(launch.output, launch.outputFlags, 0644), STDOUT_FILENO);
    redirect(open(launch.error, launch.outputFlags, 0644), STDERR_FILENO);
  }
  execv(launch.args[0], launch.args.data());
  _exit(127);
}

pid_t launch(const std::vector<std::string>& argv, Launch& how) {
  // Checked before fork, so that a missing or non-executable path is thrown in the parent rather
  // than seen only as exit status 127.
  if (access(argv[0].c_str(), X_OK) != 0) {
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(errno));
  }
  // The pointers refer into argv's strings, and the vector is built before fork so that the child
  // never allocates.
  for (const std::string& arg : argv) how.args.push_back(const_cast<char*>(arg.c_str()));
  how.args.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(errno));
  if (pid == 0) becomeChild(how, parent);
  // Set on both sides, so that the group exists whichever runs first.
  setpgid(pid, pid);
  return pid;
}

}  // namespace

pid_t ChildProcess::start(const std::vector<std::string>& argv, const std::string& outputFile,
                          const std::string& errorFile, bool append) {
  Launch how;
  how.output = outputFile.c_str();
  how.error = errorFile.c_str();
  if (append) how.outputFlags = O_WRONLY | O_CREAT | O_APPEND;
  return launch(argv, how);
}

std::string ChildProcess::capture(const std::vector<std::string>& argv) {
  int pipeEnds[2];
  // Both ends are close-on-exec, so only the copies the child makes on its standard streams reach
  // the program it runs.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("cannot create a pipe");
  Launch how;
  how.pipeEnd = pipeEnds[1];
  pid_t pid = -1;
  try {
    pid = launch(argv, how);
  } catch (...) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    throw;
  }
  // The parent drops its write end, so read returns 0 once every process holding the child's
  // copies has closed them.
  close(pipeEnds[1]);
  std::string output;
  char buffer[4096];
  ssize_t count;
  while ((count = read(pipeEnds[0], buffer, sizeof buffer)) != 0) {
    // The interruption handlers do not restart calls, so a signal can cut a read short and it is
    // retried.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) break;
    output.append(buffer, static_cast<std::size_t>(count));
  }
  close(pipeEnds[0]);
  int status = 0;
  // Reaps the child so that it does not stay a zombie; its status is not used.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return output;
}

std::string ChildProcess::describe(int waitStatus) {
  // For example, an exit with code 3 gives "exit status 3", and a death from signal 11 gives
  // "killed by signal 11" followed by the system's name for it.
  if (WIFEXITED(waitStatus)) return "exit status " + std::to_string(WEXITSTATUS(waitStatus));
  if (WIFSIGNALED(waitStatus)) {
    const int signal = WTERMSIG(waitStatus);
    return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  }
  return "ended with wait status " + std::to_string(waitStatus);
}
