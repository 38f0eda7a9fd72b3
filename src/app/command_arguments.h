#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelbrix {

// What the command line asks of the program.
struct CommandRequest {
  enum class Action {
    run,        // a minimization, with the script named here or asked at the prompt
    help,       // print help_text() and end
    version,    // print version_text() and end
    bad_usage,  // print `problem` and end with exit status 2
  };
  Action action = Action::run;
  std::optional<std::string> script_name;
  std::string problem;
};

// Reads the arguments after the program name: none (the prompt asks for the
// script), one script name, "-h"/"--help" or "--version".  "--" ends the
// options, so that a script whose name starts with "-" can be named.  Any
// unknown option, a second name, an empty name, a name with a "/" or a name
// longer than a script name can be is bad usage: the program reads its script
// and writes the minimized file after it in the working directory.
CommandRequest read_command_line(const std::vector<std::string>& arguments);

// The --help text: usage, inputs, outputs, pauses and exit statuses.
const std::string& help_text();

// "kelbrix " and the version, with the line end.
std::string version_text();

}  // namespace kelbrix
