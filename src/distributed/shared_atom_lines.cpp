/*
 * Formats atom lines on all processes in turn and gathers them on rank 0, one round at a time.
 * Rank 0 draws rounds as lines are asked for, and the other ranks go through the same rounds in
 * serve_atom_lines. Both sides take the number of rounds from round_count, and that agreement
 * keeps their gathers paired.
 */
#include "distributed/shared_atom_lines.h"

#include <algorithm>
#include <stdexcept>

namespace kelbrix {

namespace {

// Rounds up: 4096 atoms make one run and 4097 make two, the second with a single line.
int run_count(int atom_count) { return (atom_count + shared_atom_line_rows - 1) / shared_atom_line_rows; }

int round_count(const ProcessGroup& group, int atom_count) {
  return (run_count(atom_count) + group.size() - 1) / group.size();
}

// This process's run of round `round`, maybe past the last row (empty).
std::string lines_of_round(const ProcessGroup& group, const MolecularSystem& system, int round) {
  // Wide arithmetic, because row numbers past the last atom can exceed int when the atom count is
  // near its limit.
  const long long run = static_cast<long long>(round) * group.size() + group.rank();
  const long long first = run * shared_atom_line_rows + 1;
  if (first > system.atom_count) return {};
  // last is one past the final row: run 1 covers rows 4097 to 8192, so last is 8193, or less at
  // the end of the system.
  const long long last = std::min<long long>(first + shared_atom_line_rows, system.atom_count + 1LL);
  return minimized_atom_lines(system, static_cast<int>(first), static_cast<int>(last));
}

}  // namespace

SharedAtomLines::SharedAtomLines(const ProcessGroup& group, const MolecularSystem& system)
    : group_(group), system_(system) {}

SharedAtomLines::~SharedAtomLines() {
  while (rounds_done_ < round_count(group_, system_.atom_count)) next_round();
}

void SharedAtomLines::next_round() {
  round_ = group_.gather_text_to_first(lines_of_round(group_, system_, rounds_done_));
  ++rounds_done_;
}

// The view points into round_, so it holds only until a later round is gathered. first must begin
// a run, and last is exclusive.
std::string_view SharedAtomLines::lines(int first, int last) {
  const int run = (first - 1) / shared_atom_line_rows;
  if ((first - 1) % shared_atom_line_rows != 0 || last - first > shared_atom_line_rows) {
    throw std::logic_error("SharedAtomLines: lines asked for other than one run");
  }
  // With 4 processes, run 6 belongs to round 1 and was made by rank 2.
  const int round = run / group_.size();
  // Only the latest round is kept. Its runs may be read repeatedly, but an earlier round has been
  // overwritten.
  if (round < rounds_done_ - 1) throw std::logic_error("SharedAtomLines: a round asked for again");
  while (rounds_done_ <= round) next_round();
  return round_[static_cast<std::size_t>(run % group_.size())];
}

void serve_atom_lines(const ProcessGroup& group, const MolecularSystem& system) {
  // Goes through all rounds, even those where this rank's run is empty, since a gather needs every
  // process.
  for (int round = 0; round < round_count(group, system.atom_count); ++round) {
    group.gather_text_to_first(lines_of_round(group, system, round));
  }
}

}  // namespace kelbrix
