// Work that must be done however a program ends: at exit, and on the signals
// that end it (SIGINT, SIGTERM, SIGHUP, SIGQUIT, a broken pipe, the resource
// limits, SIGALRM, SIGUSR1/2 and the crash signals), such as giving the
// terminal back and removing unfinished temporaries.  After the cleanups a
// signal gets back the action it had before (normally the default) and is
// raised again, so the exit status still tells which signal ended the
// program and a sanitizer still reports a crash.  A signal other than a
// crash that was ignored when the program started (nohup, a background job,
// a parent that ignores SIGPIPE) stays ignored.
#pragma once

namespace platform {

// Cleanups run inside signal handlers: they may only use async-signal-safe
// calls (tcsetattr, unlink, write) and must not take locks.
using EndingCleanup = void (*)();

// Registers `cleanup` (once; a second registration is ignored).  The first
// registration installs the signal handlers and the exit hook.
void addEndingCleanup(EndingCleanup cleanup);

// For a host that owns the signals itself (a fuzzing engine, whose timer
// and crash handlers must see every signal): called before the first
// registration, the cleanups then run at exit only and no signal handler is
// installed.
void leaveSignalsToHost();

// Runs every registered cleanup, newest first; safe in a signal handler.
void runEndingCleanups();

// For an ending the normal exit path can no longer be trusted with (the
// display connection is gone, library state with it): the cleanups, then
// _exit(status).
[[noreturn]] void endAfterCleanups(int status);

}  // namespace platform
