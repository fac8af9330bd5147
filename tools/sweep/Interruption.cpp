/*
 * Records in one flag the last SIGINT or SIGTERM received, so that the sweep's loops can poll for
 * it; install must be called first.
 */
#include "sweep/Interruption.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t received = 0;

void onSignal(int signal) { received = signal; }

}  // namespace

void Interruption::install() {
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool Interruption::requested() { return received != 0; }

int Interruption::signal() { return received; }
