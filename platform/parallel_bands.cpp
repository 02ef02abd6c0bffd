/*
 * Cuts a range of items into contiguous bands, gives each band after the first to a helper thread,
 * works on the first itself and joins the helpers before returning.
 */
#include "platform/parallel_bands.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

void runInBands(std::size_t count, int bands,
                const std::function<void(std::size_t first, std::size_t end)>& work) {
  if (count == 0) return;
  const std::size_t parts =
      std::clamp<std::size_t>(static_cast<std::size_t>(std::max(bands, 1)), 1, count);
  // 10 items in 3 parts give the bounds 0, 3, 6 and 10: one band's end is the next one's start, so
  // no item is skipped or done twice.
  const auto start = [&](std::size_t band) { return count * band / parts; };
  std::vector<std::thread> helpers;
  helpers.reserve(parts - 1);
  for (std::size_t band = 1; band < parts; ++band) {
    try {
      helpers.emplace_back(work, start(band), start(band + 1));
    } catch (const std::system_error&) {
      for (std::size_t rest = band; rest < parts; ++rest) work(start(rest), start(rest + 1));
      break;
    }
  }
  work(0, start(1));
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace platform
