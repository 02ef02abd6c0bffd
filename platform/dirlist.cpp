#include "platform/dirlist.h"

#include <dirent.h>

#include "platform/files.h"

namespace platform {

bool openDirectory(DirListing& listing, const std::string& path) {
  closeDirectory(listing);
  listing.handle = ::opendir(hostPath(path).c_str());
  return listing.handle != nullptr;
}

bool readDirectoryEntry(DirListing& listing, std::string& name) {
  if (!listing.handle) return false;
  const dirent* entry = ::readdir(static_cast<DIR*>(listing.handle));
  if (!entry) return false;
  name = entry->d_name;
  return true;
}

void closeDirectory(DirListing& listing) {
  if (!listing.handle) return;
  ::closedir(static_cast<DIR*>(listing.handle));
  listing.handle = nullptr;
}

}  // namespace platform
