#include "neighbor/coincidence_probe.h"

#include <bit>
#include <cmath>

namespace kelbrix {

namespace {

// An atom this close (in cells) to a face of its fine cell also enters the
// cell beyond: far above radius / edge = 2^-20 and the rounding of the scaled
// coordinate, which stays below 2^32 cells (an ulp of 2^-20).
constexpr double kNearFace = 0x1p-10;
constexpr double kLargestCell = 0x1p32;

std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// Cell indices stay below 2^32 in magnitude: the multipliers keep distinct
// cells apart before the final mix.
std::uint64_t cell_hash(const std::array<std::int64_t, 3>& c) {
  const std::uint64_t h = static_cast<std::uint64_t>(c[0]) * 0x9e3779b97f4a7c15ULL ^
                          static_cast<std::uint64_t>(c[1]) * 0xc2b2ae3d27d4eb4fULL ^
                          static_cast<std::uint64_t>(c[2]) * 0x165667b19e3779f9ULL;
  return mix(h) | 1;  // 0 marks an empty slot
}

// Open addressing with linear probing; false when the hash was present.
bool insert(std::vector<std::uint64_t>& table, std::uint64_t hash) {
  const std::size_t mask = table.size() - 1;
  for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
    if (table[at] == 0) {
      table[at] = hash;
      return true;
    }
    if (table[at] == hash) return false;
  }
}

}  // namespace

bool atoms_may_coincide(const PositionArrays& p, double radius, bool periodic,
                        const std::array<double, 3>& box_lo, const std::array<double, 3>& box_length,
                        std::vector<std::uint64_t>& workspace) {
  const std::size_t n = p.size();
  const double edge = radius / kCoincidenceCellsPerRadius;
  if (!(edge > 0.0 && std::isfinite(edge))) return true;
  const double per_edge = 1.0 / edge;
  if (periodic) {
    for (std::size_t d = 0; d < 3; ++d) {
      // Faces of the box must be far apart in fine cells.
      if (!(box_length[d] > 4.0 * edge && box_length[d] * per_edge < kLargestCell)) return true;
    }
  }
  // Twice as many slots as the atoms need, so that probes stay short; up to
  // eight entries per atom near fine-cell faces are rare.
  const std::size_t slots = std::bit_ceil(2 * n + 64);
  workspace.assign(slots, 0);
  std::size_t entries = 0;
  const std::array<const std::vector<double>*, 3> axes{&p.x, &p.y, &p.z};
  for (std::size_t i = 0; i < n; ++i) {
    if (!(std::isfinite(p.x[i]) && std::isfinite(p.y[i]) && std::isfinite(p.z[i]))) continue;
    std::array<std::int64_t, 3> cell{};
    std::array<std::int64_t, 3> beyond{};  // the neighbouring cell the atom is near, or 0
    bool near_any = false;
    for (std::size_t d = 0; d < 3; ++d) {
      double v = (*axes[d])[i];
      if (periodic) {
        v -= box_lo[d];
        if (!(v >= 0.0 && v < box_length[d])) v -= box_length[d] * std::floor(v / box_length[d]);
        // Near a face of the box the nearest image lies across it.
        if (!(v >= 2.0 * radius && v <= box_length[d] - 2.0 * radius)) return true;
      }
      const double u = v * per_edge + kCoincidenceGridPhase;
      if (!(std::fabs(u) < kLargestCell)) return true;
      // floor(u) through a conversion that truncates toward zero.
      std::int64_t whole = static_cast<std::int64_t>(u);
      whole -= static_cast<std::int64_t>(u < static_cast<double>(whole));
      const double fraction = u - static_cast<double>(whole);
      cell[d] = whole;
      beyond[d] = fraction < kNearFace ? -1 : (fraction > 1.0 - kNearFace ? 1 : 0);
      near_any = near_any || beyond[d] != 0;
    }
    if (++entries > slots / 2) return true;  // crowded beyond reason
    if (!insert(workspace, cell_hash(cell))) return true;
    if (!near_any) continue;
    // Near faces, also every combination of the cells beyond.
    for (int combination = 1; combination < 8; ++combination) {
      std::array<std::int64_t, 3> c = cell;
      bool wanted = true;
      for (std::size_t d = 0; d < 3; ++d) {
        if ((combination >> d) & 1) {
          if (beyond[d] == 0) wanted = false;
          c[d] += beyond[d];
        }
      }
      if (!wanted) continue;
      if (++entries > slots / 2) return true;
      if (!insert(workspace, cell_hash(c))) return true;
    }
  }
  return false;
}

}  // namespace kelbrix
