/*
 * Works out how many CPUs this process may really use: those its affinity mask allows, lowered by
 * the tightest cgroup quota on it. usableCpus reads the process's cgroup list and hands it to
 * cgroupQuotaCpus, which visits each relevant group's folder and its ancestors and keeps the
 * smallest quota. A file that is missing or cannot be parsed gives an empty optional, which stands
 * for "no limit known" and drops out of the comparison instead of failing.
 */
#include "platform/usable_cpus.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

namespace platform {

namespace {

constexpr const char* kCgroupRoot = "/sys/fs/cgroup";
constexpr const char* kProcCgroup = "/proc/self/cgroup";
// Masks for machines with more CPUs than one cpu_set_t holds are allocated
// for up to this many.
constexpr int kMostCpus = 1 << 16;

std::optional<std::string> readText(const std::string& path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The whole text must be one number once trailing newlines and spaces are gone. "max" stops the
// parse at its first letter and gives nothing, while "-1" is accepted and left for quotaCpus to
// judge.
std::optional<long long> parseInteger(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  const std::string digits(text);
  char* end = nullptr;
  const long long value = std::strtoll(digits.c_str(), &end, 10);
  if (*end != '\0') return std::nullopt;
  return value;
}

// An empty side sets no limit, so the other wins; two empty sides stay empty.
std::optional<int> tighter(std::optional<int> a, std::optional<int> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

// The group's folder and every folder above it up to the mount point, each
// of which may set a quota of its own.
std::vector<std::string> folderAndAncestors(const std::string& mount, std::string_view group) {
  // Group "/a/b" gives mount/a/b, mount/a and then the mount itself. Group "/" is stripped to an
  // empty path and gives the mount alone.
  std::vector<std::string> folders;
  std::string path(group);
  while (!path.empty() && path.back() == '/') path.pop_back();
  for (;;) {
    folders.push_back(mount + path);
    const std::size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos) break;
    path.erase(slash);
  }
  return folders;
}

std::optional<int> v2Quota(const std::string& folder) {
  const std::optional<std::string> text = readText(folder + "/cpu.max");
  return text ? cpuMaxCpus(*text) : std::nullopt;
}

std::optional<int> v1Quota(const std::string& folder) {
  const std::optional<std::string> quota = readText(folder + "/cpu.cfs_quota_us");
  const std::optional<std::string> period = readText(folder + "/cpu.cfs_period_us");
  if (!quota || !period) return std::nullopt;
  const std::optional<long long> q = parseInteger(*quota);
  const std::optional<long long> p = parseInteger(*period);
  if (!q || !p) return std::nullopt;
  // A v1 group without a limit holds a quota of -1, which quotaCpus turns into an empty result.
  return quotaCpus(*q, *p);
}

bool namesCpuController(std::string_view controllers) {
  while (!controllers.empty()) {
    const std::size_t comma = controllers.find(',');
    // Whole names are compared, so "cpuset" or "cpuacct" alone does not match, but "cpuacct,cpu"
    // does at its second name.
    if (controllers.substr(0, comma) == "cpu") return true;
    if (comma == std::string_view::npos) break;
    controllers.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

std::optional<int> affinityCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The call fails when the kernel's mask is larger than the one offered, hence the growing masks
  // below.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  // More CPUs than a cpu_set_t holds: ask again with a mask that fits them.
  for (int cpus = 2 * CPU_SETSIZE; cpus <= kMostCpus; cpus *= 2) {
    cpu_set_t* big = CPU_ALLOC(cpus);
    if (!big) return std::nullopt;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, big);
    const bool read = sched_getaffinity(0, size, big) == 0;
    const int count = read ? CPU_COUNT_S(size, big) : 0;
    CPU_FREE(big);
    if (read) return count;
  }
  return std::nullopt;
}

std::optional<int> quotaCpus(long long quotaMicroseconds, long long periodMicroseconds) {
  if (quotaMicroseconds < 0 || periodMicroseconds <= 0) return std::nullopt;
  // Rounded up, so a part of a CPU counts as one: 150000 in a period of 100000 gives 2. The clamp
  // lifts a quota of 0 to 1 and keeps the result within int.
  const long long whole = (quotaMicroseconds + periodMicroseconds - 1) / periodMicroseconds;
  return static_cast<int>(std::clamp<long long>(whole, 1, kMostCpus));
}

std::optional<int> cpuMaxCpus(std::string_view text) {
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::optional<long long> quota = parseInteger(text.substr(0, space));
  const std::optional<long long> period = parseInteger(text.substr(space + 1));
  if (!quota || !period) return std::nullopt;  // "max": no limit
  return quotaCpus(*quota, *period);
}

std::optional<int> cgroupQuotaCpus(const std::string& cgroupRoot, std::string_view procCgroup) {
  std::optional<int> quota;
  std::istringstream lines{std::string(procCgroup)};
  for (std::string line; std::getline(lines, line);) {
    // hierarchy-id:controllers:path; the v2 hierarchy is "0::path".
    const std::size_t first = line.find(':');
    // Without a first colon the second is npos too, so one check skips both kinds of malformed
    // line.
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string_view controllers =
        std::string_view(line).substr(first + 1, second - first - 1);
    const std::string_view group = std::string_view(line).substr(second + 1);
    if (controllers.empty()) {
      // v2 is mounted at the root, or beside v1 as "unified".
      for (const std::string& mount : {cgroupRoot, cgroupRoot + "/unified"})
        for (const std::string& folder : folderAndAncestors(mount, group))
          quota = tighter(quota, v2Quota(folder));
    } else if (namesCpuController(controllers)) {
      // The v1 folder is looked up under the controller list exactly as the line spells it, such
      // as "cpu,cpuacct".
      const std::string mount = cgroupRoot + "/" + std::string(controllers);
      for (const std::string& folder : folderAndAncestors(mount, group))
        quota = tighter(quota, v1Quota(folder));
    }
  }
  return quota;
}

int combineCpuLimits(int cpus, std::optional<int> quota) {
  // 8 CPUs with a quota of 2 give 2. The floor of 1 matters when the CPU count is 0, which
  // hardware_concurrency may return if it cannot tell.
  return std::max(1, quota ? std::min(cpus, *quota) : cpus);
}

int usableCpus() {
  const std::optional<std::string> groups = readText(kProcCgroup);
  const int machine = static_cast<int>(std::thread::hardware_concurrency());
  return combineCpuLimits(affinityCpus().value_or(machine),
                          groups ? cgroupQuotaCpus(kCgroupRoot, *groups) : std::nullopt);
}

}  // namespace platform
