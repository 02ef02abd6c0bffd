#include "platform/files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/termination.h"

namespace platform {

namespace {

std::string parentFolder(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool isFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The mode a plain fopen would have given a new file, since the temporary
// is created 0600.  Reading the mask means setting it, so it is read once,
// before any save can run beside another thread.
mode_t newFileMode() {
  static const mode_t mode = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// Everything up to and including the last '/': the folder part as written.
std::string folderPrefix(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file an open of `path` would reach: through any chain of symbolic
// links, the file the last one names, whether or not it exists yet.  A loop
// is left to the caller's stat to report.
std::string followLinks(std::string path) {
  constexpr int kMostLinks = 40;  // the kernel's own limit
  for (int hop = 0; hop < kMostLinks; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string link(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) return path;
    link.resize(static_cast<std::size_t>(length));
    path = link.front() == '/' ? link : folderPrefix(path).append(link);
  }
  return path;
}

constexpr const char* kRandomPart = "XXXXXX";

// The pattern of the temporary for `target`: its name, cut when the
// suffix would make it too long for the folder, then ".tmp-XXXXXX".
std::string temporaryPattern(const std::string& target) {
  const std::string prefix = folderPrefix(target);
  std::string name = target.substr(prefix.size());
  long longest = ::pathconf(prefix.empty() ? "." : prefix.c_str(), _PC_NAME_MAX);
  if (longest <= 0) longest = NAME_MAX;
  const std::size_t suffix = std::strlen(kTemporaryMarker) + std::strlen(kRandomPart);
  std::size_t room =
      static_cast<std::size_t>(longest) > suffix ? static_cast<std::size_t>(longest) - suffix : 1;
  // The whole path must fit too, for the tools that see it by its path: a
  // target of up to PATH_MAX - 1 bytes is taken, so its temporary is cut to
  // the same.  Under a folder too deep for even one character it is still
  // made, through the folder's descriptor.
  const std::size_t pathRoom =
      prefix.size() + suffix < PATH_MAX - 1 ? PATH_MAX - 1 - prefix.size() - suffix : 1;
  room = std::max<std::size_t>(std::min(room, pathRoom), 1);
  if (name.size() > room) {
    std::size_t cut = room;
    // Not inside a UTF-8 character: its continuation bytes are 10xxxxxx.
    while (cut > 1 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return prefix + name + kTemporaryMarker + kRandomPart;
}

// The temporaries a signal must remove.  Slots are claimed and released with
// atomics, and the handler reads only slots whose path is complete.  valdor's
// frame workers hold two temporaries each, so there are slots for the
// workers of a large machine.
constexpr int kTemporarySlots = 512;
enum SlotState : int { kSlotFree, kSlotFilling, kSlotLive };
// Constant-initialised: no start-up pass over the slots.  The states are
// kept apart from the paths, so that the sweep at every exit reads one page
// of states instead of faulting in a page of paths per slot.
constinit std::atomic<int> gSlotStates[kTemporarySlots] = {};
// Each temporary by its folder's descriptor and its name there: a folder
// moved or renamed during the run still loses its temporary, and a path
// too long to name whole is no obstacle.
constinit int gSlotFolders[kTemporarySlots] = {};
constinit char gSlotNames[kTemporarySlots][NAME_MAX + 1] = {};
// Set when the program has begun to end; a thread about to create a
// temporary then gives up.  gCreating counts the creations under way, which
// the sweep waits for: a thread killed inside its open() would otherwise
// leave a file that no sweep saw.
std::atomic<bool> gEnding{false};
std::atomic<int> gCreating{0};

void removeUnfinishedTemporaries() {
  gEnding.store(true);
  // Bounded: the signal may have interrupted the very thread being waited for.
  constexpr int kWaitSteps = 200;
  const timespec step{0, 1000000};
  for (int k = 0; k < kWaitSteps && gCreating.load() != 0; ++k) ::nanosleep(&step, nullptr);
  for (int i = 0; i < kTemporarySlots; ++i) {
    if (gSlotStates[i].load() == kSlotLive) ::unlinkat(gSlotFolders[i], gSlotNames[i], 0);
  }
}

// Records `path` before the file exists: a signal that comes while it is
// being created then finds it either not there yet or recorded, never left
// out (with worker threads, blocking signals in this one would not be
// enough).  Without a free slot the save still works; only a signal would
// leave its temporary behind.
int rememberTemporary(int folder, const std::string& name) {
  if (name.size() > NAME_MAX) return -1;
  for (int i = 0; i < kTemporarySlots; ++i) {
    int expected = kSlotFree;
    if (!gSlotStates[i].compare_exchange_strong(expected, kSlotFilling)) continue;
    gSlotFolders[i] = folder;
    std::memcpy(gSlotNames[i], name.c_str(), name.size() + 1);
    gSlotStates[i].store(kSlotLive);
    return i;
  }
  return -1;
}

void forgetTemporary(PendingSave& save) {
  if (save.slot >= 0) gSlotStates[save.slot].store(kSlotFree);
  save.slot = -1;
}

// What opening an existing file for writing would say, without truncating
// it: 0, or the errno of the refusal.
int openForWritingRefused(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

// The temporary takes over what the replaced file had: its owner and group
// where the system allows (a user may give a file any group they belong
// to), and its permission bits.
void takeOverAttributes(int fd, const struct stat& replaced) {
  if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
    (void)!::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
  }
  ::fchmod(fd, replaced.st_mode & 0777);
}

// Flushes and closes the stream; the temporary stays until renamed or removed.
bool completeStream(PendingSave& save) {
  if (!save.stream) return false;
  bool ok = std::fflush(save.stream) == 0 && !std::ferror(save.stream);
  ok = (std::fclose(save.stream) == 0) && ok;
  save.stream = nullptr;
  return ok;
}

void closeFolder(PendingSave& save) {
  if (save.folder >= 0) ::close(save.folder);
  save.folder = -1;
}

// Creates `name` exclusively in the folder save.folder, recorded first so
// that an ending signal removes it.  Returns the descriptor, or -1 with errno
// set (and the record dropped).
int createRecorded(PendingSave& save, const std::string& name, mode_t mode) {
  save.slot = rememberTemporary(save.folder, name);
  gCreating.fetch_add(1);
  int fd = -1;
  int error = EINTR;
  if (!gEnding.load()) {
    fd = ::openat(save.folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    error = errno;
    if (fd >= 0 && gEnding.load()) {
      // The program began to end while the file was being made.
      ::close(fd);
      ::unlinkat(save.folder, name.c_str(), 0);
      fd = -1;
      error = EINTR;
    }
  }
  gCreating.fetch_sub(1);
  if (fd < 0) forgetTemporary(save);
  errno = error;
  return fd;
}

bool openFolderOf(PendingSave& save, const std::string& prefix) {
  addEndingCleanup(removeUnfinishedTemporaries);
  save.folder = ::open(prefix.empty() ? "." : prefix.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return save.folder >= 0;
}

// Creates the temporary from `pattern` (its last six characters replaced by
// random letters and digits, as mkstemp does) in the folder it names, and
// records it.  Returns the descriptor, or -1 with errno set.
int createTemporary(PendingSave& save, const std::string& pattern) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr int kAttempts = 100;
  const std::string prefix = folderPrefix(pattern);
  std::string name = pattern.substr(prefix.size());
  const std::size_t randomAt = name.size() - std::strlen(kRandomPart);
  if (!openFolderOf(save, prefix)) return -1;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) break;
    for (std::size_t k = 0; k < sizeof random; ++k)
      name[randomAt + k] = kLetters[random[k] % (sizeof kLetters - 1)];
    const int fd = createRecorded(save, name, 0600);
    if (fd >= 0) {
      save.tempName = name;
      save.tempPath = prefix + name;
      return fd;
    }
    if (errno != EEXIST) break;
  }
  const int error = errno;
  closeFolder(save);
  errno = error;
  return -1;
}

// Creates the missing target itself, with the mode a plain open gives.
// Returns the descriptor, or -1 with errno set (EEXIST: it appeared).
int createUnderOwnName(PendingSave& save) {
  const std::string prefix = folderPrefix(save.targetPath);
  if (!openFolderOf(save, prefix)) return -1;
  const std::string name = save.targetPath.substr(prefix.size());
  const int fd = createRecorded(save, name, 0666);
  if (fd < 0) {
    const int error = errno;
    closeFolder(save);
    errno = error;
    return -1;
  }
  save.tempName = name;
  save.tempPath = save.targetPath;
  save.underOwnName = true;
  return fd;
}

// Through the folder's descriptor, wherever the folder has gone since.  The
// slot is freed before the descriptor is closed, so a signal never sees a
// descriptor number that has meanwhile been given to another file.
void removeTemporary(PendingSave& save) {
  if (!save.tempName.empty()) ::unlinkat(save.folder, save.tempName.c_str(), 0);
  save.tempName.clear();
  save.tempPath.clear();
  save.underOwnName = false;
  save.finished = false;
  forgetTemporary(save);
  closeFolder(save);
}

}  // namespace

std::string hostPath(const std::string& dosName) {
  std::string path = dosName;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

int dosErrorForOpen(int savedErrno, const std::string& path) {
  switch (savedErrno) {
    case ENOENT:
      return isFolder(parentFolder(path)) ? kDosFileNotFound : kDosPathNotFound;
    case ENOTDIR:
      return kDosPathNotFound;
    case ENOMEM:
      return kDosOutOfMemory;
    default:
      return kDosAccessDenied;
  }
}

bool streamIsFolder(std::FILE* stream) {
  struct stat info {};
  return ::fstat(::fileno(stream), &info) == 0 && S_ISDIR(info.st_mode);
}

std::FILE* openForReading(const std::string& dosName, int& dosError) {
  const std::string path = hostPath(dosName);
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (!stream) {
    dosError = dosErrorForOpen(errno, path);
    return nullptr;
  }
  if (streamIsFolder(stream)) {
    std::fclose(stream);
    dosError = kDosAccessDenied;
    return nullptr;
  }
  dosError = kDosOk;
  return stream;
}

int beginSave(PendingSave& save, const std::string& dosName, SaveStart start) {
  abandonSave(save);
  const std::string typed = hostPath(dosName);
  if (typed.empty()) return kDosFileNotFound;
  if (start == SaveStart::kFreshUnderOwnName) {
    // The exclusive create is the question whether the name is free: it
    // fails for any file, folder or link there, and asking first would take
    // the folder's lock once more per file.
    save.targetPath = typed;
    const int fd = createUnderOwnName(save);
    if (fd >= 0) {
      save.stream = ::fdopen(fd, "wb");
      if (save.stream) return kDosOk;
      ::close(fd);
      removeTemporary(save);
      return kDosOutOfMemory;
    }
    // Anything there is replaced the safe way, as for every other save.
    if (errno != EEXIST) return dosErrorForOpen(errno, typed);
  }
  save.targetPath = followLinks(typed);
  struct stat existing {};
  const bool exists = ::stat(save.targetPath.c_str(), &existing) == 0;
  // Only a missing file is created; a link loop (or a name the system cannot
  // reach) fails the open, and must not be replaced by a new file.
  if (!exists && errno != ENOENT) return dosErrorForOpen(errno, save.targetPath);
  if (exists && !S_ISREG(existing.st_mode)) {
    // A device or a pipe is written to, not replaced; a folder is refused
    // here as the open refuses it.
    save.stream = std::fopen(save.targetPath.c_str(), "wb");
    return save.stream ? kDosOk : dosErrorForOpen(errno, save.targetPath);
  }
  if (exists) {
    if (const int refused = openForWritingRefused(save.targetPath))
      return dosErrorForOpen(refused, save.targetPath);
  }
  const int fd = createTemporary(save, temporaryPattern(save.targetPath));
  if (fd < 0) {
    // Report what creating the target itself would have said.
    return dosErrorForOpen(errno, save.targetPath);
  }
  if (exists) {
    takeOverAttributes(fd, existing);
  } else {
    ::fchmod(fd, newFileMode());
  }
  save.stream = ::fdopen(fd, "wb");
  if (!save.stream) {
    ::close(fd);
    removeTemporary(save);
    return kDosOutOfMemory;
  }
  return kDosOk;
}

int commitSaves(std::span<PendingSave* const> saves, std::size_t* failedSave) {
  auto failAt = [&](std::size_t index) {
    if (failedSave) *failedSave = index;
    for (PendingSave* save : saves) {
      if (save) abandonSave(*save);
    }
    return static_cast<int>(kDosWriteFailed);
  };
  for (std::size_t i = 0; i < saves.size(); ++i) {
    if (!saves[i] || !saves[i]->stream) continue;
    if (!completeStream(*saves[i])) return failAt(i);
  }
  for (std::size_t i = 0; i < saves.size(); ++i) {
    PendingSave* save = saves[i];
    if (!save || save->tempName.empty()) continue;
    // The target by its path: a folder moved away meanwhile fails the
    // rename (its temporary is then removed where it now is), rather than
    // taking the file along to wherever the folder went.
    if (!save->underOwnName &&
        ::renameat(save->folder, save->tempName.c_str(), AT_FDCWD, save->targetPath.c_str()) != 0)
      return failAt(i);
    save->underOwnName = false;
    save->finished = false;
    save->tempName.clear();
    save->tempPath.clear();
    forgetTemporary(*save);
    closeFolder(*save);
  }
  return kDosOk;
}

int finishSave(PendingSave& save) {
  if (!save.stream) return kDosWriteFailed;
  if (!completeStream(save)) {
    abandonSave(save);
    return kDosWriteFailed;
  }
  save.finished = true;
  return kDosOk;
}

int commitSave(PendingSave& save) {
  if (!save.stream && !save.finished) return kDosWriteFailed;
  PendingSave* const one[] = {&save};
  return commitSaves(one);
}

void abandonSave(PendingSave& save) {
  if (save.stream) {
    std::fclose(save.stream);
    save.stream = nullptr;
  }
  removeTemporary(save);
}

std::string folderOf(const std::string& dosName) { return parentFolder(hostPath(dosName)); }

bool folderExists(const std::string& folder) { return isFolder(folder); }

const char* failureCause(const std::string& dosName, int dosError) {
  const std::string path = hostPath(dosName);
  if (path.size() >= PATH_MAX) return "name too long";
  std::size_t start = 0;
  while (start < path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end - start > NAME_MAX) return "name too long";
    start = end + 1;
  }
  if (isFolder(path)) return "it is a folder";
  if (dosError == kDosWriteFailed && !isFolder(parentFolder(path))) return "its folder has gone";
  return nullptr;
}

const char* saveFailureReason(const std::string& dosName, int dosError) {
  if (const char* cause = failureCause(dosName, dosError)) return cause;
  switch (dosError) {
    case kDosFileNotFound:
    case kDosPathNotFound:
      return "no such folder";
    case kDosAccessDenied:
      return "permission denied";
    case kDosOutOfMemory:
      return "out of memory";
    default:
      return "the write failed";
  }
}

std::vector<std::string> installedDataFolders() {
  std::vector<std::string> folders;
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error)
    folders.push_back((program.parent_path().parent_path() / "share/morphsuite").string());
  folders.emplace_back(SUITE_DATA_DIR);
  return folders;
}

int saveFile(const std::string& dosName, const void* data, std::size_t size) {
  PendingSave save;
  if (const int error = beginSave(save, dosName)) return error;
  if (size > 0 && std::fwrite(data, 1, size, save.stream) != size) {
    abandonSave(save);
    return kDosWriteFailed;
  }
  return commitSave(save);
}

}  // namespace platform
