// Directory listing for framlet's wildcard names: entry names come back
// exactly as the system reports them, "." and ".." included when it does.
#pragma once

#include <string>

namespace platform {

struct DirListing {
  void* handle = nullptr;  // the system's open directory stream
};

// Opens `path` (a name as typed: a backslash separates folders) for listing.
// False when it cannot be listed.
bool openDirectory(DirListing& listing, const std::string& path);

// The next entry's name; false after the last one.
bool readDirectoryEntry(DirListing& listing, std::string& name);

// Safe on a listing that is not open.
void closeDirectory(DirListing& listing);

}  // namespace platform
