#include "neighbor/coincidence_probe.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "parallel/thread_team.h"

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
bool insert(std::uint64_t* set, std::size_t mask, std::uint64_t hash) {
  for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
    if (set[at] == 0) {
      set[at] = hash;
      return true;
    }
    if (set[at] == hash) return false;
  }
}

constexpr std::uint32_t kNoBlock = 0xFFFFFFFFu;

// The region the blocks cover, and blocks of about eight atoms over it.
struct Blocks {
  std::array<double, 3> origin{};
  std::array<double, 3> extent{};
  std::array<std::int64_t, 3> n{1, 1, 1};
  std::array<double, 3> per_length{};  // blocks per unit length
  std::array<double, 3> near{};        // within this (in blocks) of a face: true

  // False when the region cannot be laid out (the caller answers true).
  bool lay_out(const PositionArrays& p, double radius, bool periodic,
               const std::array<double, 3>& box_lo, const std::array<double, 3>& box_length) {
    const std::array<const std::vector<double>*, 3> axes{&p.x, &p.y, &p.z};
    std::size_t finite = 0;
    if (periodic) {
      origin = box_lo;
      extent = box_length;
      for (std::size_t i = 0; i < p.size(); ++i) {
        finite += std::isfinite(p.x[i]) && std::isfinite(p.y[i]) && std::isfinite(p.z[i]);
      }
    } else {
      // The atoms' bounding box, padded so that no atom lies near its faces.
      std::array<double, 3> lo{}, hi{};
      lo.fill(INFINITY);
      hi.fill(-INFINITY);
      for (std::size_t i = 0; i < p.size(); ++i) {
        if (!(std::isfinite(p.x[i]) && std::isfinite(p.y[i]) && std::isfinite(p.z[i]))) continue;
        ++finite;
        for (std::size_t d = 0; d < 3; ++d) {
          lo[d] = std::min(lo[d], (*axes[d])[i]);
          hi[d] = std::max(hi[d], (*axes[d])[i]);
        }
      }
      const double pad = 64.0 * radius;
      for (std::size_t d = 0; d < 3; ++d) {
        origin[d] = lo[d] - pad;
        extent[d] = (hi[d] - lo[d]) + 2.0 * pad;
      }
    }
    for (std::size_t d = 0; d < 3; ++d) {
      if (!(extent[d] > 16.0 * radius && std::isfinite(extent[d]))) return false;
    }
    // Edges for about eight atoms a block, widened until the blocks are not
    // many more than the atoms.
    const double cap = 2.0 * static_cast<double>(finite) + 64.0;
    double edge = std::cbrt(extent[0] * extent[1] * extent[2] * 8.0 /
                            static_cast<double>(std::max<std::size_t>(finite, 1)));
    edge = std::max(edge, 16.0 * radius);
    for (;;) {
      double total = 1.0;
      for (std::size_t d = 0; d < 3; ++d) {
        n[d] = static_cast<std::int64_t>(std::clamp(std::floor(extent[d] / edge), 1.0, 1e6));
        total *= static_cast<double>(n[d]);
      }
      if (total <= cap) break;
      edge *= 2.0;
    }
    constexpr double eps = std::numeric_limits<double>::epsilon();
    for (std::size_t d = 0; d < 3; ++d) {
      per_length[d] = static_cast<double>(n[d]) / extent[d];
      near[d] = 2.0 * radius * per_length[d] + 16.0 * eps * static_cast<double>(n[d] + 1);
      if (!(near[d] < 0.25)) return false;
    }
    return true;
  }
};

// Each atom of `atoms`: its block and fine cell into the workspace, and the
// cells past the faces of its fine cell that it is near into `beyond`.  True
// when an atom lies near a face of its block (in a periodic box: of the box
// too), where a close partner may lie in the next block: then the answer is
// true, and the rest is left undone.
bool place_atoms(const PositionArrays& p, IndexRange atoms, const Blocks& blocks, bool periodic,
                 double per_edge, CoincidenceWorkspace& w,
                 std::vector<std::pair<std::uint32_t, std::uint64_t>>& beyond_cells) {
  const std::array<const std::vector<double>*, 3> axes{&p.x, &p.y, &p.z};
  for (auto i = static_cast<std::size_t>(atoms.first); i < static_cast<std::size_t>(atoms.last); ++i) {
    if (!(std::isfinite(p.x[i]) && std::isfinite(p.y[i]) && std::isfinite(p.z[i]))) {
      w.block[i] = kNoBlock;
      continue;
    }
    std::array<std::int64_t, 3> cell{};
    std::array<std::int64_t, 3> beyond{};  // the neighbouring fine cell the atom is near, or 0
    std::int64_t block = 0;
    for (std::size_t d = 0; d < 3; ++d) {
      double v = (*axes[d])[i] - blocks.origin[d];
      if (periodic && !(v >= 0.0 && v < blocks.extent[d])) {
        v -= blocks.extent[d] * std::floor(v / blocks.extent[d]);
      }
      const double u = v * blocks.per_length[d];
      const auto whole = std::min(static_cast<std::int64_t>(u), blocks.n[d] - 1);
      const double into = u - static_cast<double>(whole);
      if (!(into >= blocks.near[d] && into <= 1.0 - blocks.near[d])) return true;
      block = block * blocks.n[d] + whole;

      // The fine grid starts at the box origin, or at 0 in an open box.
      const double f = (periodic ? v : (*axes[d])[i]) * per_edge + kCoincidenceGridPhase;
      if (!(std::fabs(f) < kLargestCell)) return true;
      // floor(f) through a conversion that truncates toward zero.
      std::int64_t fine = static_cast<std::int64_t>(f);
      fine -= static_cast<std::int64_t>(f < static_cast<double>(fine));
      const double fraction = f - static_cast<double>(fine);
      cell[d] = fine;
      beyond[d] = fraction < kNearFace ? -1 : (fraction > 1.0 - kNearFace ? 1 : 0);
    }
    w.block[i] = static_cast<std::uint32_t>(block);
    w.key[i] = cell_hash(cell);
    if (beyond[0] == 0 && beyond[1] == 0 && beyond[2] == 0) continue;
    // Near faces of its fine cell, every combination of the cells beyond.
    for (int combination = 1; combination < 8; ++combination) {
      std::array<std::int64_t, 3> c = cell;
      bool wanted = true;
      for (std::size_t d = 0; d < 3; ++d) {
        if ((combination >> d) & 1) {
          if (beyond[d] == 0) wanted = false;
          c[d] += beyond[d];
        }
      }
      if (wanted) beyond_cells.emplace_back(static_cast<std::uint32_t>(block), cell_hash(c));
    }
  }
  return false;
}

// Whether some block of `range` meets a key twice: two atoms may lie within
// the radius.  `set` is working memory.
bool key_met_twice(const CoincidenceWorkspace& w, IndexRange range, std::vector<std::uint64_t>& set) {
  const auto first_block = static_cast<std::uint32_t>(range.first);
  std::size_t beyond_at = static_cast<std::size_t>(
      std::lower_bound(w.beyond.begin(), w.beyond.end(), std::pair<std::uint32_t, std::uint64_t>{first_block, 0}) -
      w.beyond.begin());
  for (auto b = static_cast<std::size_t>(range.first); b < static_cast<std::size_t>(range.last); ++b) {
    const std::size_t first = w.start[b];
    const std::size_t last = w.start[b + 1];
    std::size_t extra_end = beyond_at;
    while (extra_end < w.beyond.size() && w.beyond[extra_end].first == b) ++extra_end;
    const std::size_t entries = (last - first) + (extra_end - beyond_at);
    if (entries < 2) {
      beyond_at = extra_end;
      continue;
    }
    const std::size_t size = std::bit_ceil(2 * entries);
    set.assign(size, 0);
    const std::size_t mask = size - 1;
    for (std::size_t k = first; k < last; ++k) {
      if (!insert(set.data(), mask, w.sorted[k])) return true;
    }
    for (; beyond_at < extra_end; ++beyond_at) {
      if (!insert(set.data(), mask, w.beyond[beyond_at].second)) return true;
    }
  }
  return false;
}

// From these many atoms on, the team shares the probe.
constexpr std::size_t kSharedAtoms = 16384;

}  // namespace

bool atoms_may_coincide(const PositionArrays& p, double radius, bool periodic,
                        const std::array<double, 3>& box_lo, const std::array<double, 3>& box_length,
                        CoincidenceWorkspace& w) {
  const std::size_t n = p.size();
  std::size_t finite = 0;
  for (std::size_t i = 0; i < n && finite < 2; ++i) {
    finite += std::isfinite(p.x[i]) && std::isfinite(p.y[i]) && std::isfinite(p.z[i]);
  }
  if (finite < 2) return false;
  const double edge = radius / kCoincidenceCellsPerRadius;
  if (!(edge > 0.0 && std::isfinite(edge))) return true;
  const double per_edge = 1.0 / edge;
  Blocks blocks;
  if (!blocks.lay_out(p, radius, periodic, box_lo, box_length)) return true;
  const auto block_count = static_cast<std::size_t>(blocks.n[0] * blocks.n[1] * blocks.n[2]);

  // The answer is one truth value, the same whichever member finds a reason
  // for true first.  The cells past faces are sorted below, so the order in
  // which the members found them does not matter either.
  ThreadTeam& team = thread_team();
  const int parts = n < kSharedAtoms ? 1 : team.size();
  w.block.resize(n);
  w.key.resize(n);
  w.beyond.clear();
  if (parts == 1) {
    if (place_atoms(p, {0, static_cast<std::int64_t>(n)}, blocks, periodic, per_edge, w, w.beyond)) return true;
  } else {
    std::vector<std::vector<std::pair<std::uint32_t, std::uint64_t>>> beyond(static_cast<std::size_t>(parts));
    std::vector<char> near_face(static_cast<std::size_t>(parts), 0);
    team.run([&](int part) {
      near_face[static_cast<std::size_t>(part)] =
          place_atoms(p, part_of(static_cast<std::int64_t>(n), parts, part), blocks, periodic, per_edge, w,
                      beyond[static_cast<std::size_t>(part)]);
    });
    if (std::find(near_face.begin(), near_face.end(), 1) != near_face.end()) return true;
    for (const auto& found : beyond) w.beyond.insert(w.beyond.end(), found.begin(), found.end());
  }

  // The keys block by block (a counting sort), the cells past faces likewise.
  w.start.assign(block_count + 1, 0);
  for (const auto b : w.block) {
    if (b != kNoBlock) ++w.start[b + 1];
  }
  for (std::size_t b = 0; b < block_count; ++b) w.start[b + 1] += w.start[b];
  w.sorted.resize(w.start[block_count]);
  {
    std::vector<std::uint32_t> fill(w.start.begin(), w.start.end() - 1);
    for (std::size_t i = 0; i < n; ++i) {
      if (w.block[i] == kNoBlock) continue;
      w.sorted[fill[w.block[i]]++] = w.key[i];
    }
  }
  std::sort(w.beyond.begin(), w.beyond.end());

  if (parts == 1) return key_met_twice(w, {0, static_cast<std::int64_t>(block_count)}, w.set);
  std::vector<char> met(static_cast<std::size_t>(parts), 0);
  team.run([&](int part) {
    std::vector<std::uint64_t> set;
    met[static_cast<std::size_t>(part)] =
        key_met_twice(w, part_of(static_cast<std::int64_t>(block_count), parts, part), set);
  });
  return std::find(met.begin(), met.end(), 1) != met.end();
}

}  // namespace kelbrix
