#include "io/data_file_reader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "io/input_error.h"
#include "io/records.h"
#include "io/temp_directory.h"

namespace kelbrix {
namespace {

using testing::input_error_of;
using testing::replaced;
using testing::write_file;

// Line numbers are noted on the right for the error cases below.
const std::string base_data =
    "Test system written by hand\n"  // 1
    "\n"                             // 2
    "     3 atoms\n"                 // 3
    "     2 bonds\n"                 // 4
    "     1 angles\n"                // 5
    "\n"                             // 6
    "     2 atom types\n"            // 7
    "     2 bond types\n"            // 8
    "     1 angle types\n"           // 9
    "\n"                             // 10
    "-20.0 20.0 xlo xhi\n"           // 11
    "-10.0 10.0 ylo yhi\n"           // 12
    "0.0 30.0 zlo zhi\n"             // 13
    "\n"                             // 14
    "Masses\n"                       // 15
    "\n"                             // 16
    "1 12.011\n"                     // 17
    "2 1.008\n"                      // 18
    "\n"                             // 19
    "Bond Coeffs # harmonic\n"       // 20
    "\n"                             // 21
    "2 300.0 1.5\n"                  // 22
    "1 400.0 1.0\n"                  // 23
    "\n"                             // 24
    "Angle Coeffs\n"                 // 25
    "\n"                             // 26
    "1 50.0 109.5 # comment\n"       // 27
    "\n"                             // 28
    "Atoms # full\n"                 // 29
    "\n"                             // 30
    "3 1 2 0.4 1.0 2.0 3.0 1 0 -1\n"  // 31
    "1 1 1 -0.8347 0.0 0.0 0.0\n"    // 32
    "2 1 2 0.4 1.5 0.0 0.0\n"        // 33
    "\n"                             // 34
    "Velocities\n"                   // 35
    "\n"                             // 36
    "1 0.0 0.0 0.0\n"                // 37
    "2 0.0 0.0 0.0\n"                // 38
    "3 0.0 0.0 0.0\n"                // 39
    "\n"                             // 40
    "Bonds\n"                        // 41
    "\n"                             // 42
    "1 1 1 2\n"                      // 43
    "2 2 1 3\n"                      // 44
    "\n"                             // 45
    "Angles\n"                       // 46
    "\n"                             // 47
    "1 1 2 1 3\n";                   // 48

class DataFileReader : public testing::TempDirectoryTest {
 protected:
  void read(const std::string& text) {
    write_file("system.data", text);
    system.data_file_name = "system.data";
    system.script_name = records::fit_field("run.in", 100);
    read_data_file(system, settings);
  }
  std::string error_of(const std::string& text) {
    return input_error_of([&] { read(text); });
  }

  MolecularSystem system;
  RunSettings settings;
};

TEST_F(DataFileReader, ReadsCountsBoxAtomsAndTopology) {
  read(base_data);
  EXPECT_EQ(system.atom_count, 3);
  EXPECT_EQ(system.bond_count, 2);
  EXPECT_EQ(system.angle_count, 1);
  EXPECT_EQ(system.dihedral_count, 0);
  EXPECT_EQ(system.atom_type_count, 2);
  EXPECT_EQ(system.improper_type_count, 0);
  EXPECT_EQ(system.box_lo[0], -20.0);  // the line that ended the header
  EXPECT_EQ(system.box_hi[0], 20.0);
  EXPECT_EQ(system.box_hi[2], 30.0);
  EXPECT_EQ(system.box_length[1], 20.0);
  EXPECT_EQ(system.masses(2, 1), 1.008);
  EXPECT_GE(system.bond_coeffs.rows(), type_capacity::bond_types);

  // Row = atom id; image flags are not applied.
  const double atom3[7] = {3, 1.0, 2.0, 3.0, 1, 2, 0.4};
  for (int c = 1; c <= 7; ++c) EXPECT_EQ(system.atoms(3, c), atom3[c - 1]) << c;
  EXPECT_EQ(system.atoms(1, atom_column::charge), -0.8347);
  EXPECT_EQ(system.atoms(2, atom_column::x), 1.5);
  for (int c = 1; c <= 7; ++c) EXPECT_EQ(system.wrapped_atoms(2, c), system.atoms(2, c));

  // Coefficient rows follow the line order: type 1 has the line labelled 2.
  const double bond1[4] = {1, 2, 300.0, 1.5};
  const double bond2[4] = {1, 3, 400.0, 1.0};
  for (int c = 1; c <= 4; ++c) {
    EXPECT_EQ(system.bonds(1, c), bond1[c - 1]);
    EXPECT_EQ(system.bonds(2, c), bond2[c - 1]);
  }
  const double angle1[5] = {2, 1, 3, 50.0, 109.5};
  for (int c = 1; c <= 5; ++c) EXPECT_EQ(system.angles(1, c), angle1[c - 1]);
}

TEST_F(DataFileReader, BondStyleNoneCountIsReplacedByTheHeader) {
  system.bond_count = 0;
  read(base_data);
  EXPECT_EQ(system.bond_count, 2);
}

TEST_F(DataFileReader, MoreTypesThanTheCapacitiesAreAccepted) {
  std::string text = replaced(base_data, "     2 bond types\n", "     9 bond types\n");
  text = replaced(text, "1 400.0 1.0\n", "1 400.0 1.0\n3 1 1\n4 1 1\n5 1 1\n6 1 1\n7 1 1\n8 1 1\n9 7.5 2.5\n");
  text = replaced(text, "2 2 1 3\n", "2 9 1 3\n");
  read(text);
  EXPECT_EQ(system.bond_coeffs.rows(), 9);
  EXPECT_EQ(system.bonds(2, 3), 7.5);
  EXPECT_EQ(system.bonds(2, 4), 2.5);
}

const std::string dihedral_data =
    "Dihedral test\n 4 atoms\n 1 dihedrals\n 1 impropers\n 1 atom types\n 1 dihedral types\n"
    " 2 improper types\n 0 bonds\n\n0 10 xlo xhi\n0 10 ylo yhi\n0 10 zlo zhi\n\n"
    "Dihedral Coeffs\n\n1 2.5 1 3 7 8\n\nImproper Coeffs\n\n1 10.0 0.0\n2 20.0 180.0\n\n"
    "Atoms\n\n1 1 1 0 0 0 0\n2 1 1 0 1 0 0\n3 1 1 0 1 1 0\n4 1 1 0 1 1 1\n\n"
    "Bonds\n\n"
    "Dihedrals\n\n1 1 1 2 3 4\n\nImpropers\n\n1 2 4 3 2 1\n";

TEST_F(DataFileReader, DihedralCoefficientsFollowTheStyle) {
  settings.dihedral_style = DihedralStyle::harmonic;
  read(dihedral_data);
  const double harmonic[9] = {1, 2, 3, 4, 2.5, 1, 3, 0, 0};
  for (int c = 1; c <= 9; ++c) EXPECT_EQ(system.dihedrals(1, c), harmonic[c - 1]) << c;
  const double improper[5] = {4, 3, 2, 1, 2};
  for (int c = 1; c <= 5; ++c) EXPECT_EQ(system.impropers(1, c), improper[c - 1]) << c;
  EXPECT_EQ(system.improper_coeffs(2, 2), 180.0);
  EXPECT_TRUE(system.bonds.empty());  // a Bonds heading with a zero count is passed over

  MolecularSystem multi;
  multi.data_file_name = "system.data";
  RunSettings multi_settings;
  multi_settings.dihedral_style = DihedralStyle::multi_harmonic;
  read_data_file(multi, multi_settings);
  const double five[5] = {2.5, 1, 3, 7, 8};
  for (int c = 1; c <= 5; ++c) EXPECT_EQ(multi.dihedrals(1, 4 + c), five[c - 1]) << c;
}

TEST_F(DataFileReader, DihedralSectionsPassedOverWithoutStyleWhenCountIsZero) {
  std::string text = replaced(dihedral_data, " 1 dihedrals\n", " 0 dihedrals\n");
  text = replaced(text, "Dihedrals\n\n1 1 1 2 3 4\n", "Dihedrals\n\n");
  read(text);
  EXPECT_EQ(system.dihedral_count, 0);
  EXPECT_TRUE(system.dihedrals.empty());
  EXPECT_EQ(system.dihedral_coeffs(1, 1), 0.0);
}

TEST_F(DataFileReader, PairCoeffsSectionOnlyWithoutScriptCoefficients) {
  const std::string text = replaced(base_data, "Atoms # full\n", "Pair Coeffs\n\n2 0.2 3.5\n1 0.1 3.0\n\nAtoms # full\n");
  settings.pair_enabled = true;
  read(text);
  EXPECT_EQ(system.pair_coeffs_by_type(1, 1), 0.1);
  EXPECT_EQ(system.pair_coeffs_by_type(2, 2), 3.5);

  MolecularSystem scripted;
  scripted.data_file_name = "system.data";
  scripted.pair_coeff_count = 3;
  scripted.pair_coeff_types = {{1, 1}, {2, 1}, {2, 2}};
  scripted.pair_coeff_lines = {4, 5, 6};
  RunSettings script_settings;
  script_settings.pair_enabled = true;
  script_settings.pair_coeffs_from_script = true;
  read_data_file(scripted, script_settings);
  EXPECT_TRUE(scripted.pair_coeffs_by_type.empty());
  EXPECT_EQ(scripted.atoms(3, atom_column::z), 3.0);
}

TEST_F(DataFileReader, MissingFileIsReportedAndNotCreated) {
  system.data_file_name = "absent.data";
  EXPECT_EQ(input_error_of([&] { read_data_file(system, settings); }),
            "absent.data: cannot open the data file (no such file or not readable)");
  EXPECT_FALSE(std::filesystem::exists("absent.data"));
}

struct Rejection {
  std::string from, to;  // the change made to the base data file
  std::string message;
  bool pair_enabled = false;
};

class RejectedDataFile : public DataFileReader, public ::testing::WithParamInterface<Rejection> {};

TEST_P(RejectedDataFile, ReportsFileLineAndCause) {
  settings.pair_enabled = GetParam().pair_enabled;
  EXPECT_EQ(error_of(replaced(base_data, GetParam().from, GetParam().to)), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RejectedDataFile,
    ::testing::Values(
        Rejection{"2 1 2 0.4 1.5", "4 1 2 0.4 1.5", "system.data line 33: atom id 4 is above the count 3 given in the header"},
        Rejection{"2 1 2 0.4 1.5", "0 1 2 0.4 1.5", "system.data line 33: atom id 0 is below 1"},
        Rejection{"2 1 2 0.4 1.5", "3 1 2 0.4 1.5", "system.data line 33: atom 3 is given twice"},
        Rejection{"2 1 2 0.4 1.5", "2 1 3 0.4 1.5", "system.data line 33: atom type 3 is above the count 2 given in the header"},
        Rejection{"2 1 2 0.4 1.5", "2 1 2 0.4 abc", "system.data line 33: expected a real number, found 'abc'"},
        Rejection{"1 1 1 2\n", "1 3 1 2\n", "system.data line 43: bond type 3 is above the count 2 given in the header"},
        Rejection{"1 1 1 2\n", "1 1 1 9\n", "system.data line 43: atom id 9 is above the count 3 given in the header"},
        Rejection{"1 1 2 1 3\n", "1 1 2 1 -3\n", "system.data line 48: atom id -3 is below 1"},
        Rejection{"2 1.008\n", "3 1.008\n", "system.data line 18: atom type 3 is above the count 2 given in the header"},
        Rejection{"2 1.008\n", "1 1.008\n", "system.data line 18: atom type 1 is given twice"},
        Rejection{"     2 bonds", "    -2 bonds", "system.data line 4: a count cannot be negative, found -2"},
        Rejection{"     1 angles", "     2 angles", "system.data: end of file after line 48 while reading the Angles section"},
        Rejection{"Bonds\n", "Bond list\n", "system.data: the header gives bonds but there is no Bonds section"},
        Rejection{"     3 atoms", "     4 atoms", "system.data line 35: expected an integer, found 'Velocities'"},
        Rejection{"Bond Coeffs", "BondBond Coeffs", "system.data: there are bonds but no Bond Coeffs section"},
        Rejection{"     1 angles\n", "     1 angles\n     1 dihedrals\n",
                  "system.data: the data file has 1 dihedrals but the input script sets no dihedral_style"},
        Rejection{"", "",
                  "system.data: the pair term is on but there are no pair coefficients: the input script has no "
                  "pair_coeff lines and the data file has no Pair Coeffs section",
                  1},
        // A blank first line makes "3 atoms" the title: the atom count stays 0.
        Rejection{"Test system written by hand\n", "",
                  "system.data line 30: the header gives 0 atoms, but the Atoms section has lines"},
        Rejection{"-20.0 20.0 xlo xhi\n-10.0 10.0 ylo yhi\n0.0 30.0 zlo zhi\n", "",
                  "system.data line 12: expected an integer, found 'Masses'"},
        // An element that names one atom twice has no direction to measure.
        Rejection{"1 1 1 2\n", "1 1 1 1\n", "system.data line 43: a bond names atom 1 twice"},
        Rejection{"1 1 2 1 3\n", "1 1 2 1 2\n", "system.data line 48: an angle names atom 2 twice"},
        // "2 bond" sets the bond types: the bonds that follow have no count.
        Rejection{"     2 bonds", "     2 bond", "system.data line 43: the header gives 0 bonds, but the Bonds section has lines"},
        Rejection{"1 1 2 1 3\n", "1 1 2 1 3\n2 1 1 2 3\n",
                  "system.data line 49: the Angles section has more lines than the 1 angles the header gives"},
        Rejection{"2 1.008\n", "2 1.008\n3 5.0\n",
                  "system.data line 19: the Masses section has more lines than the 2 atom types the header gives"},
        Rejection{"0.0 30.0 zlo zhi\n", "0.0 30.0 zlo zhi\n0.0 0.0 0.0 xy xz yz\n",
                  "system.data line 14: a tilt line (xy xz yz) makes the box triclinic; only orthogonal boxes are "
                  "supported"},
        Rejection{"-20.0 20.0 xlo xhi\n", "0.5 0.0 0.0 xy xz yz\n-20.0 20.0 xlo xhi\n",
                  "system.data line 11: a tilt line (xy xz yz) makes the box triclinic; only orthogonal boxes are "
                  "supported"},
        // Counts are held against the 48 lines of the file before any table is sized.
        Rejection{"     3 atoms", "2000000000 atoms",
                  "system.data line 3: the header gives 2000000000 atoms, more than the 48 lines of the file can hold"},
        Rejection{"     2 atom types", "     900 atom types",
                  "system.data line 7: the header gives 900 atom types, more than the 48 lines of the file can hold"},
        Rejection{"     2 bonds\n     1 angles", "    20 bonds\n    30 angles",
                  "system.data: the header gives 53 atoms, bonds, angles, dihedrals and impropers in all, more than "
                  "the 48 lines of the file can hold"}));

TEST_F(DataFileReader, WithoutReadDataTheScriptIsNamed) {
  system.data_file_name = "";
  system.script_name = records::fit_field("run.in", 100);
  EXPECT_EQ(input_error_of([&] { read_data_file(system, settings); }), "run.in: no read_data line names a data file");
}

TEST_F(DataFileReader, EmptyFileEndsInTheTitle) {
  EXPECT_EQ(error_of("\n\n"), "system.data: end of file after line 2 while reading the title line");
}

TEST_F(DataFileReader, ScriptPairCoeffLinesMustMatchTheTypePairs) {
  settings.pair_enabled = true;
  settings.pair_coeffs_from_script = true;
  system.pair_coeff_count = 2;
  system.pair_coeff_types = {{1, 1}, {1, 2}};
  system.pair_coeff_lines = {7, 8};
  EXPECT_EQ(error_of(base_data),
            "run.in: 2 pair_coeff lines, but the 2 atom types of the data file need 3 (one per type pair)");

  MolecularSystem fresh;
  system = fresh;
  system.pair_coeff_count = 3;
  system.pair_coeff_types = {{1, 1}, {2, 2}, {1, 2}};
  system.pair_coeff_lines = {7, 8, 9};
  EXPECT_EQ(error_of(base_data), "run.in line 8: pair_coeff for types 2 2 stands where the pair 1 2 is expected");

  system = fresh;
  system.pair_coeff_count = 3;
  system.pair_coeff_types = {{1, 1}, {2, 1}, {2, 2}};
  system.pair_coeff_lines = {7, 8, 9};
  EXPECT_EQ(error_of(base_data), "");
}

}  // namespace
}  // namespace kelbrix
