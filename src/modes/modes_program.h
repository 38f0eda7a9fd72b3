#pragma once

#include <ostream>

namespace kelbrix {

// The whole kelbrix-modes run: returns the exit status (0 done, 1 bad input,
// 2 bad usage).  The report goes to `out` and to the report file; messages go
// to `err`.
int run_modes(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace kelbrix
