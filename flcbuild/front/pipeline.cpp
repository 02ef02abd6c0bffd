#include "flcbuild/front/pipeline.h"

#include "flcbuild/front/tracked.h"

namespace flc {

// Until the frame passes exist, a build is its finish alone.
int RunBuild(RunSettings& /*settings*/, InputList& /*inputs*/) {
  TrackedCloseAll();
  TrackedFreeAll();
  return 0;
}

}  // namespace flc
