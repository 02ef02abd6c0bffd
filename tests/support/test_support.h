// Helpers shared by the tests: temporary folders, running the built programs,
// reading and writing whole files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct RunResult {
  int exitCode = -1;  // the program's exit code, or 128 + signal
  std::string out;
  std::string err;
};

// Runs `program` (a path) with `args` in `workingDir`, standard input from
// `stdinData` (empty: /dev/null-like end of input).  Output is captured.
// `extraEnv` entries "NAME=value" set a variable for the child, a bare
// "NAME" removes it.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workingDir, const std::string& stdinData = "",
                     const std::vector<std::string>& extraEnv = {});

// The same as an ordinary user: when the tests run as root (who may write
// any file), the child drops to the user "nobody" before it starts the
// program, so permissions are checked as they are for everyone else.  The
// folders it needs must then be open to that user (see openToEveryone).
RunResult runProgramAsOrdinaryUser(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& workingDir,
                                   const std::string& stdinData = "");

// Runs `body` in a forked child as an ordinary user (dropping to "nobody"
// when the tests run as root) and returns its exit code, or -1 when the
// child ended otherwise.
int runAsOrdinaryUser(int (*body)(void* context), void* context);

// Opens `folder` to every user (mode 0777), so that a child running as an
// ordinary user can create and replace files in it.
void openToEveryone(const std::string& folder);

// The path of a built program: SUITE_BIN_DIR + "/" + name.
std::string programPath(const std::string& name);

// Starts `args` (the program looked up on PATH) in the background: standard
// input from /dev/null, standard output to `outPath`, standard error dropped,
// in `workingDir` unless it is empty.  Returns the process id, or -1 with
// errno set and the reason on standard error.
int startProgram(const std::vector<std::string>& args, const std::string& outPath,
                 const std::string& workingDir = "");

// Waits for a program started in the background to end and gives its wait
// status; one still running after `seconds` is killed (SIGKILL) first.
int waitForStatus(int pid, int seconds);
// Its exit code; -1 when it was killed or did not end in time.
int waitForExit(int pid, int seconds);
// True while it has not ended (it is not reaped).
bool stillRunning(int pid);
bool isExecutable(const std::string& path);

// An X server of a window test's own: Xvfb, 1280 × 1024 × 24, on the first
// free display number from `firstNumber`; DISPLAY names it while it runs and
// is unset when it stops.  running() is false when none could be started.
class XvfbServer {
 public:
  explicit XvfbServer(int firstNumber);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  bool running() const { return pid_ > 0; }
  void stop();

 private:
  int pid_ = -1;
};

std::vector<std::uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool fileExists(const std::string& path);

}  // namespace testing_support
