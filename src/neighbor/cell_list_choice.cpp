#include "neighbor/cell_list_choice.h"

#include "neighbor/pair_builders.h"

namespace kelbrix {

bool choose_cell_list(const std::array<double, 3>& box_length, double pair_cutoff) {
  return cell_list_applies(box_length, pair_cutoff);
}

}  // namespace kelbrix
