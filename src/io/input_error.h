#pragma once

#include <stdexcept>
#include <string>

namespace kelbrix {

// A run cannot go on: bad or missing input, or a file that cannot be opened or
// written.  The message names the file, the line where there is one, and the cause.
// The program's entry point prints it on standard error and exits non-zero.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The script uses an unsupported command or style: the message and the pause have
// already been given, the run ends with no further output and a non-zero status.
class UnsupportedCommandStop : public std::exception {
 public:
  const char* what() const noexcept override { return "unsupported command"; }
};

}  // namespace kelbrix
