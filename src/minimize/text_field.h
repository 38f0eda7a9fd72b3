#pragma once

// The blank-padded 60-character text fields of the task protocol.

#include <cstddef>
#include <string>
#include <string_view>

namespace kelbrix {

inline constexpr std::size_t task_field_length = 60;

// `text` cut or blank-padded to `length` characters.
inline std::string text_field(std::string_view text, std::size_t length = task_field_length) {
  std::string field(text.substr(0, length));
  field.resize(length, ' ');
  return field;
}

// Equality of two fields with trailing blanks ignored.
inline bool same_text(std::string_view a, std::string_view b) {
  const auto trimmed = [](std::string_view t) {
    const std::size_t last = t.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view{} : t.substr(0, last + 1);
  };
  return trimmed(a) == trimmed(b);
}

}  // namespace kelbrix
