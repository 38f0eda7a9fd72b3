// The cell-list builder.  The pairs and their order are those of a member
// table of (cells x atoms) entries; here the members are kept in linear space:
// the non-empty cells in visit order, each with its atoms in increasing id,
// their positions copied into that order so that the tests read memory in
// sequence.
#include <algorithm>
#include <cmath>

#include "neighbor/cell_grid.h"
#include "neighbor/list_parts.h"
#include "neighbor/list_writer.h"
#include "neighbor/pair_arithmetic.h"
#include "neighbor/pair_builders.h"
#include "neighbor/separation_kernel.h"

namespace kelbrix {

namespace {

constexpr double kMaxCellsPerAxis = 1 << 21;

// The searched atoms in member order.
struct Members : PositionArrays {
  std::vector<std::int32_t> id;  // atom index (0-based)
};

// The cut-off test with the shift rule applied to every pair.
template <typename Shift>
std::size_t pass_each(const Members& m, std::size_t a, std::size_t first, std::size_t last,
                      const std::array<double, 3>& length, const std::array<Shift, 3>& shift,
                      double rc2, double* __restrict r2, std::uint32_t* __restrict passing) {
  const double xa = m.x[a], ya = m.y[a], za = m.z[a];
  const auto [lx, ly, lz] = length;
  const double* __restrict xb = m.x.data() + first;
  const double* __restrict yb = m.y.data() + first;
  const double* __restrict zb = m.z.data() + first;
  const std::size_t count = last - first;
  for (std::size_t k = 0; k < count; ++k) {
    const double dx = xa - xb[k];
    const double dy = ya - yb[k];
    const double dz = za - zb[k];
    r2[k] = squared_length(dx - lx * shift[0](dx), dy - ly * shift[1](dy), dz - lz * shift[2](dz));
  }
  std::size_t found = 0;
  for (std::size_t k = 0; k < count; ++k) {
    passing[found] = static_cast<std::uint32_t>(first + k);
    found += static_cast<std::size_t>(rc2 >= r2[k]);
  }
  return found;
}

struct DividingTieShift {
  double length;
  double operator()(double d) const { return tie_to_zero_image_shift(d, length); }
};

class CellListSearch {
 public:
  CellListSearch(const PositionArrays& p, const std::array<double, 3>& box_lo,
                 const std::array<double, 3>& box_length, double cutoff,
                 const PairSelection& selection)
      : grid_(box_length, cutoff), lo_(box_lo), length_(box_length), rc2_(cutoff * cutoff),
        selection_(selection) {
    // An atom with a coordinate that is not finite passes no test.
    std::vector<std::int64_t> key_of_atom(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
      const bool binned = std::isfinite(p.x[i]) && std::isfinite(p.y[i]) &&
                          std::isfinite(p.z[i]) && selection.searched(i);
      key_of_atom[i] = binned ? grid_.key_of(p.x[i], p.y[i], p.z[i], box_lo) : -1;
    }
    cells_.build(key_of_atom, grid_.cell_count());
    const auto& order = cells_.members();
    const std::size_t n = order.size();
    m_.x.resize(n);
    m_.y.resize(n);
    m_.z.resize(n);
    m_.id.assign(order.begin(), order.end());
    for (std::size_t k = 0; k < n; ++k) {
      const auto i = static_cast<std::size_t>(order[k]);
      m_.x[k] = p.x[i];
      m_.y[k] = p.y[i];
      m_.z[k] = p.z[i];
    }
    fixed_ = grid_.fixes_shifts(m_, box_lo, box_length);
    for (std::size_t c = 0; c < cells_.cell_count(); ++c) {
      largest_ = std::max(largest_, cells_.end(c) - cells_.begin(c));
    }
    touching_.assign(largest_, 0.0);
  }

  // The home cells are shared among the team in contiguous ranges of about
  // equal numbers of members, each listed into its own part of the list.
  void list(NeighborList& out, ListParts* spare) {
    const int parts = list_part_count(m_.id.size(), spare);
    ListParts none;  // one part: only `out` is written
    list_in_parts(parts, out, spare != nullptr ? *spare : none, [&](int part, ListWriter& writer) {
      Scratch s(largest_);
      list_cells(home_cells(part, parts), s, writer);
    });
  }

 private:
  // Working memory of one member of the team.
  struct Scratch {
    explicit Scratch(std::size_t largest)
        : r2(largest), passing(largest + kPassingSlack),
          // Pairs of one cell pair at a time, at least a whole run.
          room(std::max<std::size_t>(largest, 1 << 14)), first(room + kPassingSlack),
          second(room + kPassingSlack) {
      for (auto* faces : {&below, &above}) {
        for (auto& axis : *faces) axis.resize(largest);
      }
    }
    std::vector<double> r2;
    std::vector<std::uint32_t> passing;
    std::size_t room;
    std::vector<std::uint32_t> first, second;
    std::array<std::vector<double>, 3> below, above;
  };

  // Part `part` of `parts` of the non-empty cells: the cells whose first
  // member lies in that part of the members.
  IndexRange home_cells(int part, int parts) const {
    const auto members = static_cast<std::int64_t>(m_.id.size());
    auto first_cell_from = [&](int p) {
      const std::int64_t member = part_of(members, parts, p).first;
      std::size_t lo = 0, hi = cells_.cell_count();
      while (lo < hi) {  // the first cell that begins at `member` or later
        const std::size_t mid = lo + (hi - lo) / 2;
        if (static_cast<std::int64_t>(cells_.begin(mid)) < member) lo = mid + 1; else hi = mid;
      }
      return static_cast<std::int64_t>(lo);
    };
    return {first_cell_from(part),
            part + 1 == parts ? static_cast<std::int64_t>(cells_.cell_count()) : first_cell_from(part + 1)};
  }

  void list_cells(IndexRange homes, Scratch& s, ListWriter& writer) {
    if (fixed_) {
      list_fixed(homes, s, writer);
    } else if (TieToZeroShift::applies(length_[0]) && TieToZeroShift::applies(length_[1]) &&
               TieToZeroShift::applies(length_[2])) {
      list_each(homes, s, writer, std::array{TieToZeroShift(length_[0]), TieToZeroShift(length_[1]),
                                             TieToZeroShift(length_[2])});
    } else {
      list_each(homes, s, writer, std::array{DividingTieShift{length_[0]}, DividingTieShift{length_[1]},
                                             DividingTieShift{length_[2]}});
    }
  }

  template <typename ShiftRule>
  void list_each(IndexRange homes, Scratch& s, ListWriter& writer, const std::array<ShiftRule, 3>& shift) {
    visit(homes, [&](std::size_t a, std::size_t first, std::size_t last) {
      const std::size_t found = pass_each(m_, a, first, last, length_, shift, rc2_, s.r2.data(), s.passing.data());
      put(writer, s, a, found, [&](std::size_t b) {
        return std::array<std::int32_t, 3>{
            static_cast<std::int32_t>(shift[0](m_.x[a] - m_.x[b])),
            static_cast<std::int32_t>(shift[1](m_.y[a] - m_.y[b])),
            static_cast<std::int32_t>(shift[2](m_.z[a] - m_.z[b]))};
      });
    });
  }

  template <typename ShiftOf>
  void put(ListWriter& writer, const Scratch& scratch, std::size_t a, std::size_t found, ShiftOf shift_of) {
    writer.room(found);
    const std::int32_t first = m_.id[a] + 1;
    const bool check = selection_.checks_pairs();
    for (std::size_t k = 0; k < found; ++k) {
      const std::size_t b = scratch.passing[k];
      const auto s = shift_of(b);
      if (check && !keeps(a, b, s)) continue;
      writer.put(first, m_.id[b] + 1, s[0], s[1], s[2]);
    }
  }

  bool keeps(std::size_t a, std::size_t b, const std::array<std::int32_t, 3>& s) const {
    const double r2 = squared_length((m_.x[a] - m_.x[b]) - length_[0] * s[0],
                                     (m_.y[a] - m_.y[b]) - length_[1] * s[1],
                                     (m_.z[a] - m_.z[b]) - length_[2] * s[2]);
    return selection_.keeps(static_cast<std::size_t>(m_.id[a]), static_cast<std::size_t>(m_.id[b]), r2);
  }

  // Squared distances of the members [begin, end) of cell h to its faces,
  // less a margin far above the rounding of coordinates, cell indices and
  // separations (0 when closer): no atom of a neighbouring cell lies closer
  // than the faces between, so a cell beyond the cut-off from a member is
  // passed over.
  void face_distances(std::size_t begin, std::size_t end, const std::array<std::int64_t, 3>& h,
                      Scratch& s) const {
    const double margin = 1e-9 * std::max({length_[0], length_[1], length_[2]});
    const std::array<const std::vector<double>*, 3> axes{&m_.x, &m_.y, &m_.z};
    for (std::size_t d = 0; d < 3; ++d) {
      const double below = lo_[d] + grid_.edge[d] * static_cast<double>(h[d]);
      const double above = lo_[d] + grid_.edge[d] * static_cast<double>(h[d] + 1);
      for (std::size_t a = begin; a < end; ++a) {
        const double v = (*axes[d])[a];
        const double gap_below = std::max(v - below - margin, 0.0);
        const double gap_above = std::max(above - v - margin, 0.0);
        s.below[d][a - begin] = gap_below * gap_below;
        s.above[d][a - begin] = gap_above * gap_above;
      }
    }
  }

  // The list where every shift is fixed by the two cells: per pair of cells,
  // the passing pairs from the widest test, then into the list.
  void list_fixed(IndexRange homes, Scratch& s, ListWriter& writer) {
    const TestCellPair test_cells = cell_pair_kernel();
    const auto& n = grid_.n;
    CellPairTest t{};
    t.x = m_.x.data();
    t.y = m_.y.data();
    t.z = m_.z.data();
    t.id = m_.id.data();
    t.rc2 = rc2_;
    for (auto home = static_cast<std::size_t>(homes.first); home < static_cast<std::size_t>(homes.last); ++home) {
      const auto h = grid_.coordinates(cells_.key(home));
      t.home_begin = cells_.begin(home);
      t.home_end = cells_.end(home);
      face_distances(t.home_begin, t.home_end, h, s);
      int o[3];
      for (o[0] = -1; o[0] <= 1; ++o[0]) {
        for (o[1] = -1; o[1] <= 1; ++o[1]) {
          for (o[2] = -1; o[2] <= 1; ++o[2]) {
            std::array<std::int32_t, 3> whole{};
            std::int64_t c[3];
            for (std::size_t d = 0; d < 3; ++d) {
              c[d] = h[d] + o[d];
              whole[d] = c[d] < 0 ? -1 : (c[d] >= n[d] ? 1 : 0);
              t.ls[d] = length_[d] * whole[d];
              c[d] = (c[d] + n[d]) % n[d];
              t.reach[d] = o[d] < 0 ? s.below[d].data() : (o[d] > 0 ? s.above[d].data() : touching_.data());
            }
            t.same_cell = o[0] == 0 && o[1] == 0 && o[2] == 0;
            if (!t.same_cell) {
              const std::int64_t other = cells_.find(grid_.key(c[0], c[1], c[2]));
              if (other < 0) continue;
              t.other_begin = cells_.begin(static_cast<std::size_t>(other));
              t.other_end = cells_.end(static_cast<std::size_t>(other));
            }
            for (std::size_t a = t.home_begin; a < t.home_end;) {
              const CellPairResult r = test_cells(t, a, s.first.data(), s.second.data(), s.room);
              put_pairs(writer, s, r.found, whole);
              a = r.next;
            }
          }
        }
      }
    }
  }

  void put_pairs(ListWriter& writer, const Scratch& scratch, std::size_t found,
                 const std::array<std::int32_t, 3>& s) {
    const std::uint32_t* first = scratch.first.data();
    const std::uint32_t* second = scratch.second.data();
    writer.room(found);
    const std::int32_t* id = m_.id.data();
    if (!selection_.checks_pairs()) {
      for (std::size_t k = 0; k < found; ++k) {
        writer.put(id[first[k]] + 1, id[second[k]] + 1, s[0], s[1], s[2]);
      }
      return;
    }
    for (std::size_t k = 0; k < found; ++k) {
      if (keeps(first[k], second[k], s)) writer.put(id[first[k]] + 1, id[second[k]] + 1, s[0], s[1], s[2]);
    }
  }

  // Calls run(a, first, last) for every home member a and the run of members
  // [first, last) of one cell that it is tested against, in the order of the
  // list: home cells by key, stencil offsets x outermost and z innermost,
  // home members by id.
  template <typename Run>
  void visit(IndexRange homes, Run run) const {
    const auto& n = grid_.n;
    const std::int32_t* id = m_.id.data();
    for (auto home = static_cast<std::size_t>(homes.first); home < static_cast<std::size_t>(homes.last); ++home) {
      const auto h = grid_.coordinates(cells_.key(home));
      const std::size_t home_begin = cells_.begin(home);
      const std::size_t home_end = cells_.end(home);
      int o[3];
      for (o[0] = -1; o[0] <= 1; ++o[0]) {
        for (o[1] = -1; o[1] <= 1; ++o[1]) {
          for (o[2] = -1; o[2] <= 1; ++o[2]) {
            std::int64_t c[3];
            for (std::size_t d = 0; d < 3; ++d) c[d] = (h[d] + o[d] + n[d]) % n[d];
            if (o[0] == 0 && o[1] == 0 && o[2] == 0) {
              for (std::size_t a = home_begin; a + 1 < home_end; ++a) run(a, a + 1, home_end);
              continue;
            }
            const std::int64_t other = cells_.find(grid_.key(c[0], c[1], c[2]));
            if (other < 0) continue;
            const std::size_t other_begin = cells_.begin(static_cast<std::size_t>(other));
            const std::size_t other_end = cells_.end(static_cast<std::size_t>(other));
            // Members increase within a cell: the partners b > a of a home
            // member a are a tail of the other cell.
            for (std::size_t a = home_begin; a < home_end; ++a) {
              const std::size_t first_b = first_above(id, other_begin, other_end, id[a]);
              if (first_b == other_end) break;
              run(a, first_b, other_end);
            }
          }
        }
      }
    }
  }

  CellGrid grid_;
  std::array<double, 3> lo_;
  std::array<double, 3> length_;
  double rc2_;
  const PairSelection& selection_;
  CellMembers cells_;
  Members m_;
  bool fixed_ = false;
  std::size_t largest_ = 0;       // members of the fullest cell
  std::vector<double> touching_;  // zeros: no face between a cell and itself
};

}  // namespace

bool cell_list_applies(const std::array<double, 3>& box_length, double cutoff) {
  for (const double length : box_length) {
    const double cells = std::floor(length / cutoff);
    if (!(cells >= 3.0 && cells <= kMaxCellsPerAxis)) return false;
  }
  return true;
}

void cell_list_pairs(const PositionArrays& p, const std::array<double, 3>& box_lo,
                     const std::array<double, 3>& box_length, double cutoff, NeighborList& out,
                     const PairSelection& selection, ListParts* spare) {
  if (!cell_list_applies(box_length, cutoff)) {  // no grid of three cells per axis
    minimum_image_pairs(p, box_length, cutoff, out, selection, spare);
    return;
  }
  if (p.size() < 2) {
    out.clear();
    return;
  }
  CellListSearch search(p, box_lo, box_length, cutoff, selection);
  search.list(out, spare);
}

}  // namespace kelbrix
