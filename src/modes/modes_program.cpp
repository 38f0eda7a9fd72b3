#include "modes/modes_program.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iostream>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>

#include "io/assumed_conventions.h"
#include "app/thread_setup.h"
#include "io/atomic_file.h"
#include "io/data_file_reader.h"
#include "io/input_error.h"
#include "io/script_reader.h"
#include "kspace/ewald_parameters.h"
#include "minimize/blas_level1.h"
#include "minimize/fixed_mean_position.h"
#include "modes/atom_masses.h"
#include "modes/hessian_at_point.h"
#include "modes/modes_options.h"
#include "modes/lowest_modes.h"
#include "modes/modes_report.h"
#include "modes/symmetric_rows.h"
#include "modes/units_style.h"

namespace kelbrix {

namespace {

bool finite(const PointEvaluation& point) {
  const auto all_finite = [](const auto& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
  };
  return std::isfinite(point.energy) && all_finite(point.gradient) && all_finite(point.hessian.csr_value);
}

// The output files, checked before the analysis so that a file that cannot
// be written is found before the work, not after it.
void require_outputs_replaceable(const ModesOptions& options) {
  require_replaceable(report_file(options), "the report file");
  if (options.vectors_file) require_replaceable(*options.vectors_file, "the eigenvectors file");
}

// Each file appears whole or not at all (replace_file_with); the report goes to
// standard output once both are written.
void write_outputs(const ModesOptions& options, const ModesAnalysis& analysis, std::ostream& out) {
  const std::string report = format_modes_report(analysis.summary, analysis.modes);
  replace_file_contents(report_file(options), report, "the report file");
  if (options.vectors_file) {
    replace_file_with(*options.vectors_file, "the eigenvectors file", [&](std::ostream& file) {
      write_eigenvectors(file, analysis.summary, analysis.modes, analysis.inverse_sqrt_mass);
    });
  }
  out << report;
  out.flush();
  if (!out) throw OutputError("standard output", "cannot write the report");
}

// The eigensolvers report a failure to converge as std::runtime_error: on
// this input the analysis cannot finish, which the user must hear about like
// any other failure of the run.
LowestModes solve_lowest_modes(PointEvaluation& point, const std::vector<double>& inverse_sqrt_mass, EigenPath path,
                               int count, const std::string& data_file) {
  try {
    if (path == EigenPath::products) {
      return lowest_modes_by_products(point.hessian, *point.reciprocal, inverse_sqrt_mass, count);
    }
    return lowest_modes(point.hessian, inverse_sqrt_mass, count, path);
  } catch (const std::runtime_error& error) {
    throw ComputationError(data_file, error.what());
  }
}

}  // namespace

ModesAnalysis analyse_modes(const ModesOptions& options) {
  MolecularSystem system;
  RunSettings settings;
  MinimizeLimits limits;
  MinimizeOptions minimizer_options;  // min_modify plays no part in the analysis of a point
  // A script without a minimize line leaves GTOL as it is: NaN tells it from any value a line can give.
  limits.GTOL = std::numeric_limits<double>::quiet_NaN();
  read_input_script(options.script, system, settings, limits, minimizer_options);
  const std::string units = read_units_style(options.script);
  if (options.data_file) system.data_file_name = *options.data_file;
  read_data_file(system, settings);
  for (const std::string& note : assumed_conventions(system, settings)) {
    std::cerr << "kelbrix-modes: " << note << '\n';
  }

  const int dimension = 3 * system.atom_count;
  if (dimension == 0) throw InputError(system.data_file_name, "the data file has no atoms");
  for (const std::string& note : settle_ewald(system, settings)) std::cerr << "kelbrix-modes: " << note << '\n';
  const int count = options.count.value_or(std::min(kDefaultModeCount, dimension));
  if (count > dimension) {
    throw InputError(system.data_file_name, "--count " + std::to_string(count) + " is larger than 3N = " +
                                                std::to_string(dimension) + ", the number of coordinates");
  }
  ModesAnalysis analysis;
  analysis.inverse_sqrt_mass = inverse_sqrt_masses(system);

  const EigenPath path = choose_eigen_path(dimension, count, settings.kspace.style != KspaceStyle::none);
  // The reciprocal-space part of the Hessian (Ewald sum or mesh) couples every
  // charge with every other: dense, it is assembled only for the dense path.
  PointEvaluation point = evaluate_at_point(
      system, settings, path == EigenPath::products ? ReciprocalForm::products : ReciprocalForm::assembled);
  if (!finite(point)) {
    throw InputError(system.data_file_name, "the energy, gradient or Hessian is not a finite number at this "
                                            "point (atoms on top of each other, or a degenerate angle)");
  }
  analysis.modes = solve_lowest_modes(point, analysis.inverse_sqrt_mass, path, count, system.data_file_name);

  ModesSummary& summary = analysis.summary;
  summary.script = options.script;
  summary.data_file = system.data_file_name;
  summary.units_style = units;
  summary.atom_count = system.atom_count;
  summary.energy = point.energy;
  summary.hessian_norm = infinity_norm(point.hessian);
  if (!std::isnan(limits.GTOL)) summary.script_gtol = limits.GTOL;
  summary.rigid = rigid_body_modes(system, settings);
  // The gradient the minimizer tests: under the mesh, that on the plane of
  // fixed mean position.
  if (holds_mean_position(settings)) remove_mean_per_axis(point.gradient);
  summary.certificate = certify(blas_norm(dimension, point.gradient.data()), gradient_limit(summary.script_gtol),
                                summary.hessian_norm, summary.rigid, analysis.modes.hessian.values, dimension);
  summary.wavenumber_factor = wavenumber_per_frequency_unit(units);
  summary.terahertz_factor = terahertz_per_frequency_unit(units);
  return analysis;
}

int run_modes(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  ModesOptions options;
  try {
    options = parse_modes_options(argc, argv);
  } catch (const UsageError& error) {
    err << "kelbrix-modes: " << shown_message(error.what()) << "\nTry 'kelbrix-modes --help'.\n";
    return 2;
  }
  if (options.help) {
    out << modes_help_text();
    return 0;
  }
  const ThreadSetup threads = set_up_threads(std::getenv("OMP_NUM_THREADS"));
  if (!threads.problem.empty()) {
    err << "kelbrix-modes: " << threads.problem << "\nTry 'kelbrix-modes --help'.\n";
    return 2;
  }
  for (const std::string& note : threads.notes) err << "kelbrix-modes: note: " << note << '\n';
  try {
    require_outputs_replaceable(options);
    write_outputs(options, analyse_modes(options), out);
  } catch (const RunError& error) {
    // Every failure the user can cause ends here, and only here, as in kelbrix.
    err << "kelbrix-modes: " << shown_message(error.what()) << '\n';
    return 1;
  } catch (const std::bad_alloc&) {
    err << "kelbrix-modes: not enough memory for this system\n";
    return 1;
  }
  return 0;
}

}  // namespace kelbrix
