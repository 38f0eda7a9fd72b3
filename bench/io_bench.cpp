// Times the data file reader and the minimized data file writer on generated
// chains of N atoms (N-1 bonds, N-2 angles), for several N, in a temporary
// directory.  Usage: io_bench [largest N, default 200000]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "io/data_file_reader.h"
#include "io/minimized_data_writer.h"
#include "io/records.h"

namespace {

// Writes a generated chain as a data file, reads it back and writes the minimized form, timing the
// last two steps for growing sizes. The reader fills the system that the writer then saves, so the
// read must come first. File names are relative, so main works inside a temporary directory and
// removes it at the end.
void write_chain(const std::string& name, int n) {
  std::ofstream out(name);
  out << "Generated chain\n\n " << n << " atoms\n " << n - 1 << " bonds\n " << n - 2
      << " angles\n 1 atom types\n 1 bond types\n 1 angle types\n\n"
      << "0 1000 xlo xhi\n0 1000 ylo yhi\n0 1000 zlo zhi\n\nBond Coeffs\n\n1 300.0 1.5\n\n"
      << "Angle Coeffs\n\n1 50.0 109.5\n\nAtoms # full\n\n";
  for (int i = 1; i <= n; ++i) {
    // Atoms fill a 100 by 100 grid layer by layer, 1.5 apart: atom 12345 lies at 67.5, 34.5, 1.5.
    out << i << " 1 1 0.0 " << (i % 100) * 1.5 << ' ' << (i / 100 % 100) * 1.5 << ' ' << i / 10000 * 1.5 << '\n';
  }
  out << "\nBonds\n\n";
  for (int i = 1; i < n; ++i) out << i << " 1 " << i << ' ' << i + 1 << '\n';
  out << "\nAngles\n\n";
  // Stops at i = n - 2, which matches the angle count promised in the header.
  for (int i = 1; i + 1 < n; ++i) out << i << " 1 " << i << ' ' << i + 1 << ' ' << i + 2 << '\n';
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int largest = argc > 1 ? std::atoi(argv[1]) : 200000;
  const auto previous = std::filesystem::current_path();
  const auto directory = std::filesystem::temp_directory_path() / "kelbrix_io_bench";
  std::filesystem::create_directories(directory);
  std::filesystem::current_path(directory);
  std::printf("%10s %12s %14s %12s %14s\n", "atoms", "read s", "read us/atom", "write s", "write us/atom");
  // Sizes grow fourfold from a sixteenth of the largest: 12500, 50000 and 200000 by default. A
  // largest size that 16 doesn't divide isn't reached exactly.
  for (int n = largest / 16; n <= largest; n *= 4) {
    write_chain("chain.data", n);
    kelbrix::MolecularSystem system;
    kelbrix::RunSettings settings;
    system.data_file_name = "chain.data";
    system.script_name = kelbrix::records::fit_field("chain.in", kelbrix::script_name_length);
    // The clock starts after the file has been generated and the names set, so only the reader is
    // measured.
    auto start = std::chrono::steady_clock::now();
    kelbrix::read_data_file(system, settings);
    const double read = seconds_since(start);
    start = std::chrono::steady_clock::now();
    kelbrix::write_minimized_data_file(system);
    const double write = seconds_since(start);
    // Time per atom stays level across the sizes if the work grows linearly.
    std::printf("%10d %12.3f %14.3f %12.3f %14.3f\n", n, read, 1e6 * read / n, write, 1e6 * write / n);
  }
  // Steps out of the directory before deleting it, so the process isn't left in one that no longer
  // exists.
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(directory);
  return 0;
}
