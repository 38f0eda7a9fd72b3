#include "io/minimized_data_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>

#include "io/command_line.h"
#include "io/input_error.h"
#include "io/records.h"

namespace kelbrix {
namespace {

using records::format_f;
using records::format_i;

// A table double truncated toward zero; values beyond any field print as asterisks.
std::int64_t truncated(double value) {
  constexpr double limit = 1e15;
  if (std::isnan(value)) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(std::clamp(value, -limit, limit)));
}

std::string atom_record(const Table& atoms, int row) {
  std::string record = format_i(truncated(atoms(row, atom_column::id)), 6);
  record += format_i(truncated(atoms(row, atom_column::molecule)), 6);
  record += format_i(truncated(atoms(row, atom_column::type)), 6);
  record += format_f(atoms(row, atom_column::charge), 16, 13);
  for (int column : {atom_column::x, atom_column::y, atom_column::z}) {
    record += "   ";
    record += format_f(atoms(row, column), 20, 13);
  }
  return record;
}

void append_record(std::string& out, std::string_view record) {
  out += record;
  out += '\n';
}

[[noreturn]] void end_of_file(const records::RecordStream& data, const std::string& what) {
  throw InputError(data.file_name() + ": end of file after line " + std::to_string(data.line_number()) + " " +
                   what + " while writing the minimized data file");
}

// The whole output, built before anything is written so that a failure leaves no partial file.
std::string minimized_contents(const MolecularSystem& system) {
  const std::string& name = system.data_file_name;
  std::ifstream stream(name);
  if (!stream) throw InputError(name + ": cannot open the data file (no such file or not readable)");
  records::RecordStream data(stream, name);
  std::string out;
  std::string line;
  for (;;) {
    if (!data.read_record(line)) end_of_file(data, "before the Atoms heading");
    const std::string copy_line = records::fit_field(line, line_field_length);
    append_record(out, copy_line);
    if (remove_leading_blanks(copy_line, 9).rfind("Atoms", 0) == 0) break;
  }
  append_record(out, " ");
  for (int i = 1; i <= system.atom_count; ++i) {
    append_record(out, atom_record(system.atoms, i));
    std::string passed_over;
    if (data.read_list({records::ListItem::text(passed_over, 1)}) == records::ReadStatus::end_of_file) {
      end_of_file(data, "in the Atoms section");
    }
  }
  while (data.read_record(line)) append_record(out, records::fit_field(line, line_field_length));
  return out;
}

}  // namespace

std::string minimized_file_name(const std::string& script_name) {
  const std::string joined = "minimized_" + records::fit_field(script_name, script_name_length);
  return std::string(records::trim_right(std::string_view(joined).substr(0, 50)));
}

void write_minimized_data_file(const MolecularSystem& system) {
  const std::string contents = minimized_contents(system);
  const std::string output_name = minimized_file_name(system.script_name);
  std::ofstream output(output_name, std::ios::binary | std::ios::trunc);
  output << contents;
  output.close();
  if (!output) throw InputError(output_name + ": cannot write the minimized data file");
}

}  // namespace kelbrix
