#include "modes/script_adapter.h"

#include <sstream>

#include "io/console.h"
#include "io/input_error.h"
#include "io/script_reader.h"

namespace kelbrix {

namespace {

// The script name as one quoted list-directed item (a doubled mark stands for one).
std::string quoted(const std::string& name) {
  std::string text = "\"";
  for (char c : name) text += c == '"' ? std::string("\"\"") : std::string(1, c);
  return text + "\"\n";
}

// The line number in the reader's stop message " Input file line  <n> is not ...".
std::string stopped_line(const std::string& console_text) {
  std::istringstream record(console_text);
  std::string input, file, line;
  long number = 0;
  record >> input >> file >> line >> number;
  return std::to_string(number);
}

}  // namespace

void read_script_without_prompt(const std::string& script_file, MolecularSystem& system, RunSettings& settings,
                                MinimizeRecord& limits) {
  if (script_file.size() > static_cast<std::size_t>(script_name_length)) {
    throw InputError(script_file + ": the input script name is longer than " +
                     std::to_string(script_name_length) + " characters");
  }
  if (script_file.find('\n') != std::string::npos) throw InputError("the input script name holds a line end");
  std::istringstream answer(quoted(script_file));
  std::ostringstream discarded;
  Console console{answer, discarded};
  try {
    read_input_script(system, settings, limits, console);
  } catch (const UnsupportedCommandStop&) {
    // The reader has written its stop message to the console; say it on standard error instead.
    const std::string text = discarded.str();
    const std::size_t stop = text.find("Input file line");
    throw InputError(script_file + " line " + stopped_line(text.substr(stop == std::string::npos ? 0 : stop)) +
                     ": this command or style is not supported");
  }
}

}  // namespace kelbrix
