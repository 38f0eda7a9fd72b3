#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/run_report.h"
#include "app/wall_clock.h"
#include "io/input_error.h"

namespace kelbrix {
namespace {

std::string read_text(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(RunReport, DifferencesAreFieldByFieldWithoutCarry) {
  const auto start = make_wall_clock_reading(2026, 12, 16, 60, 10, 59, 50, 900);
  const auto end = make_wall_clock_reading(2026, 12, 16, 60, 11, 0, 10, 100);
  std::ostringstream out;
  write_run_report_block(out, start, end, -441.907653808);
  const std::vector<std::string> expected = {
      " date_time    array values:",
      " year=           0",
      " month_of_year=           0",
      " day_of_month=           0",
      " time difference in minutes=           0",
      " hour of day=           1",
      " minutes of hour=         -59",
      " seconds of minute=         -40",
      " milliseconds of second=        -800",
      " DATE=20261216  20261216  ",
      " TIME=110010.100105950.900",
      " ZONE=+0100     +0100     ",
      "            function value  :    -441.90765381",
  };
  EXPECT_EQ(lines_of(out.str()), expected);
}

TEST(RunReport, MonthEndAcrossMidnightGivesNegativeDayAndPositiveMonth) {
  const auto start = make_wall_clock_reading(2026, 1, 31, -300, 23, 59, 59, 999);
  const auto end = make_wall_clock_reading(2026, 2, 1, -300, 0, 0, 1, 5);
  std::ostringstream out;
  write_run_report_block(out, start, end, 0.0);
  const auto lines = lines_of(out.str());
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[2], " month_of_year=           1");
  EXPECT_EQ(lines[3], " day_of_month=         -30");
  EXPECT_EQ(lines[5], " hour of day=         -23");
  EXPECT_EQ(lines[9], " DATE=20260201  20260131  ");
  EXPECT_EQ(lines[11], " ZONE=-0500     -0500     ");
}

TEST(RunReport, EnergyTooWideForItsFieldPrintsAsterisks) {
  const auto reading = make_wall_clock_reading(2026, 12, 16, 0, 1, 2, 3, 4);
  std::ostringstream out;
  write_run_report_block(out, reading, reading, -123456789.5);
  EXPECT_EQ(lines_of(out.str()).back(), "            function value  : ****************");
}

TEST(RunReport, AFileThatCannotBeCreatedIsAnOutputError) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kelbrix_run_report_folder";
  std::filesystem::create_directories(folder);  // a folder where the file should go
  try {
    RunReport report(folder.string(), read_wall_clock());
    ADD_FAILURE() << "no OutputError";
  } catch (const OutputError& error) {
    EXPECT_EQ(error.file(), folder.string());
    EXPECT_EQ(error.cause(), "cannot create the run report file (Is a directory)");
  }
  std::filesystem::remove_all(folder);
}

// The file holds every block written so far, and nothing before the first:
// until then the report of an earlier run stays as it was.
TEST(RunReport, EachBlockReplacesTheFileWithAllBlocksSoFar) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kelbrix_run_report_blocks";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string name = (folder / "datetime.out").string();
  { std::ofstream(name) << "earlier run\n"; }
  const auto start = make_wall_clock_reading(2026, 12, 16, 60, 10, 0, 0, 0);
  const auto end = make_wall_clock_reading(2026, 12, 16, 60, 10, 5, 0, 0);
  RunReport report(name, start, [&] { return end; });
  EXPECT_EQ(read_text(name), "earlier run\n");
  report.write_run_report(-1.5);
  report.write_run_report(-2.5, end);
  std::ostringstream expected;
  write_run_report_block(expected, start, end, -1.5);
  write_run_report_block(expected, start, end, -2.5);
  EXPECT_EQ(read_text(name), expected.str());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);  // no temporary left
  std::filesystem::remove_all(folder);
}

TEST(WallClock, ZoneSignFollowsTheOffsetFromUtc) {
  EXPECT_EQ(make_wall_clock_reading(2026, 6, 1, 330, 0, 0, 0, 0).zone, "+0530     ");
  EXPECT_EQ(make_wall_clock_reading(2026, 6, 1, -210, 0, 0, 0, 0).zone, "-0330     ");
  const WallClockReading now = read_wall_clock();
  EXPECT_EQ(now.date.size(), 10u);
  EXPECT_EQ(now.time.size(), 10u);
  EXPECT_EQ(now.zone.size(), 10u);
}

}  // namespace
}  // namespace kelbrix
