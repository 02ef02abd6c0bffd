// One in-between frame of the morph: each of the 100 grid cells is cut into a
// 32 × 20 mesh in the first photograph (A), the second photograph (B) and the
// frame (T); every small quadrilateral of T is painted with the blend, by the
// frame weight, of the two photographs' pixels at its first corner.  Warp and
// cross-dissolve happen in one pass in fixed point with 5 fraction bits;
// floating point touches only the cell corners and the blend weight.
#pragma once

#include <cstdint>

#include "valdor/engine/full_size_render.h"
#include "valdor/engine/grid_file.h"
#include "valdor/engine/photo_store.h"
#include "valdor/engine/quad_fill.h"

namespace morph {

constexpr int SUBPIXEL_SHIFT = 5;  // mesh coordinates are pixels × 32
constexpr int kMeshRows = 32;      // r = 0..31, down the cell
constexpr int kMeshColumns = 20;   // c = 0..19, across the cell
constexpr int kBlendOne = 256;     // blend weight of the first photograph alone

struct MeshPoint {
  std::int16_t x;
  std::int16_t y;
};

struct CellMesh {
  MeshPoint at[kMeshRows][kMeshColumns];  // [r][c]
};

// Two photographs' pixels, each a whole TGA file (header, then blue, green,
// red from row 0) of at least 192,018 bytes.
struct PhotoPair {
  const std::uint8_t* first;
  const std::uint8_t* second;
};

// Called after each cell (column by column, top down) when set, so a caller
// can present the calculation display while the frame grows.
struct FrameProgress {
  void (*cellDone)(void* context, int cellColumn, int cellRow);
  void* context;
};

// The byte offset in its photograph of a mesh point's pixel, x counted from
// the photograph's own left edge (xOffset is its grid's): the header, then
// 3 × (320 y + x).
constexpr std::int32_t sampleOffsetOf(MeshPoint point, int xOffset) {
  return kTgaHeaderSize +
         3 * ((point.x >> SUBPIXEL_SHIFT) - xOffset + kPhotoWidth * (point.y >> SUBPIXEL_SHIFT));
}

// The same for the 20 points of a mesh row at once, in vectors where the
// machine has them.
void sampleOffsetsOfRow(const MeshPoint* row, int xOffset, std::int32_t* offsets);

// The grid with every point clamped into its photograph: x into
// xOffset .. xOffset + 319, y into 0..199.  Points already inside keep their
// values; a hand-made grid file can then not make a sample leave a
// photograph, a frame point leave the frame, or fixed point overflow 16 bits.
ControlGrid clampGridToPhoto(const ControlGrid& grid, int xOffset);

// The mesh's four corners from cell (i, j) of `grid`, times 32.
void setCellCorners(CellMesh& mesh, const ControlGrid& grid, int i, int j);

// The frame mesh's corners: t·A + (1 − t)·(B moved 320 pixels left), each
// rounded to the nearest integer, halves away from zero.
void interpolateCorners(CellMesh& frame, const CellMesh& first, const CellMesh& second, double t);

// Fills the mesh between its corners: edges in 32nds, rows in 20ths, each
// step truncated toward zero and accumulated in integers.
void fillMesh(CellMesh& mesh);

// The weight of frame k of a sequence whose last frame is lastFrameIndex:
// 1 − k / lastFrameIndex in reals, so frame 0 is the first photograph and the
// last frame the second.  A sequence of one frame (lastFrameIndex 0) is the
// first photograph alone.
double frameWeight(int k, int lastFrameIndex);

// round(256 t), the first photograph's share of a blend in 256ths.
int blendWeight(double t);

// v = b + floor((a − b) × weight / 256): always between a and b.
constexpr std::uint8_t blendChannel(int a, int b, int weight) {
  return static_cast<std::uint8_t>(b + (((a - b) * weight) >> 8));
}

// The same blend in unsigned 16 bits, as vectors hold it: b + floor((a − b) w
// / 256) is floor((a w + b (256 − w)) / 256), whose numerator never exceeds
// 255 × 256.  firstShare is the weight, secondShare 256 − weight.
constexpr std::uint8_t blendShares(std::uint8_t a, std::uint8_t b, std::uint16_t firstShare,
                                   std::uint16_t secondShare) {
  return static_cast<std::uint8_t>(static_cast<std::uint16_t>(a * firstShare + b * secondShare) >>
                                   8);
}

// Paints the 31 × 19 sub-quads of the frame mesh, each in the blend of the
// photographs' pixels at its first corner of A and B.  The meshes must lie in
// their photographs and the frame mesh in the frame (as the clamped grids
// guarantee).
void warpCell(const CellMesh& first, const CellMesh& second, const CellMesh& frame, int weight,
              const PhotoPair& photos, FramePlanes& planes, EdgeTable& edges);

// The whole frame for weight t (1: the first photograph, 0: the second; a t
// outside 0..1 is taken as the nearer end) from the photographs in the store
// blocks `firstPhoto` and `secondPhoto`.  The planes are not cleared first: a
// pixel no sub-quad covers keeps its previous value.  An unreadable block
// stops the run through reportStoreError, before any pixel is painted.
void computeFrame(const GridPair& grids, double t, StoreHandle firstPhoto, StoreHandle secondPhoto,
                  FramePlanes& planes, EdgeTable& edges, const FrameProgress* progress = nullptr);

// The photographs of two store blocks, for computeFrameFromPhotos.  An
// unreadable block stops the run through reportStoreError.
PhotoPair photoPairOf(StoreHandle firstPhoto, StoreHandle secondPhoto);

// The same from photographs already in memory.
void computeFrameFromPhotos(const GridPair& grids, double t, const PhotoPair& photos,
                            FramePlanes& planes, EdgeTable& edges,
                            const FrameProgress* progress = nullptr);

// The grid placed by `weights.warp` and the pixels blended by
// `weights.dissolve`, each taken into 0..1 like t.  With both equal to t the
// frame is the one for t, byte for byte.
void computeFrameFromPhotos(const GridPair& grids, FrameWeights weights, const PhotoPair& photos,
                            FramePlanes& planes, EdgeTable& edges,
                            const FrameProgress* progress = nullptr);
void computeFrame(const GridPair& grids, FrameWeights weights, StoreHandle firstPhoto,
                  StoreHandle secondPhoto, FramePlanes& planes, EdgeTable& edges,
                  const FrameProgress* progress = nullptr);

// The High Quality pass, in place on each plane (blue, red, green): every
// inner pixel becomes its 1-2-1 / 2-8-2 / 1-2-1 sum div 20, in raster order,
// so its upper and left neighbours are already smoothed.  Borders stay.
void smoothFrame(FramePlanes& planes);

}  // namespace morph
