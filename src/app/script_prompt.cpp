#include "app/script_prompt.h"

#include "io/input_error.h"
#include "io/records.h"
#include "model/molecular_system.h"

namespace kelbrix {

namespace {

const char* const prompt_text =
    "Please give us your input file name (note that for this version Pair coefficients must be explicitely "
    "given with an increasing order)";

}  // namespace

void write_script_prompt(Console& console) {
  console.write_record(records::ListRecord().text(prompt_text).str());
  console.out.flush();
}

std::string ask_script_name(Console& console) {
  write_script_prompt(console);
  records::RecordStream input(console.in, "the console");
  std::string name = records::fit_field("", script_name_length);
  if (input.read_list({records::ListItem::text(name, script_name_length)}) == records::ReadStatus::end_of_file) {
    throw InputError("the console", "end of input while waiting for the input script name");
  }
  return std::string(records::trim_right(name));
}

}  // namespace kelbrix
