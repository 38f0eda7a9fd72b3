// kelbrix-modes above the dense limit with a kspace style: a charged
// water-like liquid of 375 atoms (1,125 coordinates) under the mesh sum goes
// by the product path, and its lowest modes are those of the assembled
// matrix solved densely.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "io/data_file_reader.h"
#include "io/script_reader.h"
#include "kspace/ewald_parameters.h"
#include "modes/atom_masses.h"
#include "modes/lowest_modes.h"
#include "modes/modes_fixtures.h"
#include "modes/symmetric_rows.h"

namespace kelbrix {
namespace {

using testing::DataFile;

constexpr int kCount = 8;

// 5 x 5 x 5 molecules 3.1 Angstrom apart, each turned by angles from the
// golden ratio, with the charges -0.8476 and 0.4238.
DataFile charged_liquid() {
  const int side = 5;
  const double spacing = 3.1, bond = 1.0, half = 109.47 * M_PI / 360.0;
  DataFile data;
  data.box = {0.0, side * spacing};
  data.atom_types = 2;
  data.masses = {15.9994, 1.008};
  data.bond_coeffs = {{554.1349, 1.0}};
  data.angle_coeffs = {{45.7696, 109.47}};
  const std::array<double, 3> charges{-0.8476, 0.4238, 0.4238};
  testing::add_turned_waters(data, side, spacing, bond, half, &charges);
  return data;
}

const char* const kScript =
    "units real\natom_style full\nboundary p p p\npair_style lj/cut/coul/long 6.0\n"
    "bond_style harmonic\nangle_style harmonic\nspecial_bonds lj/coul 0.0 0.0 0.0\nread_data test.data\n"
    "pair_coeff 1 1 0.1553 3.166\npair_coeff * 2 0.0 1.0\nkspace_style pppm 1.0e-4\n"
    "minimize 0.0 1.0e-4 100 1000\n";

class ProductProgram : public testing::TempDirectoryTest {};

TEST_F(ProductProgram, ALiquidAboveTheDenseLimitGoesByProductsAndMatchesTheDenseSolve) {
  testing::write_file("test.data", charged_liquid().text());
  testing::write_file("in.test", kScript);
  const ModesAnalysis analysis = testing::analyse(kCount);
  ASSERT_EQ(analysis.modes.path, EigenPath::products);
  EXPECT_GT(analysis.modes.hessian_report.cg_iterations, 0);

  MolecularSystem system;
  RunSettings settings;
  MinimizeLimits limits;
  MinimizeOptions options;
  read_input_script("in.test", system, settings, limits, options);
  read_data_file(system, settings);
  settle_ewald(system, settings);
  const PointEvaluation point = evaluate_at_point(system, settings, ReciprocalForm::assembled);
  ASSERT_EQ(point.hessian.n, 1125);
  const LowestModes dense = lowest_modes(point.hessian, inverse_sqrt_masses(system), kCount, EigenPath::dense);
  const double scale = infinity_norm(point.hessian);
  for (int k = 0; k < kCount; ++k) {
    EXPECT_NEAR(analysis.modes.hessian.values[k], dense.hessian.values[k],
                1e-9 * std::fabs(dense.hessian.values[k]) + 1e-11 * scale)
        << k;
    EXPECT_NEAR(analysis.modes.weighted.values[k], dense.weighted.values[k],
                1e-9 * std::fabs(dense.weighted.values[k]) + 1e-11 * scale)
        << k;
  }
  const testing::ProgramRun run = testing::run_program({"in.test", "--count", std::to_string(kCount)});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("lowest modes by the product solver (shift-invert Lanczos, preconditioned CG)"),
            std::string::npos)
      << run.out;
}

}  // namespace
}  // namespace kelbrix
