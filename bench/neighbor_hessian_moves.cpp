// Usage: neighbor_hessian_moves ATOMS [lj|water] [SKIN_FRACTION] [MOVE_MIN MOVE_MAX]
//
// A periodic system of ATOMS atoms at random positions ("lj": density 0.8,
// cut-off 2.5, many cells per axis; "water": the density of the generated
// water box, cut-off 8, three cells per axis at 3,000 atoms) takes 50 steps;
// at each step every atom moves by a random vector whose length is drawn from
// MOVE_MIN .. MOVE_MAX times the cut-off (default 0.01 .. 0.05), and the list is
// built by the plain build and by the builder that keeps its candidates.
// Prints the processor time per build of each (checking that the lists are the
// same), how often the builder searched, then the time of a pattern renewal for
// a changed list and for an unchanged one, and of one assembly of every pair
// block into the Hessian's rows.
#include "bench_support.h"
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "hessian/hessian_matrix.h"
#include "neighbor/neighbor_list_builder.h"

using namespace kelbrix;
using bench::cpu_seconds;
using bench::peak_memory_kb;

namespace {

struct Shape {
  double density;
  double cutoff;
};

MolecularSystem random_system(int atoms, const Shape& shape) {
  MolecularSystem s;
  s.atom_count = atoms;
  const double length = std::cbrt(atoms / shape.density);
  s.box_length = {length, length, length};
  s.box_hi = s.box_length;
  s.atoms = Table(atoms, atom_column::count);
  std::mt19937_64 engine(12345);
  std::uniform_real_distribution<double> place(0.0, length);
  for (int i = 1; i <= atoms; ++i) {
    s.atoms(i, atom_column::id) = i;
    s.atoms(i, atom_column::type) = 1;
    for (int d = 0; d < 3; ++d) s.atoms(i, atom_column::x + d) = place(engine);
  }
  s.wrapped_atoms = s.atoms;
  return s;
}

void move_atoms(MolecularSystem& s, double shortest, double longest, std::mt19937_64& engine) {
  std::normal_distribution<double> direction(0.0, 1.0);
  std::uniform_real_distribution<double> length(shortest, longest);
  for (int i = 1; i <= s.atom_count; ++i) {
    double v[3] = {direction(engine), direction(engine), direction(engine)};
    const double scale = length(engine) / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int d = 0; d < 3; ++d) {
      double& x = s.atoms(i, atom_column::x + d);
      x += scale * v[d];
      const double box = s.box_length[static_cast<std::size_t>(d)];
      s.wrapped_atoms(i, atom_column::x + d) = x - box * std::floor(x / box);
    }
  }
}

bool same_list(const NeighborList& a, const NeighborList& b) {
  return a.pair_first == b.pair_first && a.pair_second == b.pair_second && a.shift_x == b.shift_x &&
         a.shift_y == b.shift_y && a.shift_z == b.shift_z;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s ATOMS [lj|water] [SKIN_FRACTION] [MOVE_MIN MOVE_MAX]\n", argv[0]);
    return 2;
  }
  const int atoms = std::atoi(argv[1]);
  const std::string kind = argc > 2 ? argv[2] : "lj";
  const double skin = argc > 3 ? std::atof(argv[3]) : NeighborListBuilder::kKeptSkinFraction;
  const double move_min = argc > 5 ? std::atof(argv[4]) : 0.01;
  const double move_max = argc > 5 ? std::atof(argv[5]) : 0.05;
  const Shape shape = kind == "water" ? Shape{3000.0 / 29941.0, 8.0} : Shape{0.8, 2.5};
  MolecularSystem system = random_system(atoms, shape);
  RunSettings settings;
  settings.pair_enabled = true;
  settings.pair_cutoff = shape.cutoff;
  settings.periodic = true;
  settings.use_cell_list = true;
  std::printf("%s, %d atoms, box %.3f, cut-off %.1f, skin %.3f x cut-off, moves %.3f .. %.3f x cut-off\n",
              kind.c_str(), atoms, system.box_length[0], shape.cutoff, skin, move_min, move_max);

  constexpr int kSteps = 50;
  std::mt19937_64 engine(99);
  NeighborListBuilder builder(skin);
  MolecularSystem plain = system;
  double plain_time = 0.0;
  double kept_time = 0.0;
  bool same = true;
  for (int step = 0; step < kSteps; ++step) {
    move_atoms(system, move_min * shape.cutoff, move_max * shape.cutoff, engine);
    plain.atoms = system.atoms;
    plain.wrapped_atoms = system.wrapped_atoms;
    double start = cpu_seconds();
    build_neighbor_list(plain, settings);
    plain_time += cpu_seconds() - start;
    start = cpu_seconds();
    builder.build(system, settings);
    kept_time += cpu_seconds() - start;
    same = same && same_list(system.neighbor_list, plain.neighbor_list);
  }
  const auto& counts = builder.counts();
  std::printf("plain build        %10.2f ms per build (%d pairs)\n", 1e3 * plain_time / kSteps,
              system.neighbor_list.pair_count);
  std::printf("kept candidates    %10.2f ms per build (%lld searches in %d builds)%s\n",
              1e3 * kept_time / kSteps, static_cast<long long>(counts.searches), kSteps,
              same ? "" : "  LISTS DIFFER");

  HessianMatrix hessian(system);
  hessian.set_up_bonded_pattern(system);
  MolecularSystem other = plain;
  move_atoms(other, move_min * shape.cutoff, move_max * shape.cutoff, engine);
  build_neighbor_list(other, settings);
  constexpr int kRenewals = 6;
  double changed = 0.0;
  double unchanged = 0.0;
  for (int r = 0; r < kRenewals; ++r) {
    const MolecularSystem& s = r % 2 == 0 ? system : other;
    double start = cpu_seconds();
    hessian.renew_pattern(s, true);
    changed += cpu_seconds() - start;
    start = cpu_seconds();
    hessian.renew_pattern(s, true);
    unchanged += cpu_seconds() - start;
  }
  std::printf("renewal, new list  %10.2f ms\n", 1e3 * changed / kRenewals);
  std::printf("renewal, same list %10.2f ms\n", 1e3 * unchanged / kRenewals);

  // One evaluation's worth of pair blocks from a pool of random pair matrices.
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<double> pool(64 * 9);
  for (auto& v : pool) v = value(engine);
  const NeighborList& list = other.neighbor_list;
  const IndexRange all{0, other.atom_count};
  double assemble = 0.0;
  for (int r = 0; r < 3; ++r) {
    const double start = cpu_seconds();
    hessian.start_values(all);
    for (int p = 0, k = 0; p < list.pair_count; ++p, k = (k + 1) % 64) {
      double m[3][3];
      for (int a = 0; a < 9; ++a) m[a / 3][a % 3] = pool[static_cast<std::size_t>(9 * k + a)];
      hessian.assemble_stretch(HessianTerm::pair, p, list.pair_first[p] - 1, list.pair_second[p] - 1, m, all);
    }
    hessian.finish_values(all);
    assemble += cpu_seconds() - start;
  }
  std::printf("assembly           %10.2f ms (one thread)\n", 1e3 * assemble / 3);
  return same ? 0 : 1;
}
