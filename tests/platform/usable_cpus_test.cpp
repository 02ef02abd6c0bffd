#include "platform/usable_cpus.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testing_support::TempDir;

// The CPUs this process may run on, lowest first.
std::vector<int> allowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  return cpus;
}

// What the calling thread sees once its mask holds only `cpus`: the mask
// belongs to the thread, so a thread of its own leaves the test's alone.
int usableCpusPinnedTo(const std::vector<int>& cpus) {
  int seen = 0;
  std::thread pinned([&] {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) CPU_SET(cpu, &set);
    ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
    ASSERT_EQ(platform::affinityCpus(), static_cast<int>(cpus.size()));
    seen = platform::usableCpus();
  });
  pinned.join();
  return seen;
}

TEST(UsableCpus, FollowTheAffinityMaskNotTheMachine) {
  const std::vector<int> allowed = allowedCpus();
  ASSERT_FALSE(allowed.empty());
  EXPECT_EQ(usableCpusPinnedTo({allowed.front()}), 1);
  if (allowed.size() >= 2) {
    EXPECT_EQ(usableCpusPinnedTo({allowed[0], allowed[1]}), 2);
  }
  EXPECT_LE(platform::usableCpus(), static_cast<int>(allowed.size()));
  EXPECT_GE(platform::usableCpus(), 1);
}

TEST(UsableCpus, QuotaIsWorthItsWholeCpusRoundedUp) {
  struct Case {
    long long quota, period;
    std::optional<int> cpus;
  };
  const Case cases[] = {
      {-1, 100000, std::nullopt},  // v1's "no limit"
      {100000, 0, std::nullopt},   // a period that makes no sense limits nothing
      {100000, 100000, 1},
      {150000, 100000, 2},
      {200000, 100000, 2},
      {1000, 100000, 1},  // a sliver of a CPU still runs one thread
      {0, 100000, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::quotaCpus(c.quota, c.period), c.cpus) << c.quota << "/" << c.period;
}

TEST(UsableCpus, ReadsCgroupV2CpuMax) {
  struct Case {
    const char* text;
    std::optional<int> cpus;
  };
  const Case cases[] = {
      {"max 100000\n", std::nullopt},
      {"250000 100000\n", 3},
      {"50000 100000", 1},
      {"", std::nullopt},
      {"garbage", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::cpuMaxCpus(c.text), c.cpus) << c.text;
}

void writeText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

TEST(UsableCpus, TakesTheTightestQuotaOnTheWayDownTheGroups) {
  TempDir root;
  // v2: the parent allows 2 CPUs, the process's own group sets no limit.
  writeText(root.file("a/cpu.max"), "200000 100000\n");
  writeText(root.file("a/b/cpu.max"), "max 100000\n");
  EXPECT_EQ(platform::cgroupQuotaCpus(root.path(), "0::/a/b\n"), 2);
  // The group's own limit is tighter than its parent's.
  writeText(root.file("a/b/cpu.max"), "100000 100000\n");
  EXPECT_EQ(platform::cgroupQuotaCpus(root.path(), "0::/a/b\n"), 1);
  // A container sees its own group as the root.
  writeText(root.file("cpu.max"), "300000 100000\n");
  EXPECT_EQ(platform::cgroupQuotaCpus(root.path(), "0::/\n"), 3);
}

TEST(UsableCpus, ReadsCgroupV1CfsQuota) {
  TempDir root;
  const std::string group = root.file("cpu,cpuacct/job");
  writeText(group + "/cpu.cfs_quota_us", "400000\n");
  writeText(group + "/cpu.cfs_period_us", "100000\n");
  writeText(root.file("cpu,cpuacct/cpu.cfs_quota_us"), "-1\n");
  writeText(root.file("cpu,cpuacct/cpu.cfs_period_us"), "100000\n");
  const std::string groups = "12:memory:/job\n4:cpu,cpuacct:/job\n0::/\n";
  EXPECT_EQ(platform::cgroupQuotaCpus(root.path(), groups), 4);
  writeText(group + "/cpu.cfs_quota_us", "-1\n");
  EXPECT_EQ(platform::cgroupQuotaCpus(root.path(), groups), std::nullopt);
  // Nothing mounted where the groups say: no limit known.
  EXPECT_EQ(platform::cgroupQuotaCpus(root.file("nowhere"), groups), std::nullopt);
}

TEST(UsableCpus, QuotaBoundsTheAffinityCount) {
  EXPECT_EQ(platform::combineCpuLimits(15, std::nullopt), 15);
  EXPECT_EQ(platform::combineCpuLimits(15, 2), 2);
  EXPECT_EQ(platform::combineCpuLimits(2, 8), 2);
  EXPECT_EQ(platform::combineCpuLimits(0, std::nullopt), 1);
}

}  // namespace
