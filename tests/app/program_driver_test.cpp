#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "app/program_driver.h"

namespace kelbrix {
namespace {

TEST(SetupCoordinates, CopiesPositionsInIdentityOrder) {
  MolecularSystem system;
  system.atom_count = 3;
  system.atoms = Table(3, atom_column::count);
  for (int a = 1; a <= 3; ++a) {
    system.atoms(a, atom_column::x) = 10.0 * a + 1;
    system.atoms(a, atom_column::y) = 10.0 * a + 2;
    system.atoms(a, atom_column::z) = 10.0 * a + 3;
  }
  const std::vector<double> x = setup_coordinates(system);
  ASSERT_EQ(x.size(), 9u);
  EXPECT_EQ(x[4], 22.0);  // atom 2's y at position 5
  EXPECT_EQ(system.atom_order, (std::vector<std::int32_t>{1, 2, 3}));
}

TEST(SetupCoordinates, NoAtomsGiveAnEmptyVector) {
  MolecularSystem system;
  EXPECT_TRUE(setup_coordinates(system).empty());
}

// A minimized data file that cannot be written (the script's name puts it in a
// folder that does not exist) ends the run before the minimization, not after
// it, and nothing is written.
TEST(RunProgram, AnUnwritableMinimizedFileIsFoundBeforeTheMinimization) {
  namespace fs = std::filesystem;
  const fs::path previous = fs::current_path();
  const fs::path work = fs::temp_directory_path() / "kelbrix_app_unwritable_output";
  fs::remove_all(work);
  fs::create_directories(work / "runs");
  fs::current_path(work);
  std::ofstream("runs/in.pair") << "pair_style lj/cut 5.0\npair_coeff 1 1 1.0 1.0\nread_data pair.data\n"
                                   "minimize 1e-10 1e-6 100 1000\n";
  std::ofstream("pair.data") << "Two atoms\n\n 2 atoms\n 1 atom types\n\n-5 5 xlo xhi\n-5 5 ylo yhi\n"
                                "-5 5 zlo zhi\n\nAtoms\n\n1 1 1 0 0 0 0\n2 1 1 0 1.5 0 0\n";
  std::istringstream typed("'runs/in.pair'\n\n");
  std::ostringstream shown;
  Console console{typed, shown};
  EXPECT_EQ(run_program(console), 1);
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(work)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"pair.data", "runs"}));
  fs::current_path(previous);
  fs::remove_all(work);
}

}  // namespace
}  // namespace kelbrix
