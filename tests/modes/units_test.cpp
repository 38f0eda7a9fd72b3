// Wavenumber factors against spectroscopic constants, and the units line of a script.

#include <gtest/gtest.h>

#include <cmath>

#include "io/temp_directory.h"
#include "modes/units_style.h"

namespace kelbrix {
namespace {

// A frequency omega with omega^2 = lambda E / (m L^2) has the wavenumber
// sqrt(2 lambda e B), where e = E / (h c) is the energy unit in cm^-1 and
// B = h / (8 pi^2 c m L^2) the rotational constant of mass m at distance L:
// tabulated values, independent of the SI route the program takes.
constexpr double kWavenumbersPerKcalMol = 349.7550882;  // cm^-1 per kcal/mol
constexpr double kWavenumbersPerEv = 8065.543937;       // cm^-1 per eV
constexpr double kRotationalConstant = 16.857629;       // cm^-1, 1 dalton at 1 Angstrom

TEST(Wavenumbers, RealAndMetalUnitsMatchSpectroscopicConstants) {
  const double real = std::sqrt(2.0 * kWavenumbersPerKcalMol * kRotationalConstant);
  const double metal = std::sqrt(2.0 * kWavenumbersPerEv * kRotationalConstant);
  ASSERT_TRUE(wavenumber_per_frequency_unit("real").has_value());
  ASSERT_TRUE(wavenumber_per_frequency_unit("metal").has_value());
  EXPECT_NEAR(*wavenumber_per_frequency_unit("real") / real, 1.0, 1e-6);
  EXPECT_NEAR(*wavenumber_per_frequency_unit("metal") / metal, 1.0, 1e-6);
  EXPECT_NEAR(*wavenumber_per_frequency_unit("real"), 108.59, 0.005);
}

TEST(Wavenumbers, OtherUnitsHaveNone) {
  for (const char* style : {"lj", "si", "cgs", "electron", "", "Real"}) {
    EXPECT_FALSE(wavenumber_per_frequency_unit(style).has_value()) << style;
  }
}

class UnitsLine : public testing::TempDirectoryTest {};

TEST_F(UnitsLine, LastUnitsLineSplitAsTheScriptReaderDoes) {
  struct Case {
    const char* script;
    const char* style;
  };
  const Case cases[] = {
      {"units real\nread_data x\n", "real"},
      {"# comment\n   units    metal   # eV\n", "metal"},
      {"units lj\nunits real\n", "real"},
      {"Units real\n", ""},                              // command words are case-sensitive
      {"boundary p p p\n", ""},                          // no units line
      {"            units real\n", ""},                  // ten or more leading blanks: no command word
      {"units\treal\n", ""},                             // a tab is no separator
  };
  for (const Case& c : cases) {
    testing::write_file("in.units", c.script);
    EXPECT_EQ(read_units_style("in.units"), c.style) << c.script;
  }
}

TEST_F(UnitsLine, MissingScriptNamesTheFile) {
  const std::string message = testing::input_error_of([] { read_units_style("absent.in"); });
  EXPECT_NE(message.find("absent.in"), std::string::npos) << message;
}

}  // namespace
}  // namespace kelbrix
