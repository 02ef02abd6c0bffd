/*
 * Lists a folder's entries one at a time, passing over folders, and looks up single names without
 * a listing. A DirListing carries the open stream and its host path between calls, and the caller
 * closes it when done.
 */
#include "platform/dirlist.h"

#include <dirent.h>
#include <sys/stat.h>

#include "platform/files.h"

namespace platform {

namespace {

// Links are followed: a link to a folder is a folder.
bool isFolderPath(const std::string& hostName) {
  struct stat info;
  return ::stat(hostName.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isFolderEntry(const DirListing& listing, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  // Only a link or an entry of unknown kind costs a stat; the other kinds are settled by the entry
  // itself.
  if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK) return false;
  return isFolderPath(listing.path + '/' + entry.d_name);
}

}  // namespace

bool openDirectory(DirListing& listing, const std::string& path) {
  // A listing can be reused: its earlier stream is closed first, or it would leak.
  closeDirectory(listing);
  listing.path = hostPath(path);
  listing.handle = ::opendir(listing.path.c_str());
  return listing.handle != nullptr;
}

bool readDirectoryEntry(DirListing& listing, std::string& name) {
  if (!listing.handle) return false;
  while (const dirent* entry = ::readdir(static_cast<DIR*>(listing.handle))) {
    if (isFolderEntry(listing, *entry)) continue;
    name = entry->d_name;
    return true;
  }
  return false;
}

void closeDirectory(DirListing& listing) {
  if (!listing.handle) return;
  ::closedir(static_cast<DIR*>(listing.handle));
  listing.handle = nullptr;
}

bool isFileInFolder(const std::string& path, const std::string& name) {
  struct stat info;
  const std::string hostName = hostPath(path) + '/' + hostPath(name);
  return ::stat(hostName.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace platform
