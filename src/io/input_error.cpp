#include "io/input_error.h"

#include <utility>

namespace kelbrix {

std::string printable(std::string_view text, std::size_t max_length) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string shown;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (k == max_length) {
      // Not inside a UTF-8 sequence: its bytes (all above 0x7f) were copied one for one.
      const auto byte_at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
      for (std::size_t cut = k; cut > 0 && (byte_at(cut) & 0xc0) == 0x80 && byte_at(cut - 1) > 0x7f; --cut) {
        shown.pop_back();
      }
      return shown + "... (" + std::to_string(text.size()) + " characters)";
    }
    const auto byte = static_cast<unsigned char>(text[k]);
    if (byte == '\t') {
      shown += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      shown += {'\\', 'x', hex[byte >> 4], hex[byte & 15]};
    } else {
      shown += text[k];
    }
  }
  return shown;
}

std::string quoted_token(std::string_view token) {
  std::string quoted(1, '\'');
  quoted += printable(token, 40);
  quoted += '\'';
  return quoted;
}

namespace {

// File names come from the user (the prompt, a read_data line) and are bounded
// by the fields that hold them; 200 characters show every one of them whole.
std::string message(const std::string& file, int line, const std::string& cause) {
  if (file.empty()) return cause;
  const std::string shown = printable(file, 200);
  if (line == 0) return shown + ": " + cause;
  return shown + " line " + std::to_string(line) + ": " + cause;
}

}  // namespace

RunError::RunError(std::string file, int line, std::string cause)
    : std::runtime_error(message(file, line, cause)), file_(std::move(file)), line_(line),
      cause_(std::move(cause)) {}

}  // namespace kelbrix
