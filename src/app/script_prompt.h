#pragma once

#include <string>

#include "io/console.h"

namespace kelbrix {

// Writes the prompt for the input script name and reads the name from the
// console as one list-directed item (it ends at the first blank, comma or
// slash unless quoted; at most 100 characters).  Returns the name without
// trailing blanks; throws InputError when the console input ends first.
std::string ask_script_name(Console& console);

}  // namespace kelbrix
