/*
 * Splits a script line, cut to a 100-character field with up to nine leading blanks removed, into
 * a command word and its arguments, from which first_argument can take the first word.
 */
#include "io/command_line.h"

#include "io/records.h"

namespace kelbrix {

std::string remove_leading_blanks(std::string_view line, std::size_t at_most) {
  const std::string field = records::fit_field(line, line_field_length);
  std::size_t removed = 0;
  while (removed < at_most && field[removed] == ' ') ++removed;
  return records::fit_field(std::string_view(field).substr(removed), line_field_length);
}

CommandLine split_command_line(std::string_view line) {
  CommandLine command;
  command.text = remove_leading_blanks(line, 9);
  // A tenth leading blank stays in the text; the first blank is then at position 0 and the command
  // word comes out empty.
  const std::size_t blank = command.text.find(' ');
  if (blank == std::string::npos) {  // no blank at all: no command word
    command.args = command.text;
  } else {
    command.word = command.text.substr(0, blank);
    command.args = command.text.substr(blank + 1);
  }
  return command;
}

std::string first_argument(std::string_view args) {
  const std::size_t start = args.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  const std::size_t end = args.find(' ', start);
  return std::string(args.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

}  // namespace kelbrix
