#pragma once

#include <string>
#include <string_view>

namespace kelbrix {

// Gives the file `path` the whole of `contents` at once: they are written to a
// temporary file in the same folder, which is then renamed over `path`.  A
// reader opening `path` sees the old contents or the new, never a part, and a
// run killed while writing leaves the old file.  Throws OutputError naming
// `path` and `what` ("the minimized data file") when it cannot.
void replace_file_contents(const std::string& path, std::string_view contents, const std::string& what);

// Throws OutputError (`what`, as above) unless replace_file_contents could
// write `path`: the folder takes a new file and `path` is not a folder.
// Creates nothing that outlasts the check.
void require_replaceable(const std::string& path, const std::string& what);

}  // namespace kelbrix
