#include "platform/termination.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

constexpr int kMaxCleanups = 8;
std::atomic<EndingCleanup> gCleanups[kMaxCleanups] = {};
std::atomic<int> gCleanupCount{0};

// Every signal whose default action ends the program: those a user or the
// system sends, those a run meets by itself (output piped into a reader that
// has gone, a file-size or CPU-time limit), then the ones a crash raises.
// The terminal and the folders are tidied either way.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,
                                  SIGXFSZ, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2,
                                  SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL};

bool isCrash(int signalNumber) {
  return signalNumber == SIGABRT || signalNumber == SIGSEGV || signalNumber == SIGBUS ||
         signalNumber == SIGFPE || signalNumber == SIGILL;
}

// A fault comes back by itself when the faulting instruction runs again;
// the same signal sent by kill or raise (a code of zero or below) does not.
bool isFault(int signalNumber, const siginfo_t* info) {
  return isCrash(signalNumber) && signalNumber != SIGABRT && info && info->si_code > 0;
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

std::atomic<bool> gSignalsLeftToHost{false};

void installHandlers() {
  std::atexit(runAtExit);
  if (gSignalsLeftToHost.load()) return;
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const int signalNumber : kEndingSignals) sigaddset(&blocked, signalNumber);
  for (const int signalNumber : kEndingSignals) {
    struct sigaction& previous = gPrevious[signalNumber];
    ::sigaction(signalNumber, nullptr, &previous);
    // An ignored SIGPIPE or SIGXFSZ turns into a failed write, which the
    // saves report; only a crash cannot be ignored into something else.
    if (previous.sa_handler == SIG_IGN && !isCrash(signalNumber)) continue;
    struct sigaction action {};
    action.sa_sigaction = onEndingSignal;
    action.sa_flags = SA_SIGINFO;
    // One cleanup at a time, even when a second signal follows the first.
    action.sa_mask = blocked;
    ::sigaction(signalNumber, &action, nullptr);
  }
}

// Saves begin on several threads at once (valdor's frame workers): the
// first registration installs the handlers once, and no two take one slot.
// Only registering takes the lock; the handlers never do.
std::mutex gRegistering;

}  // namespace

void addEndingCleanup(EndingCleanup cleanup) {
  const std::lock_guard<std::mutex> lock(gRegistering);
  const int count = gCleanupCount.load();
  for (int i = 0; i < count; ++i) {
    if (gCleanups[i].load() == cleanup) return;
  }
  if (count == 0) installHandlers();
  if (count >= kMaxCleanups) return;
  gCleanups[count].store(cleanup);
  gCleanupCount.store(count + 1);
}

void leaveSignalsToHost() { gSignalsLeftToHost.store(true); }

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
