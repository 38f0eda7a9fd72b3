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

// A script line whose command or style the program does not support.  The
// command is the command word, or for a style command the word and its style
// ("bond_style hybrid").  The entry point gives the console message and the
// pause, then reports it like any other input error.
class UnsupportedCommand : public InputError {
 public:
  UnsupportedCommand(std::string file, int line, std::string command)
      : InputError(file + " line " + std::to_string(line) + ": " + command + " is not supported"),
        file_(std::move(file)), line_(line), command_(std::move(command)) {}

  const std::string& file() const { return file_; }
  int line() const { return line_; }
  const std::string& command() const { return command_; }

 private:
  std::string file_;
  int line_;
  std::string command_;
};

}  // namespace kelbrix
