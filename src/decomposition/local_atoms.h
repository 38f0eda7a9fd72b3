#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kelbrix {

// One atom as a process holds it: its id (1-based), its position as its
// owner has it, and the whole box lengths `shift` of the image in use, which
// stands at position + shift * box length.
struct LocalAtom {
  std::int32_t id = 0;
  std::array<double, 3> position{0.0, 0.0, 0.0};
  std::array<std::int32_t, 3> shift{0, 0, 0};
};

// What one process holds: its own atoms, each at its home image, first, then
// the ghost copies it received.
struct LocalAtoms {
  std::vector<LocalAtom> atoms;
  std::size_t owned = 0;
};

}  // namespace kelbrix
