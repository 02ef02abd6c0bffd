// Directory listing for framlet's wildcard names: entry names come back
// exactly as the system reports them.  Folders ("." and ".." included) are
// never offered: a DOS pattern search without the directory attribute did
// not return them, so "*.*" lists only files.
#pragma once

#include <string>

namespace platform {

struct DirListing {
  void* handle = nullptr;  // the system's open directory stream
  std::string path;        // host path of the folder, for entries of unknown kind
};

// Opens `path` (a name as typed: a backslash separates folders) for listing.
// False when it cannot be listed.
bool openDirectory(DirListing& listing, const std::string& path);

// The next entry's name that is not a folder; false after the last one.
bool readDirectoryEntry(DirListing& listing, std::string& name);

// Safe on a listing that is not open.
void closeDirectory(DirListing& listing);

// Whether `name` in the folder `path` (as typed) exists and is not a folder:
// one lookup, for names that need no listing.
bool isFileInFolder(const std::string& path, const std::string& name);

}  // namespace platform
