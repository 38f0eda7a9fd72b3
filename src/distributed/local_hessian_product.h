#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decomposition/local_system.h"
#include "distributed/process_group.h"
#include "hessian/block_rows.h"

namespace kelbrix {

// The Hessian of a system cut among the processes, as each process holds it:
// the block rows of its local system (own rows first, then ghost rows) and
// the maps between its rows and the other processes' and the whole vectors
// (3 entries per atom, entry 3 (id - 1) + c).  The local system itself is not
// kept.  Every product is collective: all processes call it alike.
class LocalHessianProduct {
 public:
  // Collective: the maps are agreed with the other processes.
  LocalHessianProduct(const ProcessGroup& group, const LocalSystem& local, BlockRows rows);

  // The rows, for the memory of the next Hessian: the product is then spent.
  BlockRows take_rows() && { return std::move(rows_); }

  const ProcessGroup& group() const { return group_; }
  std::size_t owned() const { return owned_; }
  std::size_t local_rows() const { return id_.size(); }

  // y := H v, v and y whole on every process.
  void multiply_whole(const double* v, double* y) const;
  // The own entries of y := H v from those of v: v and y hold 3 entries per
  // local row; the own rows of v are given, its ghost rows are filled from
  // their owners, and on return the own rows of y hold the product (its
  // ghost rows are left as the exchange's scratch).
  void multiply_own(double* v, double* y) const;

  // The own rows' entries of a whole vector, 3 per own row.
  void own_part(const double* whole, double* own) const;
  // The whole vector from every process's own entries: the same bits on
  // every process.
  void to_whole(const double* own, double* whole) const;

 private:
  // y's own rows += the ghost rows' pieces that the other processes computed
  // for them, the senders in rank order; `y` holds every local row.
  void add_ghost_pieces(double* y) const;

  ProcessGroup group_;
  BlockRows rows_;
  std::vector<std::int32_t> id_;  // per local row
  std::size_t owned_ = 0;
  std::vector<std::vector<std::size_t>> sent_;  // per rank: the ghost rows it owns, in row order
  std::vector<std::vector<std::size_t>> into_;  // per rank: the own rows it holds as ghosts, in its row order
  std::vector<std::int32_t> all_own_ids_;       // every process's own atoms, in rank order
};

}  // namespace kelbrix
