#include "app/program_driver.h"

#include <algorithm>
#include <csignal>
#include <exception>
#include <iostream>
#include <new>
#include <optional>

#include "app/cutoff_wall.h"
#include "app/interrupt_request.h"
#include "app/run_report.h"
#include "app/script_prompt.h"
#include "app/wall_clock.h"
#include "hessian/hessian_matrix.h"
#include "io/assumed_conventions.h"
#include "io/atomic_file.h"
#include "io/data_file_reader.h"
#include "io/input_error.h"
#include "io/minimized_data_writer.h"
#include "io/records.h"
#include "io/script_reader.h"
#include "kspace/ewald_parameters.h"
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

// What the run assumed where the input is silent, on standard error.
void write_assumed_conventions(Console& console, const MolecularSystem& system, const RunSettings& settings) {
  const std::vector<std::string> notes = assumed_conventions(system, settings);
  if (notes.empty()) return;
  console.out.flush();
  for (const std::string& note : notes) std::cerr << "kelbrix: " << note << '\n';
}

std::string script_file(Console& console, const std::optional<std::string>& script_name) {
  if (!script_name) return ask_script_name(console);
  write_script_prompt(console);
  return *script_name;
}

// The hint for standard error after a radius stop; none rather than a failed
// run when there is no memory left to look for it.
std::string hint_after(std::optional<StopReason> stop, const MolecularSystem& system,
                       const RunSettings& settings, const MinimizeProgress& progress) {
  if (stop != StopReason::radius_at_minimum) return {};
  try {
    return radius_stop_hint(system, settings, progress);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

const char* signal_name(int signal) {
  if (signal == SIGINT) return "SIGINT";
  return signal == SIGTERM ? "SIGTERM" : "SIGUSR1";
}

// How a run that wrote its outputs ended.
struct RunEnd {
  int interrupting_signal = 0;  // 0 when no signal stopped the minimization
  std::string hint;             // for standard error, or empty
  bool no_finite_step = false;  // the minimization found no finite point to go on from
  std::string minimized_file;
};

// Why a run ended on StopReason::no_finite_step, and what its outputs hold.
std::string no_finite_step_message(const std::string& minimized_file) {
  return "kelbrix: the energy or the gradient was not finite at every point tried from the last iterate of the "
         "log, which " + shown_message(minimized_file) +
         " holds: the energy may fall without bound (a coefficient of the wrong sign) or overflow "
         "(coefficients far too large for the units)";
}

// The input read and checked, and for a shared run its evaluations.  In a
// shared run every process reads the input; all of them learn whether any
// failed, so that all end or all go on.
std::unique_ptr<OffloadedEvaluations> read_input(Console& console, const std::optional<std::string>& script_name,
                                                 const SharedRun& shared, MolecularSystem& system,
                                                 RunSettings& settings, MinimizeLimits& limits,
                                                 MinimizeOptions& options) {
  std::unique_ptr<OffloadedEvaluations> evaluations;
  std::optional<std::string> failure;
  std::exception_ptr own_failure;
  try {
    read_input_script(script_file(console, script_name), system, settings, limits, options);
    read_data_file(system, settings);
    if (shared.writes_outputs) write_assumed_conventions(console, system, settings);
    for (const std::string& note : settle_ewald(system, settings)) {
      if (shared.writes_outputs) std::cerr << "kelbrix: " << note << '\n';
    }
    settings.use_cell_list = choose_cell_list(system.box_length, settings.pair_cutoff);
    if (shared.evaluations) evaluations = shared.evaluations(system, settings, options);
  } catch (const RunError& error) {
    if (!shared.agree_on_failure) throw;
    failure = error.what();
    own_failure = std::current_exception();
  }
  if (shared.agree_on_failure) {
    if (const std::optional<std::string> agreed = shared.agree_on_failure(failure)) {
      if (own_failure) std::rethrow_exception(own_failure);
      throw InputError(*agreed);
    }
  }
  return evaluations;
}

// The whole run after the banner.
RunEnd minimize_and_report(Console& console, const std::optional<std::string>& script_name,
                           const SharedRun& shared) {
  MolecularSystem system;
  RunSettings settings;
  MinimizeLimits limits;
  MinimizeOptions options;

  const std::unique_ptr<OffloadedEvaluations> evaluations =
      read_input(console, script_name, shared, system, settings, limits, options);
  const WallClockReading start = read_wall_clock();
  std::vector<double> coordinates = setup_coordinates(system);
  const int n = static_cast<int>(coordinates.size());
  // Offloaded evaluations keep their own Hessian.
  HessianMatrix hessian(evaluations ? 0 : system.atom_count);
  std::optional<RunReport> report;
  if (shared.writes_outputs) {
    report.emplace("datetime.out", start);
    // A minimized data file that cannot be written would be found out only after the minimization.
    require_replaceable(minimized_file_name(system.script_name), "the minimized data file");
  }
  MinimizeProgress progress;

  // From here on SIGINT and SIGTERM stop the run at its next safe point; what
  // follows the minimization is still written.
  const InterruptRequest interrupt(shared.writes_outputs, static_cast<bool>(shared.agree_on_signal));
  MinimizerHooks hooks;
  hooks.interim_report = [&report](double energy) {
    if (report) report->write_run_report(energy);
  };
  std::optional<StopReason> stop;
  hooks.stopped = [&console, &stop](StopReason reason) {
    stop = reason;
    if (reason != StopReason::interrupted) console.pause();  // nobody is waiting to press Enter
  };
  // In a shared run the signal may have reached another process only: the
  // one the processes agree on counts, here as there.
  int agreed_signal = 0;
  hooks.interrupt_requested = [&interrupt, &shared, &agreed_signal] {
    agreed_signal = shared.agree_on_signal ? shared.agree_on_signal(interrupt.signal()) : interrupt.signal();
    return agreed_signal != 0;
  };
  hooks.evaluations = evaluations.get();
  hooks.writes_files = shared.writes_outputs;
  run_minimizer(system, settings, hessian, std::move(coordinates), n, limits, options, progress, console.out, hooks);

  const std::unique_ptr<AtomLineSource> atom_lines = shared.atom_lines ? shared.atom_lines(system) : nullptr;
  const int signal = std::max(agreed_signal, interrupt.signal());
  if (!shared.writes_outputs) return {signal, {}, stop == StopReason::no_finite_step, {}};
  report->write_run_report(progress.function_value, read_wall_clock());
  write_minimized_data_file(system, atom_lines.get());
  if (signal != 0) {
    console.out.flush();
    std::cerr << "kelbrix: interrupted by " << signal_name(signal) << "; "
              << shown_message(minimized_file_name(system.script_name))
              << (stop == StopReason::interrupted ? " holds the last iterate of the log\n"
                                                  : " was written after the minimization had stopped\n");
  }
  return {signal, hint_after(stop, system, settings, progress), stop == StopReason::no_finite_step,
          minimized_file_name(system.script_name)};
}

}  // namespace

namespace {

int run_job(Console& console, const std::optional<std::string>& script_name, const SharedRun& shared) {
  write_list_record(console, "Kelbrix Energy Minimization");
  RunEnd end;
  try {
    end = minimize_and_report(console, script_name, shared);
  } catch (const RunError& error) {
    // Every failure the user can cause ends here, and only here.
    if (const auto* unsupported = dynamic_cast<const UnsupportedCommand*>(&error)) {
      write_unsupported_command_stop(console, *unsupported);
    }
    console.out.flush();
    if (shared.writes_outputs) std::cerr << "kelbrix: " << shown_message(error.what()) << '\n';
    return 1;
  } catch (const std::bad_alloc&) {
    console.out.flush();
    std::cerr << "kelbrix: not enough memory for this system\n";
    return 1;
  }
  // An interrupted run did not reach its end: its status says which signal stopped it.
  if (end.interrupting_signal != 0) return 128 + end.interrupting_signal;
  write_list_record(console, "END OF Kelbrix");
  console.out.flush();
  if (!console.out) {  // a console on a full disk or a closed descriptor lost the log's echo
    std::cerr << "kelbrix: standard output: cannot write the console output\n";
    return 1;
  }
  if (!end.hint.empty()) std::cerr << end.hint << '\n';
  if (end.no_finite_step) {
    if (shared.writes_outputs) std::cerr << no_finite_step_message(end.minimized_file) << '\n';
    return kNoFiniteStepStatus;
  }
  return 0;
}

}  // namespace

int run_program(Console& console, const std::optional<std::string>& script_name) {
  return run_job(console, script_name, SharedRun{});
}

int run_shared_program(Console& console, const std::string& script_name, const SharedRun& shared) {
  return run_job(console, script_name, shared);
}

}  // namespace kelbrix
