// One job cut into bands that threads run side by side, for work whose
// bands are independent of each other, so that the result is the same on
// any number of threads.
#pragma once

#include <cstddef>
#include <functional>

namespace platform {

// Runs work(first, end) over [0, count) cut into `bands` bands (at least 1,
// at most count) as equal as whole items allow, band b starting at
// count · b / bands: band 0 on the calling thread, the others on threads
// of their own.  Where no thread can be had, the calling thread runs the
// bands left in turn, so the job never fails for want of one.
void runInBands(std::size_t count, int bands,
                const std::function<void(std::size_t first, std::size_t end)>& work);

}  // namespace platform
