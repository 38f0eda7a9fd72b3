#include "io/minimized_data_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <ostream>

#include "io/atom_lines.h"
#include "io/atomic_file.h"
#include "io/data_file_source.h"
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

// The fixed layout runs a field into the one before it when the value fills its
// field (a negative charge below 10 in magnitude, a six-digit id) and prints
// asterisks when it does not fit, which would leave a file that cannot be read
// back.  Such values keep their column and are separated by a blank: an integer
// is written in full behind one blank, a real loses decimals until it fits.
bool fills_field(const std::string& field) { return !field.empty() && field.front() != ' '; }

std::string separated_integer(std::int64_t value, int width, bool first) {
  std::string field = format_i(value, width);
  if (!fills_field(field)) return field;
  const std::string digits = std::to_string(value);
  if (first && static_cast<int>(digits.size()) <= width) return field;
  return first ? digits : " " + digits;
}

std::string separated_real(double value, int width, int decimals, bool needs_blank) {
  std::string field = format_f(value, width, decimals);
  const auto readable = [&](const std::string& f) {
    return f.find('*') == std::string::npos && (!needs_blank || !fills_field(f));
  };
  for (int d = decimals; !readable(field) && d > 0; --d) field = format_f(value, width, d - 1);
  if (readable(field)) return field;
  char widened[64];
  std::snprintf(widened, sizeof widened, " %.*f", decimals, value);
  return widened;
}

// The atom line of row `row` in the columns of the data file's atom style; the
// full style's line is Kelbrix's own fixed layout, without image counts.
std::string atom_record(const MolecularSystem& system, int row) {
  const Table& atoms = system.atoms;
  const AtomLineLayout& layout = system.atom_lines;
  const AtomColumns columns = atom_columns(layout.style);
  std::string record = separated_integer(truncated(atoms(row, atom_column::id)), 6, true);
  if (columns.molecule) record += separated_integer(truncated(atoms(row, atom_column::molecule)), 6, false);
  record += separated_integer(truncated(atoms(row, atom_column::type)), 6, false);
  if (columns.charge) record += separated_real(atoms(row, atom_column::charge), 16, 13, true);
  for (int column : {atom_column::x, atom_column::y, atom_column::z}) {
    record += "   ";
    record += separated_real(atoms(row, column), 20, 13, false);
  }
  const auto image = static_cast<std::size_t>(row - 1);
  if (layout.style != AtomStyle::full && layout.image_flags && image < layout.images.size()) {
    for (const std::int32_t count : layout.images[image]) {
      record += ' ';
      record += separated_integer(count, 5, false);
    }
  }
  return record;
}

// A copied line keeps Kelbrix's 100-character record, padded with blanks; a
// longer line is copied whole rather than cut.
std::string copied(const std::string& line) {
  return line.size() > line_field_length ? line : records::fit_field(line, line_field_length);
}

void append_record(std::ostream& out, std::string_view record) {
  out << record << '\n';
}

[[noreturn]] void end_of_file(const records::RecordStream& data, const std::string& what) {
  throw InputError(data.file_name(), "end of file after line " + std::to_string(data.line_number()) + " " + what +
                                         " while writing the minimized data file");
}

// The whole output, streamed into the temporary file that replaces the old
// one only once every byte is written, so that a failure leaves no partial
// file (and the contents, as large as the data file, are not held at once).
void write_minimized_contents(const MolecularSystem& system, AtomLineSource* source, std::ostream& out) {
  const std::string& name = system.data_file_name;
  const std::unique_ptr<std::istream> stream = open_data_text(name);
  records::RecordStream data(*stream, name);
  std::string line;
  // The Atoms heading is the line the reader found; a system not read from the
  // file takes the first line that starts with "Atoms".
  const int heading = system.atom_lines.heading_line;
  for (;;) {
    if (!data.read_record(line)) end_of_file(data, "before the Atoms heading");
    const std::string copy_line = copied(line);
    append_record(out, copy_line);
    if (heading > 0 ? data.line_number() == heading
                    : remove_leading_blanks(copy_line, 9).rfind("Atoms", 0) == 0) {
      break;
    }
  }
  append_record(out, " ");
  const int run = source ? source->run_length() : system.atom_count;
  for (int first = 1; first <= system.atom_count; first += run) {
    const int last = first + std::min(run, system.atom_count - first + 1);
    if (source) {
      out << source->lines(first, last);
    } else {
      for (int i = first; i < last; ++i) append_record(out, atom_record(system, i));
    }
    for (int i = first; i < last; ++i) {
      std::string passed_over;
      if (data.read_list({records::ListItem::text(passed_over, 1)}) == records::ReadStatus::end_of_file) {
        end_of_file(data, "in the Atoms section");
      }
    }
  }
  while (data.read_record(line)) append_record(out, copied(line));
}

}  // namespace

std::string minimized_file_name(const std::string& script_name) {
  const std::string joined = "minimized_" + records::fit_field(script_name, script_name_length);
  return std::string(records::trim_right(std::string_view(joined).substr(0, 50)));
}

std::string minimized_atom_lines(const MolecularSystem& system, int first, int last) {
  std::string lines;
  for (int i = first; i < last; ++i) {
    lines += atom_record(system, i);
    lines += '\n';
  }
  return lines;
}

void write_minimized_data_file(const MolecularSystem& system, AtomLineSource* source) {
  replace_file_with(minimized_file_name(system.script_name), "the minimized data file",
                    [&system, source](std::ostream& out) { write_minimized_contents(system, source, out); });
}

}  // namespace kelbrix
