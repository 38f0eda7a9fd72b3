// The decks of tests/decks, written the way users of MD packages write them
// (wildcards, variables, include, atom styles, small periodic cells, slabs,
// two dimensions), run end to end: their energy at the data file's point
// against a brute-force evaluation of the definitions, a whole minimization,
// and the refusals with their one line on standard error.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kelbrix {
namespace {

namespace fs = std::filesystem;

struct Deck {
  std::string folder, script, outcome, expected;  // expected: the energy, or the standard-error line
};

void PrintTo(const Deck& d, std::ostream* out) { *out << d.folder << "/" << d.script; }

std::vector<Deck> read_decks() {
  std::ifstream in(fs::path(KELBRIX_DECKS_DIR) / "decks.txt");
  std::vector<Deck> decks;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    Deck d;
    words >> d.folder >> d.script >> d.outcome >> std::ws;
    std::getline(words, d.expected);
    decks.push_back(d);
  }
  return decks;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ProgramResult {
  int status;
  std::string out, err;
};

fs::path run_folder(const Deck& d, const std::string& run_name) {
  return fs::path(KELBRIX_DECK_RUNS_DIR) / (d.folder + "-" + d.script + run_name);
}

// Runs `command` in a fresh copy of the deck's folder; tests that run the same
// deck at once give their runs different names.
ProgramResult run_in_copy(const Deck& d, const std::string& command, const std::string& run_name = "") {
  const fs::path work = run_folder(d, run_name);
  fs::remove_all(work);
  fs::create_directories(work.parent_path());
  fs::copy(fs::path(KELBRIX_DECKS_DIR) / d.folder, work, fs::copy_options::recursive);
  const std::string shell = "cd '" + work.string() + "' && " + command + " >out.txt 2>err.txt </dev/null";
  const int raw = std::system(shell.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(work / "out.txt"), read_text(work / "err.txt")};
}

class DeckCorpus : public ::testing::TestWithParam<Deck> {};

TEST_P(DeckCorpus, RunsWithTheEnergyItAsksForOrIsRefusedInOneLine) {
  const Deck& d = GetParam();
  if (d.outcome == "refused") {
    const ProgramResult run = run_in_copy(d, std::string("'") + KELBRIX_EXECUTABLE + "' " + d.script);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("kelbrix: " + d.expected, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    return;
  }
  ASSERT_EQ(d.outcome, "energy");
  const ProgramResult modes = run_in_copy(d, std::string("'") + KELBRIX_MODES_EXECUTABLE + "' " + d.script + " --count 1");
  ASSERT_EQ(modes.status, 0) << modes.err;
  const std::size_t at = modes.out.find("  energy ");
  ASSERT_NE(at, std::string::npos) << modes.out;
  const double energy = std::stod(modes.out.substr(at + 9));
  const double expected = std::stod(d.expected);
  EXPECT_NEAR(energy, expected, 1e-11 * std::fabs(expected));

  const ProgramResult run = run_in_copy(d, std::string("'") + KELBRIX_EXECUTABLE + "' " + d.script);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("END OF Kelbrix"), std::string::npos);
}

// The positions of a data file's Atoms section (full style: x, y, z in the
// fifth to seventh columns), in file order.
std::vector<std::array<double, 3>> atom_positions(const std::string& text, int count) {
  std::istringstream in(text.substr(text.find("\nAtoms")));
  std::string line;
  std::getline(in, line);
  std::vector<std::array<double, 3>> positions;
  while (static_cast<int>(positions.size()) < count && std::getline(in, line)) {
    std::istringstream words(line);
    double id, molecule, type, charge;
    std::array<double, 3> x;
    if (words >> id >> molecule >> type >> charge >> x[0] >> x[1] >> x[2]) positions.push_back(x);
  }
  return positions;
}

// With the mesh in a periodic box the minimizer holds the mean position of
// the atoms (the mesh energy's dependence on it is an error of the mesh):
// the mean displacement is zero, while the atoms themselves move.
TEST(DeckCorpusMesh, MinimizationKeepsTheMeanPositionOfTheAtoms) {
  const Deck d{"water-pppm", "in.water", "energy", ""};
  const ProgramResult run = run_in_copy(d, std::string("'") + KELBRIX_EXECUTABLE + "' " + d.script, "-mean");
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path work = run_folder(d, "-mean");
  const int count = 108;
  const double box = 9.8;
  const auto start = atom_positions(read_text(work / "data.water"), count);
  const auto end = atom_positions(read_text(work / "minimized_in.water"), count);
  ASSERT_EQ(start.size(), static_cast<std::size_t>(count));
  ASSERT_EQ(end.size(), static_cast<std::size_t>(count));
  double largest_move = 0.0;
  for (int c = 0; c < 3; ++c) {
    double mean = 0.0;
    for (int a = 0; a < count; ++a) {
      double move = end[static_cast<std::size_t>(a)][c] - start[static_cast<std::size_t>(a)][c];
      move -= box * std::round(move / box);  // the written positions are wrapped into the box
      largest_move = std::max(largest_move, std::fabs(move));
      mean += move / count;
    }
    EXPECT_NEAR(mean, 0.0, 1e-10) << "axis " << c;
  }
  EXPECT_GT(largest_move, 1e-2);
}

INSTANTIATE_TEST_SUITE_P(Decks, DeckCorpus, ::testing::ValuesIn(read_decks()),
                         [](const ::testing::TestParamInfo<Deck>& info) {
                           std::string name = info.param.folder + "_" + info.param.script;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace kelbrix
