#pragma once

#include <string>

#include "io/console.h"

namespace kelbrix {

// Writes the prompt for the input script name and reads the name from the
// console as one list-directed item (it ends at the first blank, comma or
// slash unless quoted; at most 100 characters).  Returns the name without
// trailing blanks; throws InputError when the console input ends first.
std::string ask_script_name(Console& console);

// Writes the prompt alone, for a name given on the command line, so that the
// console output is that of a run whose name was typed.
void write_script_prompt(Console& console);

}  // namespace kelbrix
