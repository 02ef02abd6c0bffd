// File services shared by the three programs: DOS-style names, the DOS error
// numbers that valdor's run-time stops report, and the one way every program
// saves a file (a temporary beside the target, renamed over it when complete,
// so a failed save never destroys the earlier file).
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace platform {

// DOS error numbers, as the run-time stops report them.
enum DosError : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosAccessDenied = 5,
  kDosReadPastEnd = 100,
  kDosWriteFailed = 101,
  kDosOutOfMemory = 203,
};

// A name as typed on a DOS command line, made usable here: a backslash is a
// directory separator like '/'.  Nothing else is changed.
std::string hostPath(const std::string& dosName);

// The DOS number for a failed open of `path`: a missing file in an existing
// folder is 2, a missing folder 3, anything refused 5.
int dosErrorForOpen(int savedErrno, const std::string& path);

// Linux opens a folder for reading and then fails every read; DOS refused to
// open it.  Every opener that must act like DOS asks this after fopen.
bool streamIsFolder(std::FILE* stream);

// Opens `dosName` (converted by hostPath) for reading in binary mode.
// Returns null and sets `dosError` when it cannot.
std::FILE* openForReading(const std::string& dosName, int& dosError);

// A save in progress.  `stream` writes into the temporary file; nothing
// touches the target until commitSave succeeds.  A save behaves like opening
// the target for writing would, only safer:
// - a target the user may not write is refused, as the open would be;
// - a symbolic link is followed: the file it names is replaced and the link
//   stays a link (a dangling link creates the file it names);
// - a replaced file keeps its permission bits (and, where the system lets
//   the user keep them, its owner and group); a new file gets the mode a
//   plain open gives under the umask;
// - a target that is not a regular file (a device, a pipe) is written in
//   place, since renaming over it would replace it rather than write to it.
// The temporary sits beside the file it replaces, named after it with the
// suffix ".tmp-" and six random characters; a name too long for that is cut
// (at a character boundary) so that the temporary's name always fits where
// the target's does.  On exit and on the ending signals of termination.h
// (a broken pipe included) every unfinished temporary is removed; only
// SIGKILL, or a signal no run meets, can leave one behind.
struct PendingSave {
  std::FILE* stream = nullptr;
  std::string targetPath;  // host path of the file being replaced (a link's file)
  std::string tempPath;    // host path of the temporary; empty when written in place
  std::string tempName;    // the temporary's name in its folder
  int folder = -1;         // the temporary's folder, held open until it is renamed or removed
  int slot = -1;           // in the table of temporaries removed on a signal
  // The target did not exist and is written under its own name (see
  // SaveStart::kFreshUnderOwnName): committing it renames nothing.
  bool underOwnName = false;
  bool finished = false;  // finishSave closed the stream: only the commit is left
};

// How a save whose target does not exist yet is begun.  kThroughTemporary:
// like every other save, through a temporary renamed over the target.
// kFreshUnderOwnName: the target is created under its own name, exclusively
// (a file that appears meanwhile is replaced the safe way instead); until it
// is committed it counts as a temporary, removed by abandonSave, by a failed
// commit, on exit and on the ending signals.  Nothing that existed is ever
// touched either way; what the second one gives up is that a reader (or a
// SIGKILL) may see the new file before it is whole.  It saves the rename,
// which a folder's lock puts one after another, for the many files of a run.
enum class SaveStart { kThroughTemporary, kFreshUnderOwnName };

constexpr const char* kTemporaryMarker = ".tmp-";

// Creates the temporary beside `dosName`.  Returns 0 or the DOS error that
// opening the target for writing would have given (3 for a missing folder,
// 5 when refused).
int beginSave(PendingSave& save, const std::string& dosName,
              SaveStart start = SaveStart::kThroughTemporary);

// Flushes and closes the save's stream, so the commit has only the rename
// left (nothing for a file under its own name): a thread writing many files
// can do this part itself.  Returns 0, or kDosWriteFailed after removing
// what was written (the target is untouched).
int finishSave(PendingSave& save);

// Flushes and closes the temporary and renames it over the target.  Returns 0,
// or kDosWriteFailed after removing the temporary (the target is untouched).
int commitSave(PendingSave& save);

// A run with several outputs: every temporary is flushed and closed first,
// and only when all of them are complete are they renamed, in the order
// given.  When one cannot be completed, every temporary is removed and every
// target stays as it was.  Saves never begun (no stream) are passed over.
// Returns 0, or kDosWriteFailed with `failedSave` (when given) set to the
// index of the save that failed.
int commitSaves(std::span<PendingSave* const> saves, std::size_t* failedSave = nullptr);

// Closes and removes the temporary; the target stays as it was.  Safe to call
// on a save that was never begun or already finished.
void abandonSave(PendingSave& save);

// The folder a file named `dosName` goes in (its name up to the last
// separator; the current folder when it has none).
std::string folderOf(const std::string& dosName);

// Whether that folder exists (and is a folder).
bool folderExists(const std::string& folder);

// What a failed open or save of `dosName` came from when its DOS number
// would mislead: "name too long" when the name, or one of its parts, is
// longer than the system takes (the open refuses it like a forbidden file);
// "it is a folder"; "its folder has gone" when a write failed (kDosWriteFailed) and the
// file's folder is no longer there, moved or removed during the run.  Null
// otherwise.
const char* failureCause(const std::string& dosName, int dosError);

// A failed save in a few words: the failureCause, else "no such folder",
// "permission denied", "out of memory" or "the write failed".
const char* saveFailureReason(const std::string& dosName, int dosError);

// The whole save in one call: returns 0 or the DOS error number.
int saveFile(const std::string& dosName, const void* data, std::size_t size);

// Where an installed program finds its data files, in the order to try: the
// folder share/morphsuite beside the program's own bin folder (so an install
// under any prefix, moved or not, finds its files), then the folder of the
// configured install prefix.
std::vector<std::string> installedDataFolders();

}  // namespace platform
