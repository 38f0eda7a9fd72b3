/*
 * Multiplies a symmetric matrix, cut by rows among processes, with a vector. The constructor
 * agrees with the other processes on which rows each one holds as ghosts, and each product then
 * uses those maps: ghost entries of the input are filled, the local rows are multiplied, and what
 * landed in ghost rows of the result goes back to the owners to be added. sent_ and into_ mirror
 * each other across processes, so values travel without ids and rely on both sides keeping the
 * same order.
 */
#include "distributed/local_hessian_product.h"

#include <stdexcept>
#include <utility>

#include "minimize/truncated_cg.h"

namespace kelbrix {

namespace {

std::size_t size_of(const ProcessGroup& group) { return static_cast<std::size_t>(group.size()); }

// Atom ids count from 1: id 5 has entries 12, 13 and 14 of a whole vector.
std::size_t first_entry_of(std::int32_t id) { return 3 * (static_cast<std::size_t>(id) - 1); }

// For each rank, the 3 entries of v of each of its rows, in the rows' order:
// a block per process for ProcessGroup::exchange.
std::vector<std::vector<double>> entries_by_rank(const std::vector<std::vector<std::size_t>>& rows, const double* v) {
  // Rows {4, 2} for a rank give it v[12..14] and then v[6..8]. A rank without rows gets an empty
  // block, which exchange still needs.
  std::vector<std::vector<double>> blocks(rows.size());
  for (std::size_t q = 0; q < rows.size(); ++q) {
    blocks[q].reserve(3 * rows[q].size());
    for (const std::size_t r : rows[q]) blocks[q].insert(blocks[q].end(), &v[3 * r], &v[3 * r + 3]);
  }
  return blocks;
}

}  // namespace

LocalHessianProduct::LocalHessianProduct(const ProcessGroup& group, const LocalSystem& local, BlockRows rows)
    : group_(group), rows_(std::move(rows)), id_(local.id), owned_(local.owned) {
  sent_.resize(size_of(group));
  std::vector<std::vector<double>> sent_ids(size_of(group));
  // Rows from owned_ on are ghosts. Each is noted under its owner, and its id is put at the same
  // position in the message, which fixes the order for all later exchanges.
  for (std::size_t r = owned_; r < id_.size(); ++r) {
    const auto owner = static_cast<std::size_t>(local.owner[r]);
    sent_[owner].push_back(r);
    // exchange carries doubles, and a double holds every 32-bit integer exactly, so the id arrives
    // unchanged.
    sent_ids[owner].push_back(id_[r]);
  }
  const std::vector<std::vector<double>> received = group.exchange(sent_ids);
  into_.resize(size_of(group));
  for (std::size_t sender = 0; sender < received.size(); ++sender) {
    for (const double id : received[sender]) {
      // own_row_of answers with a row counted from 1 and uses 0 for an atom not found, hence the
      // test and the row - 1 stored below.
      const std::size_t row = own_row_of(local, id);
      if (row == 0) throw std::logic_error("a ghost row of an atom this process does not own");
      into_[sender].push_back(row - 1);
    }
  }
  const std::vector<double> own_ids(id_.begin(), id_.begin() + static_cast<std::ptrdiff_t>(owned_));
  // Gathered in the same rank and row order as to_whole gathers entries, so the k-th id here names
  // the k-th triple there.
  const std::vector<double> all_ids = group.gather_to_all(own_ids);
  all_own_ids_.assign(all_ids.begin(), all_ids.end());
}

void LocalHessianProduct::add_ghost_pieces(double* y) const {
  const std::vector<std::vector<double>> received = group_.exchange(entries_by_rank(sent_, y));
  // Adding the senders in rank order fixes the rounding of the sums, which would otherwise depend
  // on the order of arrival.
  for (std::size_t sender = 0; sender < received.size(); ++sender) {
    const std::vector<std::size_t>& into = into_[sender];
    for (std::size_t k = 0; k < into.size(); ++k) {
      for (std::size_t c = 0; c < 3; ++c) y[3 * into[k] + c] += received[sender][3 * k + c];
    }
  }
}

void LocalHessianProduct::multiply_whole(const double* v, double* y) const {
  const std::size_t rows = id_.size();
  std::vector<double> v_local(3 * rows), y_local(3 * rows);
  for (std::size_t r = 0; r < rows; ++r) {
    // Every process has all of v, so ghost rows are filled directly and need no exchange before
    // the product.
    for (std::size_t c = 0; c < 3; ++c) v_local[3 * r + c] = v[first_entry_of(id_[r]) + c];
  }
  hessian_product(SymmetricMatrixRef(rows_), v_local.data(), y_local.data());
  add_ghost_pieces(y_local.data());
  // Only the first 3 * owned_ entries are gathered. The ghost rows' share must already have
  // reached its owners through add_ghost_pieces.
  to_whole(y_local.data(), y);
}

void LocalHessianProduct::multiply_own(double* v, double* y) const {
  // Each owner sends the own rows that a process holds as ghosts, in that
  // process's row order: the order of its ghost rows of this owner.
  const std::vector<std::vector<double>> received = group_.exchange(entries_by_rank(into_, v));
  for (std::size_t owner = 0; owner < received.size(); ++owner) {
    const std::vector<std::size_t>& ghosts = sent_[owner];
    for (std::size_t k = 0; k < ghosts.size(); ++k) {
      for (std::size_t c = 0; c < 3; ++c) v[3 * ghosts[k] + c] = received[owner][3 * k + c];
    }
  }
  hessian_product(SymmetricMatrixRef(rows_), v, y);
  // The matrix is symmetric, so the local product also leaves contributions in ghost rows. Without
  // this step the owners' results would lack them.
  add_ghost_pieces(y);
}

void LocalHessianProduct::own_part(const double* whole, double* own) const {
  for (std::size_t r = 0; r < owned_; ++r) {
    for (std::size_t c = 0; c < 3; ++c) own[3 * r + c] = whole[first_entry_of(id_[r]) + c];
  }
}

void LocalHessianProduct::to_whole(const double* own, double* whole) const {
  // Own rows come first in the local order, so the leading 3 * owned_ entries are exactly this
  // process's part, and no atom is sent twice.
  const std::vector<double> all = group_.gather_to_all({own, 3 * owned_});
  for (std::size_t k = 0; k < all_own_ids_.size(); ++k) {
    for (std::size_t c = 0; c < 3; ++c) whole[first_entry_of(all_own_ids_[k]) + c] = all[3 * k + c];
  }
}

}  // namespace kelbrix
