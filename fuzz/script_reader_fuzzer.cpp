// libFuzzer target: the input script reader on arbitrary bytes.  It must end
// every input either with settings or with a report that names its cause.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "io/script_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kelbrix::fuzz::InputFile script;
  kelbrix::MolecularSystem system;
  kelbrix::RunSettings settings;
  kelbrix::MinimizeLimits limits;
  kelbrix::MinimizeOptions options;
  try {
    kelbrix::read_input_script(script.hold(data, size), system, settings, limits, options);
  } catch (const kelbrix::RunError& error) {
    kelbrix::fuzz::check_report(error);
  }
  return 0;
}
