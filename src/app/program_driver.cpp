#include "app/program_driver.h"

#include <iostream>
#include <new>

#include "app/run_report.h"
#include "app/script_prompt.h"
#include "app/wall_clock.h"
#include "hessian/hessian_matrix.h"
#include "io/data_file_reader.h"
#include "io/input_error.h"
#include "io/minimized_data_writer.h"
#include "io/records.h"
#include "io/script_reader.h"
#include "minimize/minimizer_driver.h"
#include "neighbor/cell_list_choice.h"

namespace kelbrix {

std::vector<double> setup_coordinates(MolecularSystem& system) {
  const int n_atoms = system.atom_count;
  system.atom_order.resize(static_cast<std::size_t>(n_atoms));
  std::vector<double> coordinates(3 * static_cast<std::size_t>(n_atoms));
  for (int i = 1; i <= n_atoms; ++i) {
    system.atom_order[static_cast<std::size_t>(i - 1)] = i;
    const int a = system.atom_order[static_cast<std::size_t>(i - 1)];
    for (int k = 1; k <= 3; ++k) {
      coordinates[coordinate_index(i, k)] = system.atoms(a, atom_column::x + k - 1);
    }
  }
  return coordinates;
}

namespace {

void write_list_record(Console& console, std::string_view text) {
  console.write_record(records::ListRecord().text(text).str());
}

// The console record of an unsupported script line, then the pause.
void write_unsupported_command_stop(Console& console, const UnsupportedCommand& stop) {
  console.write_record(
      records::ListRecord().text("Input file line").integer(stop.line()).text("is not currently supported").str());
  console.pause();
}

void minimize_and_report(Console& console) {
  MolecularSystem system;
  RunSettings settings;
  MinimizeLimits limits;
  MinimizeOptions options;

  read_input_script(ask_script_name(console), system, settings, limits, options);
  read_data_file(system, settings);
  const WallClockReading start = read_wall_clock();
  settings.use_cell_list = choose_cell_list(system.box_length, settings.pair_cutoff);
  const std::vector<double> coordinates = setup_coordinates(system);
  HessianMatrix hessian(system);
  RunReport report("datetime.out", start);
  MinimizeProgress progress;

  MinimizerHooks hooks;
  hooks.interim_report = [&report](double energy) { report.write_run_report(energy); };
  hooks.stopped = [&console](StopReason) { console.pause(); };
  run_minimizer(system, settings, hessian, coordinates, static_cast<int>(coordinates.size()), limits, options,
                progress, console.out, hooks);

  report.write_run_report(progress.function_value, read_wall_clock());
  report.close();
  write_minimized_data_file(system);
}

}  // namespace

int run_program(Console& console) {
  write_list_record(console, "Kelbrix Energy Minimization");
  try {
    minimize_and_report(console);
  } catch (const RunError& error) {
    // Every failure the user can cause ends here, and only here.
    if (const auto* unsupported = dynamic_cast<const UnsupportedCommand*>(&error)) {
      write_unsupported_command_stop(console, *unsupported);
    }
    console.out.flush();
    std::cerr << "kelbrix: " << error.what() << '\n';
    return 1;
  } catch (const std::bad_alloc&) {
    console.out.flush();
    std::cerr << "kelbrix: not enough memory for this system\n";
    return 1;
  }
  write_list_record(console, "END OF Kelbrix");
  console.out.flush();
  return 0;
}

}  // namespace kelbrix
