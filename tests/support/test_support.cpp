/*
 * Runs programs and X servers for the tests and handles the temporary files they need. Both
 * foreground runners meet in runProgramWith, which forks a child, lets it write to scratch files
 * and hands back their text with the exit code once it has ended. Background programs go through
 * startProgram, whose process id the caller passes on to the waiting functions. XvfbServer builds
 * on startProgram and publishes its display through this process's DISPLAY variable, so programs
 * started afterwards inherit it.
 */
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testing_support {

namespace {

// Reads to end of file; a read error also ends the text, so a bad descriptor gives an empty
// string. The caller keeps fd and closes it.
std::string slurp(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

std::string tempFileIn(const std::string& dir, const char* stem) {
  // mkstemp writes the unique name over the X's in place, so pattern is the file's path
  // afterwards; the empty file stays and the caller must unlink it.
  std::string pattern = dir + "/." + stem + "-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  return pattern;
}

// An X server's lock file holds its process id as text.
bool lockHeldBy(const std::string& lock, int pid) {
  std::ifstream in(lock);
  long holder = 0;
  return (in >> holder) && holder == pid;
}

// Drops the calling process (a forked child) to the user "nobody" when it
// runs as root; an ordinary user stays who they are.  False when the drop
// failed, so the child must not go on.
bool becomeOrdinaryUser() {
  if (::geteuid() != 0) return true;
  const passwd* nobody = ::getpwnam("nobody");
  const uid_t uid = nobody ? nobody->pw_uid : 65534;
  const gid_t gid = nobody ? nobody->pw_gid : 65534;
  // Groups go first and the user id last, because a process that has given up root may no longer
  // change its groups. Setting the saved ids too leaves no way back to root.
  return ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 &&
         ::setresuid(uid, uid, uid) == 0 && ::geteuid() == uid;
}

RunResult runProgramWith(bool asOrdinaryUser, const std::string& program,
                         const std::vector<std::string>& args, const std::string& workingDir,
                         const std::string& stdinData, const std::vector<std::string>& extraEnv);

}  // namespace

int runAsOrdinaryUser(int (*body)(void* context), void* context) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // The body runs in the child, so what it writes to ordinary memory through context stays
    // there; only its exit code comes back. A failed drop shows up as 125.
    if (!becomeOrdinaryUser()) ::_exit(125);
    ::_exit(body(context));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void openToEveryone(const std::string& folder) { ::chmod(folder.c_str(), 0777); }

RunResult runProgramAsOrdinaryUser(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& workingDir, const std::string& stdinData) {
  return runProgramWith(true, program, args, workingDir, stdinData, {});
}

TempDir::TempDir() {
  // mkdtemp makes the folder with mode 0700, so a child running as another user needs
  // openToEveryone on it first.
  std::string pattern = (std::filesystem::temp_directory_path() / "suite-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string programPath(const std::string& name) { return std::string(SUITE_BIN_DIR) + "/" + name; }

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workingDir, const std::string& stdinData,
                     const std::vector<std::string>& extraEnv) {
  return runProgramWith(false, program, args, workingDir, stdinData, extraEnv);
}

namespace {

RunResult runProgramWith(bool asOrdinaryUser, const std::string& program,
                         const std::vector<std::string>& args, const std::string& workingDir,
                         const std::string& stdinData, const std::vector<std::string>& extraEnv) {
  // Files, not pipes, carry the streams: no deadlock however much is written.
  const std::string scratch = std::filesystem::temp_directory_path().string();
  const std::string inPath = tempFileIn(scratch, "in");
  const std::string outPath = tempFileIn(scratch, "out");
  const std::string errPath = tempFileIn(scratch, "err");
  {
    std::ofstream in(inPath, std::ios::binary);
    in << stdinData;
  }

  std::vector<std::string> argvStore{program};
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  // argv, like envp below, points into the strings of its store, so the store must not grow or
  // change once the pointers are taken.
  std::vector<char*> argv;
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  // "NAME=value" replaces NAME; a bare "NAME" removes it from the child's
  // environment (how tests take the display away).
  std::vector<std::string> envStore;
  // Without an '=' find gives npos and substr keeps the whole entry, so "DISPLAY=:90" and a bare
  // "DISPLAY" both yield "DISPLAY".
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& extra : extraEnv) replaced = replaced || nameOf(extra) == nameOf(entry);
    if (!replaced) envStore.push_back(entry);
  }
  for (const auto& extra : extraEnv) {
    if (extra.find('=') != std::string::npos) envStore.push_back(extra);
  }
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The scratch files are readable by their owner alone, so they are opened before the drop; the
    // descriptors stay usable after it.
    const int in = ::open(inPath.c_str(), O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_TRUNC);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_TRUNC);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Opened while still root: the build folder may lie where an ordinary
    // user cannot reach it, and running the opened file needs no path.
    const int programFd = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
    if (asOrdinaryUser && !becomeOrdinaryUser()) ::_exit(125);
    // An empty workingDir makes chdir fail, so callers have to name a folder; otherwise the
    // program is not run and the exit code is 126.
    if (::chdir(workingDir.c_str()) != 0) ::_exit(126);
    // fexecve returns only on failure, and then the path is tried; if that fails as well the child
    // ends with 127.
    if (asOrdinaryUser) ::fexecve(programFd, argv.data(), envp.data());
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);

  RunResult result;
  // A child ended by SIGKILL (9) gives 128 + 9 = 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  for (auto [path, text] : {std::pair{&outPath, &result.out}, std::pair{&errPath, &result.err}}) {
    const int fd = ::open(path->c_str(), O_RDONLY);
    *text = slurp(fd);
    ::close(fd);
  }
  for (const auto* path : {&inPath, &outPath, &errPath}) ::unlink(path->c_str());
  return result;
}

}  // namespace

int startProgram(const std::vector<std::string>& args, const std::string& outPath,
                 const std::string& workingDir) {
  std::vector<std::string> store = args;
  std::vector<char*> argv;
  for (auto& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // File actions run in the order added, so a relative outPath is resolved against the caller's
  // folder, before the change to workingDir.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
  pid_t pid = -1;
  const int failure = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) {
    // posix_spawnp returns its error rather than setting errno.
    std::fprintf(stderr, "startProgram: cannot start %s: %s\n", argv[0], std::strerror(failure));
    errno = failure;
    return -1;
  }
  return pid;
}

XvfbServer::XvfbServer(int firstNumber) {
  using Clock = std::chrono::steady_clock;
  // A pid_ above 0 ends the search; a failed attempt resets it to -1 and moves on to the next
  // number. From 90 the candidates are 90 to 149.
  for (int n = firstNumber; n < firstNumber + 60 && pid_ < 0; ++n) {
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    if (::access(lock.c_str(), F_OK) == 0 || ::access(socket.c_str(), F_OK) == 0) continue;
    const std::string display = ":" + std::to_string(n);
    const int pid = startProgram(
        {"Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, "/dev/null");
    // A spawn failure, such as Xvfb not being installed, would repeat for every number, so the
    // search ends here.
    if (pid < 0) return;
    pid_ = pid;
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (::access(socket.c_str(), F_OK) != 0 && Clock::now() < until) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {  // lost the race for this number
        pid_ = -1;
        break;
      }
      ::usleep(20000);
    }
    // No socket within 10 s: give this server up and try the next number.
    if (pid_ > 0 && ::access(socket.c_str(), F_OK) != 0) stop();
    // Two servers started on one number at once: the socket is the winner's,
    // and the lock file names it.  A loser still starting would share a
    // display with another test and drive the other test's windows.
    if (pid_ > 0 && !lockHeldBy(lock, pid_)) stop();
    if (pid_ > 0) ::setenv("DISPLAY", display.c_str(), 1);
  }
}

XvfbServer::~XvfbServer() { stop(); }

void XvfbServer::stop() {
  // Makes a second call harmless, and keeps kill from getting -1, which would signal every process
  // this user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  ::unsetenv("DISPLAY");
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // istreambuf_iterator hands over raw bytes, whitespace included; a file that cannot be opened
  // gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

bool fileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Polls every 10 ms and reaps the child, so pid must be a child not yet waited for. After a
// timeout the status is normally that of SIGKILL, which waitForExit turns into -1.
int waitForStatus(int pid, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status;
}

int waitForExit(int pid, int seconds) {
  const int status = waitForStatus(pid, seconds);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool stillRunning(int pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == 0;
}

bool isExecutable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

}  // namespace testing_support
