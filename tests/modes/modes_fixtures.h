#pragma once

// Small input scripts and data files for the modes tests, written into the
// test's temporary directory.

#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "io/data_file_reader.h"
#include "io/temp_directory.h"
#include "io/script_reader.h"
#include "modes/hessian_at_point.h"
#include "modes/modes_program.h"

namespace kelbrix::testing {

using Position = std::array<double, 3>;

// A data file in the full atom style, built section by section.
struct DataFile {
  std::array<double, 2> box{-20.0, 20.0};
  std::vector<double> masses;  // per type; empty: no Masses section
  int atom_types = 1;
  std::vector<std::array<double, 2>> bond_coeffs;      // K, r0
  std::vector<std::array<double, 2>> angle_coeffs;     // K, theta0 (degrees)
  std::vector<std::array<double, 3>> dihedral_coeffs;  // K, d, n
  std::vector<std::pair<int, Position>> atoms;         // type, position
  std::vector<double> charges;                         // per atom; empty: every charge 0
  std::vector<std::array<int, 3>> bonds;               // type, i, j
  std::vector<std::array<int, 4>> angles;              // type, i, vertex, k
  std::vector<std::array<int, 5>> dihedrals;           // type, i, j, k, l

  int add_atom(int type, Position p) {
    atoms.emplace_back(type, p);
    return static_cast<int>(atoms.size());
  }

  std::string text() const {
    std::ostringstream out;
    out.precision(17);
    out << "modes test\n\n" << atoms.size() << " atoms\n" << bonds.size() << " bonds\n" << angles.size()
        << " angles\n" << dihedrals.size() << " dihedrals\n" << atom_types << " atom types\n"
        << bond_coeffs.size() << " bond types\n" << angle_coeffs.size() << " angle types\n"
        << dihedral_coeffs.size() << " dihedral types\n\n";
    for (const char* axis : {"x", "y", "z"}) out << box[0] << " " << box[1] << " " << axis << "lo " << axis << "hi\n";
    if (!masses.empty()) {
      out << "\nMasses\n\n";
      for (std::size_t t = 0; t < masses.size(); ++t) out << t + 1 << " " << masses[t] << "\n";
    }
    section(out, "Bond Coeffs", bond_coeffs);
    section(out, "Angle Coeffs", angle_coeffs);
    section(out, "Dihedral Coeffs", dihedral_coeffs);
    out << "\nAtoms\n\n";
    for (std::size_t a = 0; a < atoms.size(); ++a) {
      const auto& [type, p] = atoms[a];
      out << a + 1 << " 1 " << type << " ";
      if (charges.empty()) out << "0.0";
      else out << charges[a];
      out << " " << p[0] << " " << p[1] << " " << p[2] << "\n";
    }
    section(out, "Bonds", bonds);
    section(out, "Angles", angles);
    section(out, "Dihedrals", dihedrals);
    return out.str();
  }

 private:
  // A numbered line per row: coefficient rows, or type and atoms of a term.
  template <typename T, std::size_t N>
  static void section(std::ostringstream& out, const char* heading, const std::vector<std::array<T, N>>& rows) {
    if (rows.empty()) return;
    out << "\n" << heading << "\n\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
      out << r + 1;
      for (T v : rows[r]) out << " " << v;
      out << "\n";
    }
  }
};

// An input script for `data_file`: open box and no pair term unless told.
struct Script {
  std::string units = "real";
  bool periodic = false;
  double pair_cutoff = 0.0;                         // 0: pair_style none
  int pair_types = 1;
  std::vector<std::array<double, 2>> pair_coeffs;  // epsilon, sigma per type pair, packed order
  std::string gtol = "1.0e-6";
  bool minimize_line = true;

  std::string text(const std::string& data_file) const {
    std::ostringstream out;
    out.precision(17);
    out << "units " << units << "\nboundary " << (periodic ? "p p p" : "f f f") << "\n";
    if (pair_cutoff > 0.0) {
      out << "pair_style lj/cut " << pair_cutoff << "\n";
      std::size_t row = 0;
      for (int i = 1; i <= pair_types; ++i)
        for (int j = i; j <= pair_types && row < pair_coeffs.size(); ++j, ++row) {
          out << "pair_coeff " << i << " " << j << " " << pair_coeffs[row][0] << " " << pair_coeffs[row][1] << "\n";
        }
    } else {
      out << "pair_style none\n";
    }
    out << "bond_style harmonic\nangle_style harmonic\ndihedral_style harmonic\nread_data " << data_file << "\n";
    if (minimize_line) out << "minimize 1.0e-8 " << gtol << " 100 1000\n";
    return out.str();
  }
};

// Writes the script as "in.test" and the data file as "test.data" in the
// working directory.
inline void write_case(const Script& script, const DataFile& data) {
  write_file("test.data", data.text());
  write_file("in.test", script.text("test.data"));
}

// The case read and evaluated once, as kelbrix-modes does before solving.
struct EvaluatedCase {
  MolecularSystem system;
  RunSettings settings;
  PointEvaluation point;
};

inline EvaluatedCase evaluate_case() {
  EvaluatedCase c;
  MinimizeLimits limits;
  MinimizeOptions options;
  read_input_script("in.test", c.system, c.settings, limits, options);
  read_data_file(c.system, c.settings);
  c.point = evaluate_at_point(c.system, c.settings);
  return c;
}

inline ModesAnalysis analyse(int count = 0) {
  ModesOptions options;
  options.script = "in.test";
  if (count > 0) options.count = count;
  return analyse_modes(options);
}

// A kelbrix-modes run on the command line `words`: exit status and both streams.
struct ProgramRun {
  int status = 0;
  std::string out;
  std::string err;
};

inline ProgramRun run_program(std::vector<std::string> words) {
  words.insert(words.begin(), "kelbrix-modes");
  std::vector<const char*> argv;
  for (const auto& w : words) argv.push_back(w.c_str());
  std::ostringstream out, err;
  const int status = run_modes(static_cast<int>(argv.size()), argv.data(), out, err);
  return {status, out.str(), err.str()};
}

// side^3 water-like molecules `spacing` apart on a grid, each turned by
// angles from the golden ratio: O-H bonds of length `bond`, half the H-O-H
// angle `half` (radians); atom types 1 (O) and 2 (H), bond and angle type 1.
// With `charges` (of O, H, H), every molecule carries them.
inline void add_turned_waters(DataFile& data, int side, double spacing, double bond, double half,
                              const std::array<double, 3>* charges = nullptr) {
  int m = 0;
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j)
      for (int k = 0; k < side; ++k, ++m) {
        const double a = 2.0 * M_PI * std::fmod(0.618034 * (m + 1), 1.0);
        const double b = M_PI * std::fmod(0.414214 * (m + 1), 1.0);
        const Position u{std::cos(a) * std::sin(b), std::sin(a) * std::sin(b), std::cos(b)};
        const Position w{-std::sin(a), std::cos(a), 0.0};  // perpendicular to u
        const Position o{(i + 0.5) * spacing, (j + 0.5) * spacing, (k + 0.5) * spacing};
        Position h1, h2;
        for (int c = 0; c < 3; ++c) {
          h1[c] = o[c] + bond * (std::cos(half) * u[c] + std::sin(half) * w[c]);
          h2[c] = o[c] + bond * (std::cos(half) * u[c] - std::sin(half) * w[c]);
        }
        const int first = data.add_atom(1, o);
        data.add_atom(2, h1);
        data.add_atom(2, h2);
        if (charges) data.charges.insert(data.charges.end(), charges->begin(), charges->end());
        data.bonds.push_back({1, first, first + 1});
        data.bonds.push_back({1, first, first + 2});
        data.angles.push_back({1, first + 1, first, first + 2});
      }
}

}  // namespace kelbrix::testing
