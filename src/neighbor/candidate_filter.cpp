#include "neighbor/candidate_filter.h"

#include <cmath>

#include "neighbor/list_writer.h"
#include "neighbor/pair_arithmetic.h"

namespace kelbrix {

namespace {

// The shift rules of the searches, with the division skipped where
// |d| <= 0.49 L already gives shift 0 (|d / L| < 0.5; and d - L * (+-0) is d).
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

// The stencil offset 0 .. 26 of per-axis offsets -1 .. 1, or 27 when the
// cells are not adjacent.
inline std::int8_t stencil_offset(std::int32_t ox, std::int32_t oy, std::int32_t oz) {
  const bool adjacent = (static_cast<std::uint32_t>(ox + 1) <= 2) &
                        (static_cast<std::uint32_t>(oy + 1) <= 2) &
                        (static_cast<std::uint32_t>(oz + 1) <= 2);
  return static_cast<std::int8_t>(adjacent ? 9 * (ox + 1) + 3 * (oy + 1) + (oz + 1) : 27);
}

// Shift and offset of a pair along each axis where the cells fix the shift
// (CellGrid::fixes_shifts): adjacent cells give 0, the first and the last
// cell of an axis are neighbours through the box face, with shift -1 seen
// from the first.  Looked up by the difference of the cell indices.
class FixedPlacement {
 public:
  FixedPlacement(const std::array<std::int32_t, 3>& n, const std::array<double, 3>& length) {
    for (std::size_t d = 0; d < 3; ++d) {
      bias_[d] = n[d] - 1;
      axis_[d].resize(2 * static_cast<std::size_t>(n[d]) - 1);
      for (std::int32_t raw = 1 - n[d]; raw <= n[d] - 1; ++raw) {
        const std::int32_t shift = raw == n[d] - 1 ? -1 : (raw == 1 - n[d] ? 1 : 0);
        const std::int32_t offset = shift != 0 ? shift : raw;
        axis_[d][static_cast<std::size_t>(raw + bias_[d])] = {offset, shift};
      }
    }
    length_ = length;
  }

  void operator()(const std::array<std::int32_t, 3>& ca, const std::array<std::int32_t, 3>& cb,
                  double, double, double, std::int32_t shift[3], std::int32_t offset[3]) const {
    for (std::size_t d = 0; d < 3; ++d) {
      const Entry& e = axis_[d][static_cast<std::size_t>(cb[d] - ca[d] + bias_[d])];
      shift[d] = e.shift;
      offset[d] = e.offset;
    }
  }

 private:
  struct Entry {
    std::int32_t offset;
    std::int32_t shift;
  };
  std::array<std::int32_t, 3> bias_{};
  std::array<std::vector<Entry>, 3> axis_;
  std::array<double, 3> length_{};
};

// The shift rule for every pair, the offset from the cells.
template <typename Shift>
struct RulePlacement {
  std::array<std::int32_t, 3> n;
  std::array<Shift, 3> rule;
  void operator()(const std::array<std::int32_t, 3>& ca, const std::array<std::int32_t, 3>& cb,
                  double dx, double dy, double dz, std::int32_t shift[3],
                  std::int32_t offset[3]) const {
    shift[0] = static_cast<std::int32_t>(rule[0](dx));
    shift[1] = static_cast<std::int32_t>(rule[1](dy));
    shift[2] = static_cast<std::int32_t>(rule[2](dz));
    for (std::size_t d = 0; d < 3; ++d) offset[d] = axis_offset(ca[d], cb[d], n[d]);
  }
};

}  // namespace

void CandidateFilter::gather(const PositionArrays& p, const SlotPairs& candidates) {
  const std::size_t slots = candidates.atom.size();
  q_.resize(slots);
  for (std::size_t s = 0; s < slots; ++s) {
    const auto i = static_cast<std::size_t>(candidates.atom[s]);
    q_.x[s] = p.x[i];
    q_.y[s] = p.y[i];
    q_.z[s] = p.z[i];
  }
}

void CandidateFilter::filter(PairSearch kind, const PositionArrays& p,
                             const std::array<double, 3>& box_lo,
                             const std::array<double, 3>& box_length, double cutoff,
                             const SlotPairs& candidates, const PairSelection& selection,
                             NeighborList& out) {
  gather(p, candidates);
  if (kind == PairSearch::cell_list) {
    filter_in_cell_order(box_lo, box_length, cutoff, candidates, selection, out);
  } else {
    filter_in_id_order(kind, box_length, cutoff, candidates, selection, out);
  }
}

void CandidateFilter::filter_in_id_order(PairSearch kind, const std::array<double, 3>& box_length,
                                         double cutoff, const SlotPairs& candidates,
                                         const PairSelection& selection, NeighborList& out) {
  ListWriter writer(out);
  const double rc2 = cutoff * cutoff;
  const auto [lx, ly, lz] = box_length;
  const std::array<double, 3> near{0.49 * lx, 0.49 * ly, 0.49 * lz};
  const bool direct = kind == PairSearch::direct;
  const bool check = selection.checks_pairs();
  for (std::size_t i = 0; i < candidates.slot_of.size(); ++i) {
    const std::int32_t a = candidates.slot_of[i];
    if (a < 0) continue;
    const auto first = static_cast<std::size_t>(candidates.start[static_cast<std::size_t>(a)]);
    const auto last = static_cast<std::size_t>(candidates.start[static_cast<std::size_t>(a) + 1]);
    writer.room(last - first);
    const double xa = q_.x[static_cast<std::size_t>(a)];
    const double ya = q_.y[static_cast<std::size_t>(a)];
    const double za = q_.z[static_cast<std::size_t>(a)];
    for (std::size_t k = first; k < last; ++k) {
      const auto b = static_cast<std::size_t>(candidates.partner[k]);
      const double dx = xa - q_.x[b];
      const double dy = ya - q_.y[b];
      const double dz = za - q_.z[b];
      double sx = 0.0, sy = 0.0, sz = 0.0;
      if (!direct) {
        sx = rounded_shift(dx, lx, near[0]);
        sy = rounded_shift(dy, ly, near[1]);
        sz = rounded_shift(dz, lz, near[2]);
      }
      const double r2 = direct ? squared_length(dx, dy, dz)
                               : squared_length(dx - lx * sx, dy - ly * sy, dz - lz * sz);
      const auto second = static_cast<std::size_t>(candidates.atom[b]);
      if (!(rc2 >= r2) || (check && !selection.keeps(i, second, r2))) continue;
      writer.put(static_cast<std::int32_t>(i + 1), static_cast<std::int32_t>(second + 1),
                 shift_to_int(sx), shift_to_int(sy), shift_to_int(sz));
    }
  }
  writer.finish();
}

template <typename Placement>
void CandidateFilter::list_in_cell_order(const std::array<double, 3>& box_length, double cutoff,
                                         const SlotPairs& candidates, const Placement& placement,
                                         const PairSelection& selection, NeighborList& out) {
  const double rc2 = cutoff * cutoff;
  const auto [lx, ly, lz] = box_length;
  const auto& members = cells_.members();
  const bool check = selection.checks_pairs();
  ListWriter writer(out);
  for (std::size_t home = 0; home < cells_.cell_count(); ++home) {
    // The home cell's passing pairs in (a, b) order ...
    std::size_t found = 0;
    for (std::size_t m = cells_.begin(home); m < cells_.end(home); ++m) {
      const std::int32_t a = candidates.slot_of[static_cast<std::size_t>(members[m])];
      const auto run_first = static_cast<std::size_t>(candidates.start[static_cast<std::size_t>(a)]);
      const auto run_last = static_cast<std::size_t>(candidates.start[static_cast<std::size_t>(a) + 1]);
      if (passing_.size() < found + (run_last - run_first)) {
        passing_.resize(2 * (found + run_last - run_first));
      }
      const double xa = q_.x[static_cast<std::size_t>(a)];
      const double ya = q_.y[static_cast<std::size_t>(a)];
      const double za = q_.z[static_cast<std::size_t>(a)];
      const auto& ca = cell_of_slot_[static_cast<std::size_t>(a)];
      for (std::size_t k = run_first; k < run_last; ++k) {
        const std::int32_t b = candidates.partner[k];
        const auto ub = static_cast<std::size_t>(b);
        const double dx = xa - q_.x[ub];
        const double dy = ya - q_.y[ub];
        const double dz = za - q_.z[ub];
        std::int32_t shift[3], offset[3];
        placement(ca, cell_of_slot_[ub], dx, dy, dz, shift, offset);
        const double r2 = squared_length(dx - lx * shift[0], dy - ly * shift[1], dz - lz * shift[2]);
        // Written always, kept when it passes: no branch on the test.
        passing_[found] = {a, b,
                           {static_cast<std::int8_t>(shift[0]), static_cast<std::int8_t>(shift[1]),
                            static_cast<std::int8_t>(shift[2])},
                           stencil_offset(offset[0], offset[1], offset[2])};
        found += static_cast<std::size_t>(rc2 >= r2);
      }
    }
    if (check) {  // rare: the groups of some searched atoms do not interact
      std::size_t kept = 0;
      for (std::size_t k = 0; k < found; ++k) {
        const PassingPair& pair = passing_[k];
        const auto a = static_cast<std::size_t>(candidates.atom[static_cast<std::size_t>(pair.first)]);
        const auto b = static_cast<std::size_t>(candidates.atom[static_cast<std::size_t>(pair.second)]);
        const auto ua = static_cast<std::size_t>(pair.first);
        const auto ub = static_cast<std::size_t>(pair.second);
        const double r2 = squared_length((q_.x[ua] - q_.x[ub]) - lx * pair.shift[0],
                                         (q_.y[ua] - q_.y[ub]) - ly * pair.shift[1],
                                         (q_.z[ua] - q_.z[ub]) - lz * pair.shift[2]);
        if (selection.keeps(a, b, r2)) passing_[kept++] = pair;
      }
      found = kept;
    }
    // ... then placed by the stencil offset of the second atom's cell, stable
    // in (a, b); a pair in cells that are not adjacent is never visited.
    std::array<std::size_t, 29> next{};
    for (std::size_t k = 0; k < found; ++k) ++next[static_cast<std::size_t>(passing_[k].offset) + 1];
    for (std::size_t o = 1; o < next.size(); ++o) next[o] += next[o - 1];
    writer.room(found);
    const std::size_t base = writer.written();
    for (std::size_t k = 0; k < found; ++k) {
      const PassingPair& pair = passing_[k];
      const std::size_t at = next[static_cast<std::size_t>(pair.offset)]++;
      if (pair.offset < 27) {
        writer.put_at(base + at, candidates.atom[static_cast<std::size_t>(pair.first)] + 1,
                      candidates.atom[static_cast<std::size_t>(pair.second)] + 1, pair.shift[0],
                      pair.shift[1], pair.shift[2]);
      }
    }
    writer.advance(next[26]);  // the pairs of offset 27 (not adjacent) are dropped
  }
  writer.finish();
}

void CandidateFilter::filter_in_cell_order(const std::array<double, 3>& box_lo,
                                           const std::array<double, 3>& box_length,
                                           double cutoff, const SlotPairs& candidates,
                                           const PairSelection& selection, NeighborList& out) {
  const std::size_t slots = candidates.atom.size();
  const CellGrid grid(box_length, cutoff);
  grid.key_of_atoms(q_, box_lo, key_of_atom_);
  cell_of_slot_.resize(slots);
  for (std::size_t s = 0; s < slots; ++s) {
    const auto c = grid.coordinates(key_of_atom_[s]);
    cell_of_slot_[s] = {static_cast<std::int32_t>(c[0]), static_cast<std::int32_t>(c[1]),
                        static_cast<std::int32_t>(c[2])};
  }
  // Cell members by atom index, so that they increase within a cell; atoms
  // without candidates' slots stay out.
  std::vector<std::int64_t> key_by_atom(candidates.slot_of.size(), -1);
  for (std::size_t s = 0; s < slots; ++s) {
    key_by_atom[static_cast<std::size_t>(candidates.atom[s])] = key_of_atom_[s];
  }
  cells_.build(key_by_atom, grid.cell_count());
  const std::array<std::int32_t, 3> n{static_cast<std::int32_t>(grid.n[0]),
                                      static_cast<std::int32_t>(grid.n[1]),
                                      static_cast<std::int32_t>(grid.n[2])};
  if (grid.fixes_shifts(q_, box_lo, box_length)) {
    list_in_cell_order(box_length, cutoff, candidates, FixedPlacement(n, box_length), selection,
                       out);
  } else if (TieToZeroShift::applies(box_length[0]) && TieToZeroShift::applies(box_length[1]) &&
             TieToZeroShift::applies(box_length[2])) {
    list_in_cell_order(box_length, cutoff, candidates,
                       RulePlacement<TieToZeroShift>{n, {TieToZeroShift(box_length[0]),
                                                         TieToZeroShift(box_length[1]),
                                                         TieToZeroShift(box_length[2])}},
                       selection, out);
  } else {
    list_in_cell_order(box_length, cutoff, candidates,
                       RulePlacement<DividingTieShift>{n, {DividingTieShift{box_length[0]},
                                                           DividingTieShift{box_length[1]},
                                                           DividingTieShift{box_length[2]}}},
                       selection, out);
  }
}

}  // namespace kelbrix
