// A program run on a pseudo-terminal, as a person at a terminal runs it:
// standard input, output and error are the terminal, which the test reads
// and types into.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace testing_support {

class Terminal {
 public:
  Terminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    slaveName_ = ::ptsname(master_);
  }
  ~Terminal() {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  bool ok() const { return !slaveName_.empty(); }

  // `env` entries "NAME=value" set a variable for the program.
  void start(const std::string& program, const std::vector<std::string>& args = {},
             const std::string& workingDir = "", const std::vector<std::string>& env = {}) {
    std::vector<std::string> store{program};
    store.insert(store.end(), args.begin(), args.end());
    child_ = ::fork();
    if (child_ == 0) {
      ::setsid();
      const int slave = ::open(slaveName_.c_str(), O_RDWR);
      for (int fd = 0; fd < 3; ++fd) ::dup2(slave, fd);
      if (!workingDir.empty() && ::chdir(workingDir.c_str()) != 0) ::_exit(126);
      for (const std::string& entry : env) ::putenv(const_cast<char*>(entry.c_str()));
      std::vector<char*> argv;
      for (std::string& a : store) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
  }
  // Reads until `text` has appeared `occurrence` times in everything read so
  // far, or 5 s pass.
  bool readUntil(const std::string& text, int occurrence) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (count(text) < occurrence && std::chrono::steady_clock::now() < deadline) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      seen_.append(buffer, static_cast<std::size_t>(n));
    }
    return count(text) >= occurrence;
  }
  bool running() const { return ::waitpid(child_, nullptr, WNOHANG) == 0; }
  void press(char key) const { (void)::write(master_, &key, 1); }
  // The exit status, or -1 when the program has not ended within 5 s.
  int wait() {
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 50 && (ended = ::waitpid(child_, &status, WNOHANG)) == 0; ++i)
      ::usleep(100000);
    if (ended != child_) return -1;
    child_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& seen() const { return seen_; }
  // The line discipline's mode as the program left it.
  bool echoAndLinesRestored() const {
    const int slave = ::open(slaveName_.c_str(), O_RDWR | O_NOCTTY);
    termios mode{};
    const bool ok = slave >= 0 && ::tcgetattr(slave, &mode) == 0 && (mode.c_lflag & ECHO) &&
                    (mode.c_lflag & ICANON);
    if (slave >= 0) ::close(slave);
    return ok;
  }
  int count(const std::string& text) const {
    int n = 0;
    for (auto at = seen_.find(text); at != std::string::npos; at = seen_.find(text, at + 1)) ++n;
    return n;
  }

 private:
  int master_ = -1;
  pid_t child_ = -1;
  std::string slaveName_;
  std::string seen_;
};

}  // namespace testing_support
