#include "neighbor/candidate_filter.h"

#include <cmath>

#include "neighbor/pair_arithmetic.h"

namespace kelbrix {

namespace {

// The shift rules of the searches, with the division skipped where
// |d| <= 0.49 L already gives shift 0 (|d / L| < 0.5; and d - L * (+-0) is d).
struct NearShift {
  std::array<double, 3> near;
  explicit NearShift(const std::array<double, 3>& box_length)
      : near{0.49 * box_length[0], 0.49 * box_length[1], 0.49 * box_length[2]} {}
};

inline double rounded_shift(double d, double length, double near) {
  return std::fabs(d) <= near ? 0.0 : rounded_image_shift(d, length);
}

// The cell list's shift rule with the division, for box lengths where
// TieToZeroShift does not apply.
struct DividingTieShift {
  double length;
  double operator()(double d) const { return tie_to_zero_image_shift(d, length); }
};

// Stencil offset -1, 0 or +1 along an axis of n >= 3 cells of cell c seen
// from cell h, or a value outside -1 .. 1 when they are not adjacent.  Integer
// masks instead of branches: the offsets of a cell's pairs follow no pattern.
inline std::int32_t axis_offset(std::int32_t h, std::int32_t c, std::int32_t n) {
  std::int32_t d = c - h;
  d += n & -static_cast<std::int32_t>(d < -1);
  d -= n & -static_cast<std::int32_t>(d > 1);
  return d;
}

}  // namespace

void CandidateFilter::filter(PairSearch kind, const PositionArrays& p,
                             const std::array<double, 3>& box_lo,
                             const std::array<double, 3>& box_length, double cutoff,
                             const PairRuns& candidates, const PairSelection& selection,
                             NeighborList& out) {
  if (kind == PairSearch::cell_list) {
    filter_in_cell_order(p, box_lo, box_length, cutoff, candidates, selection, out);
    return;
  }
  out.clear();
  const double rc2 = cutoff * cutoff;
  const auto [lx, ly, lz] = box_length;
  const NearShift shift(box_length);
  const std::size_t atoms = candidates.start.size() - 1;
  for (std::size_t a = 0; a < atoms; ++a) {
    const double xa = p.x[a], ya = p.y[a], za = p.z[a];
    const auto first = static_cast<std::int32_t>(a + 1);
    for (auto k = candidates.start[a]; k < candidates.start[a + 1]; ++k) {
      const std::int32_t second = candidates.second[static_cast<std::size_t>(k)];
      const auto b = static_cast<std::size_t>(second - 1);
      const double dx = xa - p.x[b];
      const double dy = ya - p.y[b];
      const double dz = za - p.z[b];
      if (kind == PairSearch::direct) {
        const double r2 = squared_length(dx, dy, dz);
        if (rc2 >= r2 && selection.keeps(a, b, r2)) out.append(first, second, 0, 0, 0);
        continue;
      }
      const double sx = rounded_shift(dx, lx, shift.near[0]);
      const double sy = rounded_shift(dy, ly, shift.near[1]);
      const double sz = rounded_shift(dz, lz, shift.near[2]);
      const double r2 = squared_length(dx - lx * sx, dy - ly * sy, dz - lz * sz);
      if (rc2 >= r2 && selection.keeps(a, b, r2)) {
        out.append(first, second, shift_to_int(sx), shift_to_int(sy), shift_to_int(sz));
      }
    }
  }
}

template <typename Shift>
void CandidateFilter::list_in_cell_order(const PositionArrays& p,
                                         const std::array<double, 3>& box_length, double cutoff,
                                         const PairRuns& candidates,
                                         const std::array<std::int32_t, 3>& n,
                                         const std::array<Shift, 3>& shift,
                                         const PairSelection& selection, NeighborList& out) {
  const double rc2 = cutoff * cutoff;
  const auto [lx, ly, lz] = box_length;
  const Shift& shift_x = shift[0];
  const Shift& shift_y = shift[1];
  const Shift& shift_z = shift[2];
  const auto& members = cells_.members();

  // Room for every candidate; trimmed to the listed pairs at the end.
  const std::size_t room = candidates.size();
  out.pair_first.resize(room);
  out.pair_second.resize(room);
  out.shift_x.resize(room);
  out.shift_y.resize(room);
  out.shift_z.resize(room);
  std::size_t listed = 0;
  for (std::size_t home = 0; home < cells_.cell_count(); ++home) {
    // The home cell's passing pairs in (a, b) order ...
    std::size_t found = 0;
    for (std::size_t m = cells_.begin(home); m < cells_.end(home); ++m) {
      const auto a = static_cast<std::size_t>(members[m]);
      const auto run_first = static_cast<std::size_t>(candidates.start[a]);
      const auto run_last = static_cast<std::size_t>(candidates.start[a + 1]);
      if (passing_.size() < found + (run_last - run_first)) {
        passing_.resize(2 * (found + run_last - run_first));
      }
      const double xa = p.x[a], ya = p.y[a], za = p.z[a];
      const auto first = static_cast<std::int32_t>(a + 1);
      for (std::size_t k = run_first; k < run_last; ++k) {
        const std::int32_t second = candidates.second[k];
        const auto b = static_cast<std::size_t>(second - 1);
        const double dx = xa - p.x[b];
        const double dy = ya - p.y[b];
        const double dz = za - p.z[b];
        const double sx = shift_x(dx);
        const double sy = shift_y(dy);
        const double sz = shift_z(dz);
        // Written always, kept when it passes: no branch on the test.
        passing_[found] = {first, second,
                           {static_cast<std::int8_t>(sx), static_cast<std::int8_t>(sy),
                            static_cast<std::int8_t>(sz)},
                           0};
        const double r2 = squared_length(dx - lx * sx, dy - ly * sy, dz - lz * sz);
        found += static_cast<std::size_t>(rc2 >= r2) & static_cast<std::size_t>(selection.keeps(a, b, r2));
      }
    }
    // ... then placed by the stencil offset of the second atom's cell, stable
    // in (a, b); a pair in cells that are not adjacent is never visited.
    std::array<std::size_t, 29> next{};
    for (std::size_t k = 0; k < found; ++k) {
      PassingPair& pair = passing_[k];
      const auto& ca = cell_of_atom_[static_cast<std::size_t>(pair.first - 1)];
      const auto& cb = cell_of_atom_[static_cast<std::size_t>(pair.second - 1)];
      const std::int32_t ox = axis_offset(ca[0], cb[0], n[0]) + 1;
      const std::int32_t oy = axis_offset(ca[1], cb[1], n[1]) + 1;
      const std::int32_t oz = axis_offset(ca[2], cb[2], n[2]) + 1;
      const bool adjacent = (static_cast<std::uint32_t>(ox) <= 2) &
                            (static_cast<std::uint32_t>(oy) <= 2) &
                            (static_cast<std::uint32_t>(oz) <= 2);
      pair.offset = static_cast<std::int8_t>(adjacent ? 9 * ox + 3 * oy + oz : 27);
      ++next[static_cast<std::size_t>(pair.offset) + 1];
    }
    next[0] = listed;
    for (std::size_t o = 1; o < next.size(); ++o) next[o] += next[o - 1];
    for (std::size_t k = 0; k < found; ++k) {
      const PassingPair& pair = passing_[k];
      const std::size_t at = next[static_cast<std::size_t>(pair.offset)]++;
      out.pair_first[at] = pair.first;
      out.pair_second[at] = pair.second;
      out.shift_x[at] = pair.shift[0];
      out.shift_y[at] = pair.shift[1];
      out.shift_z[at] = pair.shift[2];
    }
    listed = next[26];  // the pairs of offset 27 (not adjacent) are dropped
  }
  out.pair_first.resize(listed);
  out.pair_second.resize(listed);
  out.shift_x.resize(listed);
  out.shift_y.resize(listed);
  out.shift_z.resize(listed);
  out.pair_count = static_cast<int>(listed);
}

void CandidateFilter::filter_in_cell_order(const PositionArrays& p,
                                           const std::array<double, 3>& box_lo,
                                           const std::array<double, 3>& box_length,
                                           double cutoff, const PairRuns& candidates,
                                           const PairSelection& selection, NeighborList& out) {
  const std::size_t atoms = candidates.start.size() - 1;
  const CellGrid grid(box_length, cutoff);
  grid.key_of_atoms(p, box_lo, key_of_atom_);
  cell_of_atom_.resize(atoms);
  for (std::size_t i = 0; i < atoms; ++i) {
    const auto c = grid.coordinates(key_of_atom_[i]);
    cell_of_atom_[i] = {static_cast<std::int32_t>(c[0]), static_cast<std::int32_t>(c[1]),
                        static_cast<std::int32_t>(c[2])};
  }
  // Atoms outside the search have no candidates; they stay out of the cells.
  for (std::size_t i = 0; i < atoms; ++i) {
    if (!selection.searched(i)) key_of_atom_[i] = -1;
  }
  cells_.build(key_of_atom_, grid.cell_count());
  const std::array<std::int32_t, 3> n{static_cast<std::int32_t>(grid.n[0]),
                                      static_cast<std::int32_t>(grid.n[1]),
                                      static_cast<std::int32_t>(grid.n[2])};
  const bool exact = TieToZeroShift::applies(box_length[0]) &&
                     TieToZeroShift::applies(box_length[1]) &&
                     TieToZeroShift::applies(box_length[2]);
  if (exact) {
    list_in_cell_order(p, box_length, cutoff, candidates, n,
                       std::array{TieToZeroShift(box_length[0]), TieToZeroShift(box_length[1]),
                                  TieToZeroShift(box_length[2])},
                       selection, out);
  } else {
    list_in_cell_order(p, box_length, cutoff, candidates, n,
                       std::array{DividingTieShift{box_length[0]}, DividingTieShift{box_length[1]},
                                  DividingTieShift{box_length[2]}},
                       selection, out);
  }
}

}  // namespace kelbrix
