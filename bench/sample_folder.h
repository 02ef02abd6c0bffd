// A folder holding a copy of the sample data, entered for the lifetime of
// the benchmarks that run valdor whole.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace bench_support {

struct SampleFolder {
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::path dir;
  explicit SampleFolder(const std::string& name)
      : dir(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    namespace fs = std::filesystem;
    // The build names sources by their full path: data/ is beside bench/.
    const fs::path data = fs::path(__FILE__).parent_path().parent_path() / "data";
    fs::create_directories(dir);
    fs::copy(data, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::current_path(dir);
  }
  ~SampleFolder() {
    std::filesystem::current_path(before);
    std::filesystem::remove_all(dir);
  }
  SampleFolder(const SampleFolder&) = delete;
  SampleFolder& operator=(const SampleFolder&) = delete;
};

}  // namespace bench_support
