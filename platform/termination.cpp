#include "platform/termination.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace platform {

namespace {

constexpr int kMaxCleanups = 8;
std::atomic<EndingCleanup> gCleanups[kMaxCleanups] = {};
std::atomic<int> gCleanupCount{0};

// The signals a user or the system sends to end a program, then the ones a
// crash raises: the terminal and the folders are tidied either way.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS};

bool mayStayIgnored(int signalNumber) {
  return signalNumber == SIGINT || signalNumber == SIGTERM || signalNumber == SIGHUP ||
         signalNumber == SIGQUIT;
}

// A fault comes back by itself when the faulting instruction runs again;
// the same signal sent by kill or raise (a code of zero or below) does not.
bool isFault(int signalNumber, const siginfo_t* info) {
  return (signalNumber == SIGSEGV || signalNumber == SIGBUS) && info && info->si_code > 0;
}

// What each signal did before: given back after the cleanups, so that a
// sanitizer's crash report (or the default action) still follows.
struct sigaction gPrevious[NSIG];

void onEndingSignal(int signalNumber, siginfo_t* info, void*) {
  runEndingCleanups();
  ::sigaction(signalNumber, &gPrevious[signalNumber], nullptr);
  // The same signal again (a fault by returning): the exit status stays honest.
  if (!isFault(signalNumber, info)) ::raise(signalNumber);
}

void runAtExit() { runEndingCleanups(); }

void installHandlers() {
  std::atexit(runAtExit);
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const int signalNumber : kEndingSignals) sigaddset(&blocked, signalNumber);
  for (const int signalNumber : kEndingSignals) {
    struct sigaction& previous = gPrevious[signalNumber];
    ::sigaction(signalNumber, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN && mayStayIgnored(signalNumber)) continue;
    struct sigaction action {};
    action.sa_sigaction = onEndingSignal;
    action.sa_flags = SA_SIGINFO;
    // One cleanup at a time, even when a second signal follows the first.
    action.sa_mask = blocked;
    ::sigaction(signalNumber, &action, nullptr);
  }
}

}  // namespace

void addEndingCleanup(EndingCleanup cleanup) {
  const int count = gCleanupCount.load();
  for (int i = 0; i < count; ++i) {
    if (gCleanups[i].load() == cleanup) return;
  }
  if (count == 0) installHandlers();
  if (count >= kMaxCleanups) return;
  gCleanups[count].store(cleanup);
  gCleanupCount.store(count + 1);
}

void runEndingCleanups() {
  for (int i = gCleanupCount.load() - 1; i >= 0; --i) {
    if (const EndingCleanup cleanup = gCleanups[i].load()) cleanup();
  }
}

void endAfterCleanups(int status) {
  runEndingCleanups();
  ::_exit(status);
}

}  // namespace platform
