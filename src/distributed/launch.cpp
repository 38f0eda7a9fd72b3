/*
 * Works out from environment variables whether the process is one of several, and can replace it
 * by a separate distributed executable. read_launch goes through a table of variable pairs with
 * the lookup it is given and puts trouble in the problem text of its result instead of throwing.
 * start_distributed_program tries two places and returns a message only when the replacement did
 * not happen.
 */
#include "distributed/launch.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "io/input_error.h"

namespace kelbrix {
namespace {

struct LauncherVariables {
  const char* size;
  const char* rank;
};

// Open MPI first: under its mpirun, a PMI_* left in the environment by an
// outer launcher would describe another job.
constexpr LauncherVariables kLaunchers[] = {
    {"OMPI_COMM_WORLD_SIZE", "OMPI_COMM_WORLD_RANK"},
    {"PMI_SIZE", "PMI_RANK"},
};

// A whole decimal number in [low, high], nothing before or after it.
bool read_count(const char* text, int low, int high, int& value) {
  const char* end = text + std::strlen(text);
  // from_chars skips no blanks and takes no plus sign, so " 4" and "+4" fail at once, while "4x"
  // stops before the end. A number outside [low, high] is still stored in value, so look at the
  // result first.
  const auto [stop, error] = std::from_chars(text, end, value);
  return error == std::errc{} && stop == end && stop != text && value >= low && value <= high;
}

std::string not_a_count(const char* name, const char* text, const char* what) {
  return std::string(name) + " is not " + what + ": " + quoted_token(text);
}

}  // namespace

Launch read_launch(const EnvironmentLookup& lookup) {
  Launch launch;
  for (const LauncherVariables& launcher : kLaunchers) {
    const char* size = lookup(launcher.size);
    // The size variable alone selects the launcher. Once it is set the search ends, good value or
    // bad, so a size and a rank from different pairs are never combined.
    if (!size) continue;
    if (!read_count(size, 1, INT_MAX, launch.size)) {
      launch.problem = not_a_count(launcher.size, size, "a number of processes");
      return launch;
    }
    const char* rank = lookup(launcher.rank);
    if (!rank) {
      // The upper limit comes from the size just read: with a size of 4, ranks 0 to 3 pass and 4
      // is a problem.
      launch.problem = std::string(launcher.size) + " is set but " + launcher.rank + " is not";
    } else if (!read_count(rank, 0, launch.size - 1, launch.rank)) {
      launch.problem = not_a_count(launcher.rank, rank, ("a rank below " + std::to_string(launch.size)).c_str());
    }
    return launch;
  }
  return launch;
}

std::string many_process_refusal(int size) {
  return "a run on " + std::to_string(size) + " processes is not built yet; run with one process";
}

std::string start_distributed_program(const std::vector<std::string>& arguments) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return "cannot find the running program (/proc/self/exe): " + error.message();
  const fs::path folder = self.parent_path();
  // For /opt/k/bin/kelbrix these are /opt/k/bin/kelbrix-distributed, then
  // /opt/k/libexec/kelbrix/kelbrix-distributed.
  const fs::path candidates[] = {folder / "kelbrix-distributed",
                                 folder.parent_path() / "libexec" / "kelbrix" / "kelbrix-distributed"};
  std::vector<char*> argv;
  std::string name = "kelbrix";
  argv.push_back(name.data());
  // execv wants pointers to non-const characters, hence the copies, which must stay unchanged
  // until the call. The program name is put in front here, so the arguments must not include it.
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  for (const fs::path& program : candidates) {
    if (::access(program.c_str(), X_OK) != 0) continue;
    ::execv(program.c_str(), argv.data());
    // Reached only when execv failed, since on success it does not return. The first executable
    // candidate decides: the second is not tried after a failed start.
    return "cannot start " + printable(program.string(), 200) + ": " + std::strerror(errno);
  }
  return "the distributed program is not installed (kelbrix-distributed, beside " +
         printable(self.string(), 200) + " or in " +
         printable((folder.parent_path() / "libexec" / "kelbrix").string(), 200) + ")";
}

}  // namespace kelbrix
