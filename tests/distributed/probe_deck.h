#pragma once

// A deck as the probes under mpirun read it: on every process, as the
// program reads it, with the positions placed and wrapped.

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "app/program_driver.h"
#include "io/data_file_reader.h"
#include "io/script_reader.h"
#include "minimize/position_update.h"
#include "model/molecular_system.h"
#include "neighbor/cell_list_choice.h"

namespace kelbrix::testing {

struct ProbeDeck {
  MolecularSystem system;
  RunSettings settings;
};

// The failure to read it, or nullopt.
inline std::optional<std::string> load_probe_deck(const char* dir, const char* script, ProbeDeck& deck) {
  try {
    std::filesystem::current_path(dir);
    MinimizeLimits limits;
    MinimizeOptions options;
    read_input_script(script, deck.system, deck.settings, limits, options);
    read_data_file(deck.system, deck.settings);
    deck.settings.use_cell_list = choose_cell_list(deck.system.box_length, deck.settings.pair_cutoff);
    update_positions(deck.system, deck.settings, setup_coordinates(deck.system));
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

}  // namespace kelbrix::testing
