/*
 * Turns a system that each process holds whole into one local system per process. The processes
 * build the same grid from the same data, keep the atoms whose home is their own rank, and work
 * out which of these are needed elsewhere as ghosts. The copies travel as flat runs of doubles in
 * one collective exchange, so the whole group has to make the call together. What arrives is
 * appended behind the own atoms, and the joined list becomes the local system.
 */
#include "distributed/ghost_exchange.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "decomposition/bonded_ownership.h"
#include "decomposition/ghost_copies.h"

namespace kelbrix {

namespace {

// A record on the wire: both atom rows, then the shift.
constexpr std::size_t kRecordSize = 2 * atom_column::count + 3;

// Writes the shift of the copy being sent, not a.shift, which belongs to the atom's home. The
// owner is left out because read_records takes it from the sending rank. The field order here must
// match the offsets there; a 32-bit shift survives the trip through a double exactly.
void append(const AtomRecord& a, const std::array<std::int32_t, 3>& shift, std::vector<double>& out) {
  out.insert(out.end(), a.row.begin(), a.row.end());
  out.insert(out.end(), a.wrapped.begin(), a.wrapped.end());
  for (const std::int32_t s : shift) out.push_back(s);
}

void read_records(const std::vector<double>& in, int owner, std::vector<AtomRecord>& out) {
  for (std::size_t k = 0; k + kRecordSize <= in.size(); k += kRecordSize) {
    AtomRecord a;
    const double* v = in.data() + k;
    std::copy(v, v + atom_column::count, a.row.begin());
    std::copy(v + atom_column::count, v + 2 * atom_column::count, a.wrapped.begin());
    for (std::size_t s = 0; s < 3; ++s) a.shift[s] = static_cast<std::int32_t>(v[2 * atom_column::count + s]);
    a.owner = owner;
    out.push_back(a);
  }
}

std::array<double, 3> wrapped_position(const MolecularSystem& system, int id) {
  const double* row = system.wrapped_atoms.row_data(id);
  return {row[atom_column::x - 1], row[atom_column::y - 1], row[atom_column::z - 1]};
}

ProcessGrid grid_for(int processes, const MolecularSystem& whole, const RunSettings& settings) {
  std::array<double, 3> lo, hi;
  lo.fill(std::numeric_limits<double>::infinity());
  hi.fill(-std::numeric_limits<double>::infinity());
  for (int id = 1; id <= whole.atom_count; ++id) {
    const auto p = wrapped_position(whole, id);
    for (std::size_t a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
  }
  // With no atoms the loop leaves lo at +infinity and hi at -infinity, so both take the box corner
  // instead.
  if (whole.atom_count == 0) lo = hi = whole.box_lo;
  const std::array<bool, 3> periodic{periodic_along(settings, 0), periodic_along(settings, 1),
                                     periodic_along(settings, 2)};
  return make_process_grid(processes, whole.box_lo, whole.box_length, periodic, lo, hi);
}

AtomRecord record_of(const MolecularSystem& whole, int id, const Home& home) {
  AtomRecord a;
  std::copy(whole.atoms.row_data(id), whole.atoms.row_data(id) + atom_column::count, a.row.begin());
  std::copy(whole.wrapped_atoms.row_data(id), whole.wrapped_atoms.row_data(id) + atom_column::count,
            a.wrapped.begin());
  // Both rows get the table row number as their id, whatever that column held before.
  a.row[atom_column::id - 1] = a.wrapped[atom_column::id - 1] = id;
  a.shift = home.shift;
  a.owner = home.rank;
  return a;
}

}  // namespace

CutTopology cut_topology(const MolecularSystem& whole, const RunSettings& settings) {
  return {bonded_elements(whole), bonded_pair_rules(whole, settings)};
}

DistributedSystem distribute(const ProcessGroup& group, const MolecularSystem& whole, const RunSettings& settings,
                             double pair_skin, const CutTopology* topology, std::size_t pairs_expected) {
  DistributedSystem d;
  d.grid = grid_for(group.size(), whole, settings);
  std::vector<AtomRecord> held;
  std::vector<std::int32_t> own_ids;
  std::vector<std::array<double, 3>> own_positions;
  for (int id = 1; id <= whole.atom_count; ++id) {
    const auto p = wrapped_position(whole, id);
    const Home home = home_of(d.grid, p);
    if (home.rank != group.rank()) continue;
    held.push_back(record_of(whole, id, home));
    own_ids.push_back(id);
    own_positions.push_back(p);
  }
  // Taken before ghosts are appended: the first `owned` records are own atoms, in ascending id
  // order.
  const std::size_t owned = held.size();
  const CutTopology made_here = topology ? CutTopology{} : cut_topology(whole, settings);
  const CutTopology& fixed = topology ? *topology : made_here;
  const std::vector<BondedElement>& elements = fixed.elements;
  // With a cut-off of 8.0 and a skin of 1.0 the radius is 9.0: two atoms that each move 0.5 closer
  // and end 8.0 apart were at most 9.0 apart at the cut.
  const double pair_radius = settings.pair_enabled ? settings.pair_cutoff + pair_skin : 0.0;
  const std::vector<double> radii = ghost_radii(own_ids, partner_reach(whole, settings, elements), pair_radius);
  {
    // Only the held records outlive the exchange: the local system is made
    // while the buffers are gone.
    std::vector<std::vector<double>> outgoing(static_cast<std::size_t>(group.size()));
    // copy.atom indexes own_positions, and held has the same order because the loop above fills
    // both together.
    for (const GhostCopy& copy : ghost_copies(d.grid, own_positions, radii, pair_radius)) {
      append(held[static_cast<std::size_t>(copy.atom)], copy.shift, outgoing[static_cast<std::size_t>(copy.rank)]);
    }
    own_positions = {};
    std::vector<std::vector<double>> received = group.exchange(outgoing);
    outgoing = {};
    std::size_t copies = 0;
    for (const std::vector<double>& from : received) copies += from.size() / kRecordSize;
    held.reserve(owned + copies);
    // Reading by rank, not by arrival, keeps the ghost rows in a reproducible order.
    for (int from = 0; from < group.size(); ++from) {
      read_records(received[static_cast<std::size_t>(from)], from, held);
      received[static_cast<std::size_t>(from)] = {};
    }
  }
  d.local = make_local_system(whole, settings, std::move(held), owned, elements, fixed.pair_rules, pairs_expected);
  return d;
}

}  // namespace kelbrix
