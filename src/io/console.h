#pragma once

#include <istream>
#include <ostream>
#include <string>

namespace kelbrix {

// The user's console: records go to `out`, the script name and the Enter key
// of a pause come from `in`.
struct Console {
  std::istream& in;
  std::ostream& out;
  // False when the script name came from the command line: a pause then prints
  // its text and goes on, so that a shell script or a batch job never blocks
  // and standard input is left alone.
  bool waits_for_enter = true;

  // Writes one record followed by the line end.
  void write_record(const std::string& record) { out << record << '\n'; }

  // Waits until the user presses Enter; the end of the input counts as Enter.
  void pause() {
    write_record(" Press Enter to continue.");
    out.flush();
    if (!waits_for_enter) return;
    std::string ignored;
    std::getline(in, ignored);
  }
};

}  // namespace kelbrix
