#pragma once

// The atom lines of a shared run's minimized data file, made by every
// process: the rows in runs of shared_atom_line_rows, and in round k the
// process of rank r makes run k P + r; rank 0 gathers each round's runs as
// its writer reaches them.  Rank 0 holds one round (P runs) at a time.

#include <string>
#include <string_view>
#include <vector>

#include "distributed/process_group.h"
#include "io/minimized_data_writer.h"
#include "model/molecular_system.h"

namespace kelbrix {

inline constexpr int shared_atom_line_rows = 4096;

// Rank 0's source of the lines, for write_minimized_data_file.
class SharedAtomLines : public AtomLineSource {
 public:
  SharedAtomLines(const ProcessGroup& group, const MolecularSystem& system);
  // Takes its part in the rounds the writer did not ask for (it failed, or
  // was never called), so that no process is left waiting in one.
  ~SharedAtomLines() override;
  SharedAtomLines(const SharedAtomLines&) = delete;
  SharedAtomLines& operator=(const SharedAtomLines&) = delete;

  int run_length() const override { return shared_atom_line_rows; }
  std::string_view lines(int first, int last) override;

 private:
  void next_round();

  const ProcessGroup& group_;
  const MolecularSystem& system_;
  int rounds_done_ = 0;
  std::vector<std::string> round_;  // the runs of round rounds_done_ - 1, by rank
};

// On every rank but 0: makes and sends its runs of every round, and returns
// once rank 0 has taken them all.
void serve_atom_lines(const ProcessGroup& group, const MolecularSystem& system);

}  // namespace kelbrix
