#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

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

// The mode a plain fopen would have given a new file, since mkstemp makes
// 0600.  Reading the mask means setting it, so it is read once, before any
// save can run beside another thread.
mode_t newFileMode() {
  static const mode_t mode = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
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

int beginSave(PendingSave& save, const std::string& dosName) {
  abandonSave(save);
  save.targetPath = hostPath(dosName);
  if (save.targetPath.empty()) return kDosFileNotFound;
  std::string pattern = save.targetPath + ".tmp-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    // Report what creating the target itself would have said.
    return dosErrorForOpen(errno, save.targetPath);
  }
  ::fchmod(fd, newFileMode());
  save.stream = ::fdopen(fd, "wb");
  if (!save.stream) {
    ::close(fd);
    ::unlink(pattern.c_str());
    return kDosOutOfMemory;
  }
  save.tempPath = pattern;
  return kDosOk;
}

int commitSave(PendingSave& save) {
  if (!save.stream) return kDosWriteFailed;
  bool ok = std::fflush(save.stream) == 0 && !std::ferror(save.stream);
  ok = (std::fclose(save.stream) == 0) && ok;
  save.stream = nullptr;
  if (ok) ok = ::rename(save.tempPath.c_str(), save.targetPath.c_str()) == 0;
  if (!ok) {
    ::unlink(save.tempPath.c_str());
    save.tempPath.clear();
    return kDosWriteFailed;
  }
  save.tempPath.clear();
  return kDosOk;
}

void abandonSave(PendingSave& save) {
  if (save.stream) {
    std::fclose(save.stream);
    save.stream = nullptr;
  }
  if (!save.tempPath.empty()) {
    ::unlink(save.tempPath.c_str());
    save.tempPath.clear();
  }
}

std::vector<std::string> installedDataFolders() {
  std::vector<std::string> folders;
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) folders.push_back((program.parent_path().parent_path() / "share/morphsuite").string());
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
