#pragma once

#include <string>
#include <string_view>

namespace kelbrix {

// Length of one script line and of one copied data file line.
inline constexpr std::size_t line_field_length = 100;

// A script line taken apart: the text with its leading blanks removed (at most
// nine), the command word before its first blank and the arguments after it.
struct CommandLine {
  std::string text;  // 100 characters
  std::string word;
  std::string args;
};

// The 100-character field of `line` with up to `at_most` leading blanks removed.
std::string remove_leading_blanks(std::string_view line, std::size_t at_most);

CommandLine split_command_line(std::string_view line);

// The first word of the arguments: leading blanks skipped, up to the next blank.
std::string first_argument(std::string_view args);

}  // namespace kelbrix
