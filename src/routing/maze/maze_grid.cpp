#include "routing/maze/maze_grid.h"

namespace router::routing {

namespace {

// Buckets per pad beyond which the screen gives up indexing (a hostile pad
// size would otherwise fill memory); it then says "maybe" everywhere.
constexpr int64_t kMaximumBucketsPerPad = 1 << 16;
// How far beyond a pad's rectangle a touch is still taken for possible:
// corner coordinates are rounded when pads are placed.
constexpr int64_t kRounding = 4;

int64_t BucketOf(int64_t v, int64_t bucket) {
  int64_t q = v / bucket;
  if (v % bucket != 0 && v < 0) --q;
  return q;
}

uint64_t BucketKey(int64_t bx, int64_t by) {
  return (static_cast<uint64_t>(bx) << 32) ^ (static_cast<uint64_t>(by) & 0xffffffffULL);
}

}  // namespace

PadBoxScreen::PadBoxScreen(const Board& board) {
  uint64_t pads = 0;
  for (const Footprint& footprint : board.footprints) pads += footprint.pads.size();
  // The derived outlines hold every pad's corners when they are current;
  // otherwise the corners are placed here.
  const bool outlines = board.pad_outlines.size() == pads;
  uint64_t ordinal = 0;
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      Bounds box;
      const Board::PadOutline* outline = outlines ? &board.pad_outlines[ordinal] : nullptr;
      if (outline != nullptr && outline->footprint_position == footprint.position &&
          outline->footprint_rotation == footprint.rotation && outline->pad_offset == pad.offset &&
          outline->pad_rotation == pad.rotation && outline->pad_size == pad.size) {
        for (const Point& corner : outline->corners) box.Include(corner);
      } else {
        for (const Point& corner : board.PadBoardCorners(footprint, pad)) box.Include(corner);
      }
      ++ordinal;
      if (!box.valid) continue;
      const uint32_t index = static_cast<uint32_t>(boxes.size());
      boxes.push_back(box);
      const int64_t x0 = BucketOf(box.min_x, kBucket);
      const int64_t x1 = BucketOf(box.max_x, kBucket);
      const int64_t y0 = BucketOf(box.min_y, kBucket);
      const int64_t y1 = BucketOf(box.max_y, kBucket);
      if ((x1 - x0 + 1) > kMaximumBucketsPerPad / (y1 - y0 + 1)) {
        everything = true;
        continue;
      }
      for (int64_t bx = x0; bx <= x1; ++bx) {
        for (int64_t by = y0; by <= y1; ++by) buckets[BucketKey(bx, by)].push_back(index);
      }
    }
  }
}

bool PadBoxScreen::MayTouch(Point centre, int64_t radius) const {
  if (everything) return true;
  const int64_t reach = std::max<int64_t>(radius, 0) + kRounding;
  const int64_t x0 = BucketOf(centre.x - reach, kBucket);
  const int64_t x1 = BucketOf(centre.x + reach, kBucket);
  const int64_t y0 = BucketOf(centre.y - reach, kBucket);
  const int64_t y1 = BucketOf(centre.y + reach, kBucket);
  if ((x1 - x0 + 1) > kMaximumBucketsPerPad / (y1 - y0 + 1)) return true;
  for (int64_t bx = x0; bx <= x1; ++bx) {
    for (int64_t by = y0; by <= y1; ++by) {
      const auto it = buckets.find(BucketKey(bx, by));
      if (it == buckets.end()) continue;
      for (const uint32_t index : it->second) {
        const Bounds& b = boxes[index];
        if (centre.x >= b.min_x - reach && centre.x <= b.max_x + reach && centre.y >= b.min_y - reach &&
            centre.y <= b.max_y + reach) {
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace router::routing
