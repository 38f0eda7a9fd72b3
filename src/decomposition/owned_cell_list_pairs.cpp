#include "decomposition/owned_pairs.h"

#include <vector>

#include "neighbor/cell_list_builder.h"
#include "neighbor/list_parts.h"

namespace kelbrix {

namespace {

// Where each pair of `list` goes so that the pairs of each first atom
// follow one another, first atoms in `first`'s order (0 .. held - 1) and
// each one's pairs in list order: the Hessian's assembly and the
// evaluations then walk each own atom's row once.
std::vector<std::uint32_t> places_by_first(const std::vector<std::int32_t>& first, std::size_t held) {
  constexpr std::uint32_t kUnseen = ~std::uint32_t{0};
  std::vector<std::uint32_t> rank(held, kUnseen);
  std::vector<std::uint32_t> start;
  for (const std::int32_t a : first) {
    std::uint32_t& r = rank[static_cast<std::size_t>(a)];
    if (r == kUnseen) {
      r = static_cast<std::uint32_t>(start.size());
      start.push_back(0);
    }
    ++start[r];
  }
  std::uint32_t sum = 0;
  for (std::uint32_t& s : start) {
    const std::uint32_t count = s;
    s = sum;
    sum += count;
  }
  std::vector<std::uint32_t> place(first.size());
  for (std::size_t k = 0; k < first.size(); ++k) place[k] = start[rank[static_cast<std::size_t>(first[k])]]++;
  return place;
}

void move_to_places(std::vector<std::int32_t>& column, const std::vector<std::uint32_t>& place) {
  std::vector<std::int32_t> moved(column.size());
  for (std::size_t k = 0; k < column.size(); ++k) moved[place[k]] = column[k];
  column = std::move(moved);
}

}  // namespace

NeighborList owned_cell_list_pairs(const HeldInIdOrder& held, const std::array<double, 3>& box_lo,
                                   const std::array<double, 3>& box_length, double cutoff, std::size_t& found) {
  NeighborList list;
  // A tenth more than before: the room is only address space until written.
  for (auto* column : {&list.pair_first, &list.pair_second, &list.shift_x, &list.shift_y, &list.shift_z}) {
    column->reserve(found + found / 10);
  }
  ListParts parts;
  cell_list_pairs(held.position, box_lo, box_length, cutoff, list, PairSelection::first_atoms(held.own), &parts);
  parts = {};
  found = list.pair_first.size();
  for (std::int32_t& first : list.pair_first) --first;  // 0-based for the regrouping
  for (std::int32_t& second : list.pair_second) second = held.id[static_cast<std::size_t>(second - 1)];
  const std::vector<std::uint32_t> place = places_by_first(list.pair_first, held.id.size());
  for (auto* column : {&list.pair_first, &list.pair_second, &list.shift_x, &list.shift_y, &list.shift_z}) {
    move_to_places(*column, place);
  }
  for (std::int32_t& first : list.pair_first) first = held.id[static_cast<std::size_t>(first)];
  list.pair_count = static_cast<int>(found);
  return list;
}

}  // namespace kelbrix
