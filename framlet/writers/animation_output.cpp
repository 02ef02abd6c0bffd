#include "framlet/writers/animation_output.h"

#include "framlet/core/tracked.h"

namespace flc {

ResaveResult RewritePaletteAt(std::FILE* stream, std::uint64_t position, const Palette& palette,
                              std::size_t bytes) {
  if (std::fseek(stream, static_cast<long>(position), SEEK_SET) != 0) {
    return ResaveResult::kSeekFailed;
  }
  if (std::fwrite(palette.bytes(), 1, bytes, stream) != bytes) return ResaveResult::kWriteFailed;
  // Back to the end, so that a frame written afterwards still appends.
  if (std::fseek(stream, 0, SEEK_END) != 0) return ResaveResult::kSeekFailed;
  return ResaveResult::kOk;
}

void CommitAnimation(platform::PendingSave* animation, const std::string& name,
                     const CompanionSave& companion) {
  platform::PendingSave* const saves[] = {animation, companion.save};
  // The renames are the moment the targets change; until here they are untouched.
  std::size_t failed = 0;
  if (platform::commitSaves(saves, &failed) != 0) {
    Fatal("write failure on %s", failed == 0 ? name.c_str() : companion.name.c_str());
  }
}

}  // namespace flc
