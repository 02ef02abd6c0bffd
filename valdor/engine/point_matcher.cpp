#include "valdor/engine/point_matcher.h"

namespace morph {

ControlGrid matchRightGrid(const GridPair& grids, const RgbImage&, const RgbImage&) {
  return grids.right;
}

}  // namespace morph
