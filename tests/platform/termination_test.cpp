// A host that owns the signals (a fuzzing engine's timer) keeps them: the
// ending cleanups then wait for the exit and never run from its alarm.
#include "platform/termination.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t gHostAlarms = 0;
volatile sig_atomic_t gCleanups = 0;

void hostAlarm(int) { gHostAlarms = gHostAlarms + 1; }
void countCleanup() { gCleanups = gCleanups + 1; }

// In a child of its own: the handlers are the whole process's.  The child's
// status says what it saw: 0 when the host's handler got both alarms and no
// cleanup ran before the exit.
int alarmsUnderAHostThatOwnsTheSignals() {
  struct sigaction host {};
  host.sa_handler = hostAlarm;
  ::sigaction(SIGALRM, &host, nullptr);
  platform::leaveSignalsToHost();
  platform::addEndingCleanup(countCleanup);
  ::raise(SIGALRM);
  ::raise(SIGALRM);
  if (gHostAlarms != 2) return 1;
  if (gCleanups != 0) return 2;
  platform::runEndingCleanups();
  return gCleanups == 1 ? 0 : 3;
}

TEST(Termination, AHostThatOwnsTheSignalsKeepsItsAlarm) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(alarmsUnderAHostThatOwnsTheSignals());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
