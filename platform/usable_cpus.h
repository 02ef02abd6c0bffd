// How many CPUs this process may keep busy at once: the CPUs its affinity
// mask lets it run on (taskset, a container's cpuset), bounded by the CPU
// time its control group may take (a quota of q microseconds per period p
// is worth ceil(q / p) CPUs).  The machine's thread count alone would start
// workers that only wait for a CPU.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// At least 1.
int usableCpus();

// The parts, given their sources, so that tests need no real mask or cgroup.
// CPUs in the calling thread's affinity mask; nothing when it cannot be read.
std::optional<int> affinityCpus();
// The whole CPUs a quota is worth (rounded up); nothing for no limit (a
// negative quota, a period that is not positive).
std::optional<int> quotaCpus(long long quotaMicroseconds, long long periodMicroseconds);
// A cgroup v2 `cpu.max` text: "max 100000" (no limit) or "150000 100000".
std::optional<int> cpuMaxCpus(std::string_view text);
// The tightest quota on the way from `cgroupRoot` (where the hierarchies are
// mounted, normally "/sys/fs/cgroup") down to this process's groups, as
// `procCgroup` (the text of /proc/self/cgroup) names them: cgroup v2's
// cpu.max, or v1's cpu.cfs_quota_us over cpu.cfs_period_us.
std::optional<int> cgroupQuotaCpus(const std::string& cgroupRoot, std::string_view procCgroup);

// `cpus` (the affinity count, or the machine's thread count where the mask
// cannot be read) bounded by the quota, at least 1.
int combineCpuLimits(int cpus, std::optional<int> quota);

}  // namespace platform
