#include "io/script_reader.h"

#include <gtest/gtest.h>

#include "io/input_error.h"
#include "io/records.h"
#include "io/temp_directory.h"

namespace kelbrix {
namespace {

using testing::input_error_of;
using testing::write_file;

struct ScriptRun {
  MolecularSystem system;
  RunSettings settings;
  MinimizeLimits limits;
  MinimizeOptions options;
};

// Writes `script` as run.in and reads it.
void read_script(ScriptRun& run, const std::string& script) {
  write_file("run.in", script);
  read_input_script("run.in", run.system, run.settings, run.limits, run.options);
}

class ScriptReader : public testing::TempDirectoryTest {};

TEST_F(ScriptReader, ReadsTheNamedScriptAndKeepsItsName) {
  write_file("my run.in", "boundary p p p\nread_data system.data\n");
  ScriptRun run;
  read_input_script("my run.in", run.system, run.settings, run.limits, run.options);
  EXPECT_EQ(run.system.script_name, records::fit_field("my run.in", 100));
  EXPECT_EQ(run.system.data_file_name, "system.data");
  EXPECT_TRUE(run.settings.periodic);
}

TEST_F(ScriptReader, MissingScriptOrNameIsAnError) {
  ScriptRun run;
  EXPECT_EQ(input_error_of([&] { read_input_script("absent.in", run.system, run.settings, run.limits, run.options); }),
            "absent.in: cannot open the input script (no such file or not readable)");
  EXPECT_EQ(input_error_of([&] { read_input_script("", run.system, run.settings, run.limits, run.options); }),
            "no input script name was given");
}

struct PairStyleCase {
  std::string line;
  bool pair_enabled;
  double pair_cutoff;
};

class PairStyle : public ScriptReader, public ::testing::WithParamInterface<PairStyleCase> {};

TEST_P(PairStyle, SetsPairTermAndCutoff) {
  ScriptRun run;
  read_script(run, GetParam().line + "\n");
  EXPECT_EQ(run.settings.pair_enabled, GetParam().pair_enabled);
  EXPECT_EQ(run.settings.pair_cutoff, GetParam().pair_cutoff);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PairStyle,
    ::testing::Values(PairStyleCase{"pair_style lj/cut 10.0", true, 10.0}, PairStyleCase{"pair_style none", false, 0.0},
                      PairStyleCase{"pair_style lj/cut/coul/cut 12.5", true, 12.5},
                      PairStyleCase{"pair_style lj/cut 12.34567890123", true, 12.345678},
                      PairStyleCase{"pair_style  none", true, 0.0},
                      PairStyleCase{"pair_style lj/cut 8.5 # cut here", true, 8.5},
                      PairStyleCase{"pair_style lj/cut 8.0\npair_style lj/cut 9.0", true, 9.0},
                      PairStyleCase{"Pair_style lj/cut 10.0", false, 0.0},
                      PairStyleCase{"            pair_style lj/cut 10.0", false, 0.0},
                      PairStyleCase{"         pair_style lj/cut 10.0", true, 10.0},
                      PairStyleCase{"pair_style\tlj/cut 10.0", false, 0.0},
                      // "cut " at columns 95-98: the window ends with the 100-character line.
                      PairStyleCase{"pair_style" + std::string(84, ' ') + "cut 9.25", true, 9.0}));

TEST_F(ScriptReader, BoundaryLooksAtTheFirstLetterOnly) {
  const std::pair<std::string, bool> cases[] = {
      {"boundary p f f", true}, {"boundary f p p", false}, {"boundary    p p p", true}, {"boundary pp p p", false}};
  for (const auto& [line, periodic] : cases) {
    ScriptRun run;
    read_script(run, line + "\n");
    EXPECT_EQ(run.settings.periodic, periodic) << line;
  }
}

TEST_F(ScriptReader, StylesSetCodesAndZeroCounts) {
  ScriptRun run;
  run.system.bond_count = 4;
  run.system.angle_count = 4;
  run.system.improper_count = 4;
  run.system.dihedral_count = 4;
  read_script(run,
              "bond_style none\nangle_style harmonic # comment\nimproper_style none\n"
              "dihedral_style multi/harmonic\n");
  EXPECT_EQ(run.system.bond_count, 0);
  EXPECT_EQ(run.system.angle_count, 4);
  EXPECT_EQ(run.system.improper_count, 0);
  EXPECT_EQ(run.system.dihedral_count, 4);
  EXPECT_EQ(run.settings.dihedral_style, DihedralStyle::multi_harmonic);

  ScriptRun harmonic;
  read_script(harmonic, "dihedral_style harmonic\nangle_style none\n");
  EXPECT_EQ(harmonic.settings.dihedral_style, DihedralStyle::harmonic);
}

struct UnsupportedCase {
  std::string line;
  std::string command;
};

class UnsupportedLine : public ScriptReader, public ::testing::WithParamInterface<UnsupportedCase> {};

TEST_P(UnsupportedLine, ThrowsTheFirstUnsupportedLineWithItsCommand) {
  ScriptRun run;
  const std::string script = "# a comment\nunits real\n\nboundary p p p\natom_style full\n\n" + GetParam().line +
                             "\nbond_style hybrid harmonic\n";
  write_file("run.in", script);
  try {
    read_input_script("run.in", run.system, run.settings, run.limits, run.options);
    ADD_FAILURE() << "no UnsupportedCommand for " << GetParam().line;
  } catch (const UnsupportedCommand& stop) {
    EXPECT_EQ(stop.file(), "run.in");
    EXPECT_EQ(stop.line(), 7);
    EXPECT_EQ(stop.command(), GetParam().command);
    EXPECT_EQ(std::string(stop.what()), "run.in line 7: " + GetParam().command + " is not supported");
  }
  EXPECT_TRUE(run.settings.periodic);  // lines before the stop are applied
}

INSTANTIATE_TEST_SUITE_P(
    Lines, UnsupportedLine,
    ::testing::Values(UnsupportedCase{"bond_style hybrid harmonic", "bond_style hybrid"},
                      UnsupportedCase{"pair_modify shift yes", "pair_modify"},
                      UnsupportedCase{"dihedral_style charmm", "dihedral_style charmm"},
                      UnsupportedCase{"angle_style cosine", "angle_style cosine"},
                      UnsupportedCase{"improper_style cvff", "improper_style cvff"},
                      UnsupportedCase{"bond_style", "bond_style"}));

TEST_F(ScriptReader, LastMinimizeLineGivesTheLimits) {
  ScriptRun run;
  read_script(run, "minimize 1 2 3 4\n      minimize 1.0e-6 1.0e-4 500 1000 99\n");
  EXPECT_EQ(run.limits.TR_RADIUS_MIN, 1.0e-6);
  EXPECT_EQ(run.limits.GTOL, 1.0e-4);
  EXPECT_EQ(run.limits.Niter_max, 500);
  EXPECT_EQ(run.limits.Inner_CG_iter_max, 1000);

  ScriptRun continued;  // a short line takes its remaining values from the next lines
  read_script(continued, "minimize 0.5 0.25\n\n7.9 8\n");
  EXPECT_EQ(continued.limits.GTOL, 0.25);
  EXPECT_EQ(continued.limits.Niter_max, 7);
  EXPECT_EQ(continued.limits.Inner_CG_iter_max, 8);

  ScriptRun none;
  read_script(none, "units real\n");
  EXPECT_EQ(none.limits.Niter_max, 0);
}

TEST_F(ScriptReader, PairCoeffBlockFillsRowsInLineOrder) {
  ScriptRun run;
  std::string script;
  for (int n = 1; n <= 8; ++n) script += "# line\n";
  script += "pair_coeff 1 1 0.1 3.0\npair_coeff 2 1 0.2 3.5 # mixed\npair_coeff 2 2 0.3, 4.0\nminimize 1 1 1 1\n";
  read_script(run, script);
  EXPECT_TRUE(run.settings.pair_coeffs_from_script);
  ASSERT_EQ(run.system.pair_coeff_count, 3);
  const double expected[3][2] = {{0.1, 3.0}, {0.2, 3.5}, {0.3, 4.0}};
  for (int row = 1; row <= 3; ++row) {
    EXPECT_EQ(run.system.pair_coeffs_by_pair(row, 1), expected[row - 1][0]);
    EXPECT_EQ(run.system.pair_coeffs_by_pair(row, 2), expected[row - 1][1]);
    EXPECT_EQ(run.system.pair_coeff_lines[static_cast<std::size_t>(row - 1)], 8 + row);
  }
  EXPECT_EQ(run.system.pair_coeff_types[1][0], 2);
  EXPECT_EQ(run.system.pair_coeff_types[1][1], 1);
}

struct RejectedScript {
  std::string script;
  std::string message;
};

class RejectedScriptLine : public ScriptReader, public ::testing::WithParamInterface<RejectedScript> {};

TEST_P(RejectedScriptLine, ReportsFileLineAndCause) {
  ScriptRun run;
  EXPECT_EQ(input_error_of([&] { read_script(run, GetParam().script); }), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, RejectedScriptLine,
    ::testing::Values(
        RejectedScript{"units real\npair_style lj/cut          \n",
                       "run.in line 2: pair_style has no cut-off value after 'cut'"},
        RejectedScript{"pair_style lj/cut ten\n", "run.in line 1: expected a real number, found 'ten'"},
        RejectedScript{"pair_coeff 1 1 0.1 3.0\n\npair_coeff 1 2 0.1 3.0\n",
                       "run.in line 2: expected a pair_coeff line: the pair_coeff lines must stand together"},
        RejectedScript{"pair_coeff 1 1 0.1\n", "run.in line 1: expected a real number, found the end of the line"},
        RejectedScript{"pair_coeff 1 x 0.1 2.0\n", "run.in line 1: expected an integer, found 'x'"},
        RejectedScript{"minimize 1.0e-6 1.0e-4 many 10\n", "run.in line 1: expected an integer, found 'many'"},
        RejectedScript{"minimize 1.0e-6 1.0e-4\n",
                       "run.in line 1: end of file while reading the four minimize values of line 1"},
        RejectedScript{"units real\nmin_modify curvature\n",
                       "run.in line 2: min_modify curvature needs a value: absolute or relative"},
        RejectedScript{"min_modify acceptance energy curvature Relative\n",
                       "run.in line 1: min_modify curvature takes absolute or relative, not 'Relative'"},
        RejectedScript{"min_modify curvature relative\nmin_modify acceptance # gradient\n",
                       "run.in line 2: min_modify acceptance needs a value: energy or gradient"},
        RejectedScript{"min_modify acceptance gradients\nmin_modify acceptance gradient\n",
                       "run.in line 1: min_modify acceptance takes energy or gradient, not 'gradients'"},
        RejectedScript{std::string("min_modify curvature r\x02\x1b[2Je\n"),
                       "run.in line 1: min_modify curvature takes absolute or relative, not 'r\\x02\\x1b[2Je'"}));

struct MinModifyCase {
  std::string script;
  CurvatureTest curvature;
  StepAcceptance acceptance;
};

class MinModify : public ScriptReader, public ::testing::WithParamInterface<MinModifyCase> {};

TEST_P(MinModify, ReadsKeywordValuePairsAndTheLastValueWins) {
  ScriptRun run;
  read_script(run, GetParam().script);
  EXPECT_EQ(run.options.curvature, GetParam().curvature) << GetParam().script;
  EXPECT_EQ(run.options.acceptance, GetParam().acceptance) << GetParam().script;
}

using enum CurvatureTest;
using enum StepAcceptance;

INSTANTIATE_TEST_SUITE_P(
    Lines, MinModify,
    ::testing::Values(
        MinModifyCase{"units real\n", absolute, energy},
        MinModifyCase{"min_modify curvature relative acceptance gradient\n", relative, gradient},
        MinModifyCase{"min_modify curvature relative\nmin_modify acceptance gradient\nmin_modify curvature absolute\n",
                      absolute, gradient},
        MinModifyCase{"min_modify curvature relative curvature absolute\n", absolute, energy},
        // Other programs' keywords are passed over with their value.
        MinModifyCase{"min_modify dmax 0.1 line quadratic curvature relative norm max\n", relative, energy},
        MinModifyCase{"min_modify line curvature acceptance gradient\n", absolute, gradient},
        MinModifyCase{"min_modify acceptance gradient dmax\n", absolute, gradient},
        MinModifyCase{"min_modify\n", absolute, energy},
        // A word that starts with '#' ends the line; command words are case-sensitive.
        MinModifyCase{"min_modify curvature relative # acceptance gradient\n", relative, energy},
        MinModifyCase{"Min_modify curvature relative\n", absolute, energy},
        MinModifyCase{"   min_modify   acceptance   gradient\n", absolute, gradient}));

TEST_F(ScriptReader, ReadDataNameKeepsFurtherWords) {
  ScriptRun run;
  read_script(run, "read_data     my system.data   \n");
  EXPECT_EQ(run.system.data_file_name, "my system.data");
}

}  // namespace
}  // namespace kelbrix
