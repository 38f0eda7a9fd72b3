#include "modes/modes_options.h"

#include <charconv>
#include <filesystem>
#include <string_view>

#include "modes/certificate.h"
#include "modes/lowest_modes.h"

namespace kelbrix {

namespace {

int parse_count(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1) {
    throw UsageError("--count needs a positive whole number, not '" + std::string(text) + "'");
  }
  return value;
}

template <typename T>
void set_once(std::optional<T>& slot, T value, std::string_view option) {
  if (slot) throw UsageError(std::string(option) + " is given twice");
  slot = std::move(value);
}

}  // namespace

ModesOptions parse_modes_options(int argc, const char* const* argv) {
  ModesOptions options;
  bool have_script = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--help" || word == "-h") {
      options.help = true;
      return options;
    }
    const bool takes_value = word == "--data" || word == "--count" || word == "--vectors" || word == "--out";
    if (takes_value) {
      if (i + 1 >= argc) throw UsageError(std::string(word) + " needs an argument");
      const std::string value = argv[++i];
      if (word == "--data") set_once(options.data_file, value, word);
      if (word == "--count") set_once(options.count, parse_count(value), word);
      if (word == "--vectors") set_once(options.vectors_file, value, word);
      if (word == "--out") set_once(options.out_file, value, word);
    } else if (word.size() > 1 && word[0] == '-') {
      throw UsageError("unknown option '" + std::string(word) + "'");
    } else if (have_script) {
      throw UsageError("one input script only ('" + options.script + "' and '" + std::string(word) + "')");
    } else {
      options.script = word;
      have_script = true;
    }
  }
  if (!have_script) throw UsageError("no input script given");
  return options;
}

std::string default_report_file(const std::string& script) {
  return "modes_" + std::filesystem::path(script).filename().string();
}

std::string report_file(const ModesOptions& options) {
  return options.out_file.value_or(default_report_file(options.script));
}

std::string modes_help_text() {
  return "Usage: kelbrix-modes SCRIPT [--data FILE] [--count K] [--vectors FILE] [--out FILE]\n"
         "\n"
         "Evaluates energy, gradient and exact Hessian once at the point of the data file, as\n"
         "kelbrix reads and evaluates it, and prints a certificate of that point and its lowest\n"
         "modes: the K lowest eigenvalues of the Hessian H and of the mass-weighted Hessian\n"
         "M^-1/2 H M^-1/2 (masses from the Masses section), frequencies sqrt(lambda) and, for\n"
         "units real and metal, wavenumbers in cm^-1.  It does not prompt.\n"
         "\n"
         "  SCRIPT          the input script, read as kelbrix reads it\n"
         "  --data FILE     analyse FILE instead of the script's read_data file, typically\n"
         "                  minimized_SCRIPT, the end point of a kelbrix run\n"
         "  --count K       number of lowest modes (default 20, or 3N when that is smaller)\n"
         "  --vectors FILE  also write the eigenvectors: one block per mode, one line per atom\n"
         "  --out FILE      the report file (default modes_ followed by the script's file name)\n"
         "  --help          this text\n"
         "\n"
         "Certificate:\n"
         "  stationary      the gradient norm (Euclidean) is at most the script's GTOL, the\n"
         "                  second value of its minimize line (1e-4 without one; with a GTOL of\n"
         "                  0 or less, only a zero gradient); otherwise the verdict is \"not a\n"
         "                  stationary point (gradient norm ...)\"; with kspace_style pppm, the\n"
         "                  gradient without its mean per axis, as kelbrix tests it (the mesh\n"
         "                  holds the mean position of the atoms)\n"
         "  zero            an eigenvalue of H with |lambda| <= 1e-8 ||H||inf + 2 sqrt(3) ||g|| / sqrt(I)\n"
         "                  + 1e-12: ||H||inf, the largest absolute row sum of H, bounds every |lambda|;\n"
         "                  the middle term, the reach of the gradient g into the rotations, counts\n"
         "                  only where rotations are rigid-body motions, I being the smallest second\n"
         "                  moment of the atoms about an axis through their centroid.  Expected: 6 in\n"
         "                  an open box, 5 for atoms on a line, 3 for one atom or a periodic box with\n"
         "                  the pair term on; more zero eigenvalues mean flat directions (a lone\n"
         "                  molecule in a periodic box still turns freely)\n"
         "  negative        an eigenvalue of H below -(that tolerance)\n"
         "  verdict         \"local minimum\" (stationary, no negative eigenvalue), \"saddle point\n"
         "                  of index n\" (stationary, n negative ones) or \"not a stationary point\"\n"
         "  The counts cover the K computed eigenvalues; when all K are zero or negative they\n"
         "  are lower bounds (\"at least\"): ask for more with --count.\n"
         "\n"
         "Up to " + std::to_string(kDenseLimit) + " coordinates (3N) LAPACK solves the dense matrix; above that,\n"
         "shift-invert Lanczos works on the sparse matrix with a sparse Cholesky factorization.\n"
         "\n"
         "The report file and the vectors file appear whole or not at all.  OMP_NUM_THREADS sets\n"
         "the number of threads (default: one per processor core, and at most that many).\n"
         "\n"
         "Exit status: 0 done, 1 bad input (a missing or unreadable file, a type without a mass,\n"
         "K larger than 3N, ...), an output file that cannot be written or an eigensolver that\n"
         "does not converge, 2 bad usage (an OMP_NUM_THREADS that is not a positive whole number\n"
         "too).\n";
}

}  // namespace kelbrix
