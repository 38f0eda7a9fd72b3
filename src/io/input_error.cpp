#include "io/input_error.h"

#include <utility>

namespace kelbrix {

namespace {

std::string message(const std::string& file, int line, const std::string& cause) {
  if (file.empty()) return cause;
  if (line == 0) return file + ": " + cause;
  return file + " line " + std::to_string(line) + ": " + cause;
}

}  // namespace

RunError::RunError(std::string file, int line, std::string cause)
    : std::runtime_error(message(file, line, cause)), file_(std::move(file)), line_(line),
      cause_(std::move(cause)) {}

}  // namespace kelbrix
