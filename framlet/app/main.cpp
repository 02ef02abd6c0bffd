// framlet: GIF or TGA frames in, one FLC animation out.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "framlet/app/arguments.h"
#include "framlet/app/input_list.h"
#include "framlet/app/pipeline.h"
#include "framlet/app/run_settings.h"
#include "framlet/app/script_file.h"
#include "framlet/core/tracked.h"
#include "platform/standard_options.h"

namespace {
constexpr int kUsageExitStatus = 1;

// The frame workers allocate and free frame-sized blocks over and over.
// By default the C library maps each large block afresh and hands it back
// when freed, so every frame faults its pages in again (a third of an HD
// run's page faults); kept in the heap, the blocks are reused.  The peak
// stays what the frames in flight hold.
void keepFrameBlocks() {
#if defined(__GLIBC__)
  constexpr int kLargestHeapBlock = 32 << 20;  // the C library's own ceiling
  constexpr int kKeptFree = 512 << 20;
  mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
  mallopt(M_TRIM_THRESHOLD, kKeptFree);
#endif
}
}  // namespace

int main(int argc, char** argv) {
  // -h is the short form users type for help; alone it answers as --help.
  const bool shortHelp = argc == 2 && std::string(argv[1]) == "-h";
  switch (shortHelp ? platform::StandardOption::kHelp : platform::standardOption(argc, argv)) {
    case platform::StandardOption::kHelp:
      flc::ShowHelp();
      return 0;
    case platform::StandardOption::kVersion:
      std::fputs(platform::versionLine("framlet").c_str(), stdout);
      return 0;
    case platform::StandardOption::kNone:
      break;
  }
  keepFrameBlocks();
  if (argc < 2) {
    flc::ShowUsagePages();
    return kUsageExitStatus;
  }
  try {
    flc::RunSettings settings;
    flc::InputList inputs;
    flc::ScanArguments(settings, inputs, std::vector<std::string>(argv + 1, argv + argc));
    // The script comes after the whole command line: its keywords overwrite
    // switches and its frames follow the command line's.
    if (!settings.script_file.empty()) flc::ReadScript(settings, inputs, settings.script_file);
    flc::CompleteSettings(settings, inputs);
    const flc::RunSettings& completed = settings;
    return flc::RunBuild(completed, inputs);
  } catch (const flc::FatalStop& stop) {
    return flc::ReportFatal(stop);
  } catch (const std::bad_alloc&) {
    // Whatever could not be had, the run stops as any other allocation
    // failure does, its unfinished files removed on the way.
    return flc::ReportFatal(flc::FatalStop("out of memory"));
  }
}
