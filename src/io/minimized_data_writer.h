#pragma once

#include <string>
#include <string_view>

#include "model/molecular_system.h"

namespace kelbrix {

// "minimized_" followed by the script name, cut to 50 characters, trailing blanks removed.
std::string minimized_file_name(const std::string& script_name);

// The atom lines of rows first .. last - 1 (1-based) as the minimized data
// file holds them, each ended by a newline.
std::string minimized_atom_lines(const MolecularSystem& system, int first, int last);

// Where the writer takes the atom lines from, in row order, a run of
// run_length() rows at a time (the last run may be shorter): the lines of
// minimized_atom_lines, made elsewhere (by the processes of a shared run).
class AtomLineSource {
 public:
  virtual ~AtomLineSource() = default;
  virtual int run_length() const = 0;
  // The lines of rows first .. last - 1; valid until the next call.
  virtual std::string_view lines(int first, int last) = 0;
};

// Copies the data file with its atom section replaced by the final atom table
// (the lines of `source`, when given, else made here).  The file appears
// whole or not at all (replace_file_contents).
void write_minimized_data_file(const MolecularSystem& system, AtomLineSource* source = nullptr);

}  // namespace kelbrix
