#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "hessian/atom_adjacency.h"
#include "hessian/block_rows.h"
#include "hessian/compressed_rows.h"
#include "hessian/shared_neighbors.h"
#include "model/molecular_system.h"
#include "parallel/thread_team.h"

namespace kelbrix {

// The terms whose element blocks make up the Hessian, in evaluation order.
enum class HessianTerm { pair, bond, angle, dihedral, improper };
inline constexpr int hessian_term_count = 5;

// Atoms of one element of a term.
inline constexpr int element_atom_count(HessianTerm term) {
  switch (term) {
    case HessianTerm::pair:
    case HessianTerm::bond: return 2;
    case HessianTerm::angle: return 3;
    case HessianTerm::dihedral:
    case HessianTerm::improper: break;
  }
  return 4;
}

// The Hessian of one run, as block rows of its upper triangle
// (hessian/block_rows.h): atom a holds the upper triangle of its own 3 x 3
// block, then one 3 x 3 block for each atom b > a that some element couples
// with a, in increasing b.  The pattern (which atoms are coupled) is known
// before the values: the bonded elements and the pairs of the NeighborList.
// Element blocks are added straight into the blocks; every element finds the
// coupling blocks of its atom pairs through offsets found once per pattern.
// The upper triangle of each atom's own block, which every element of the
// atom adds to, is summed in a cache line of its own.  Entries of the pattern
// that sum to exactly 0 stay in the blocks.
class HessianMatrix {
 public:
  explicit HessianMatrix(const MolecularSystem& system) : HessianMatrix(system.atom_count) {}
  // For atoms 1 .. atom_count (none when not positive).
  explicit HessianMatrix(int atom_count);
  HessianMatrix(const HessianMatrix&) = delete;
  HessianMatrix& operator=(const HessianMatrix&) = delete;
  HessianMatrix(HessianMatrix&&) = default;
  HessianMatrix& operator=(HessianMatrix&&) = default;

  // Once, at START: the atoms of the bonded elements and their couplings.
  // Throws std::out_of_range when a term names an atom outside 1 .. atom_count.
  void set_up_bonded_pattern(const MolecularSystem& system);

  // The pattern of the bonded elements and, when `include_pairs`, of the pairs
  // of the current NeighborList (and, with an embedded-atom potential, of the
  // atoms that share a neighbor): rows laid out and offsets found.  The
  // values are left undefined until zero_values.
  void renew_pattern(const MolecularSystem& system, bool include_pairs);

  // Whether the embedding blocks of neighbors of neighbors are stored (the
  // default: the assembled matrix) or left to a product (forcefield/
  // embedding_product.h): then an embedded-atom potential adds to the pattern
  // only its pairs, and the rows hold only its pair-local blocks.  A change
  // takes effect at the next renewal.
  void store_embedding_blocks(bool store) {
    if (store != store_embedding_) pattern_current_ = false;
    store_embedding_ = store;
  }
  bool stores_embedding_blocks() const { return store_embedding_; }

  // Elements of `term` the pattern was renewed for.
  std::int64_t element_count(HessianTerm term) const;

  // Sets the values of the rows of `atoms` (0-based atom range) to 0, before
  // the element blocks are added.
  void start_values(IndexRange atoms);
  // Completes the rows of `atoms` once every element block has been added
  // (nothing is left to do: the blocks are summed in place).
  void finish_values(IndexRange atoms);

  // Adds the block S of element `element` (0-based, table order) of `term`
  // into the rows of the atoms in `owned` (0-based atom range); the other
  // rows are left alone.  `atoms` are the element's atoms, 0-based, in element
  // order, as the pattern was renewed for; S has order 3 x atoms and is stored
  // by columns (S(r, c) at block[c * order + r], 0-based).  With L(r) the
  // coordinate of row r of the element, S(r, c) goes to entry (L(c), L(r))
  // when L(c) <= L(r), for r, then c, in increasing order.
  void assemble(HessianTerm term, std::int64_t element, const std::int32_t* atoms,
                const double* block, IndexRange owned);

  // The same for a stretch element (a pair or a bond) of atoms i and j, whose
  // block is [[M, -M], [-M, M]] with M(a, b) = m[a][b].
  void assemble_stretch(HessianTerm term, std::int64_t element, std::int32_t i, std::int32_t j,
                        const double (&m)[3][3], IndexRange owned);

  const BlockRows& rows() const { return rows_; }
  // The rows, for a caller that keeps them after the matrix is gone.
  BlockRows take_rows() && { return std::move(rows_); }
  // Before a renewal: the rows of a matrix no longer needed, whose memory
  // the next pattern takes instead of new memory (a matrix made afresh for
  // each of a series of systems would otherwise have the kernel clear all
  // of its pages, and then clear them itself, every time).
  void recycle_rows(BlockRows&& spent) {
    rows_ = std::move(spent);
    pattern_current_ = false;
  }
  const AtomAdjacency& adjacency() const { return adjacency_; }
  int atom_count() const { return atom_count_; }

  // Adds the 3 x 3 block m (rows of atom a, columns of atom b, 0-based) and,
  // for a != b, its transpose into the rows of the atoms in `owned`.  For
  // a == b, m must be symmetric.  The atoms must be coupled: a pair of the
  // list, or, under an embedding term, two atoms that share a neighbor.
  void add_atom_block(std::int32_t a, std::int32_t b, const double (&m)[3][3], IndexRange owned);

  // Adds the blocks w u v_k^T of the atoms b (rows) and c_k (columns) for
  // k = 0 .. count-1, the c_k increasing and all above b, into the rows of b
  // when b is in `owned`: one rank-one term's row of blocks, its coupling
  // entries found by one walk along b's partners.
  void add_rank_one_blocks(std::int32_t b, double w, const std::array<double, 3>& u, const std::int32_t* c,
                           const std::array<double, 3>* v, std::size_t count, IndexRange owned);

 private:
  // Entry (3a + k, 3a + k2), k <= k2, in the own block of atom a; position
  // of (3a + k, 3b + k2) with b the partner number `slot` of atom a.
  double& own_entry(std::int32_t a, int k, int k2) {
    constexpr int first_of_row[3] = {0, 2, 3};  // (0,0) (0,1) (0,2) | (1,1) (1,2) | (2,2)
    return rows_.own[static_cast<std::size_t>(a) * BlockRows::kOwnStride + static_cast<std::size_t>(first_of_row[k] + k2)];
  }
  std::int64_t coupled_entry(std::int32_t a, int k, std::int32_t slot, int k2) const {
    return 9 * (rows_.block_start[static_cast<std::size_t>(a)] + slot) + 3 * k + k2;
  }
  const std::int32_t* element_slots(HessianTerm term, std::int64_t element) const {
    const int m = element_atom_count(term);
    return slots_[static_cast<std::size_t>(term)].data() + element * (m * (m - 1) / 2);
  }
  void assemble_repeated_atoms(const std::int32_t* atoms, int atom_total, const std::int32_t* slots,
                               const double* block, IndexRange owned);

  bool same_pairs(const NeighborList& list) const;
  void lay_out_rows();
  void count_column_blocks();
  void find_bonded_slots();

  int atom_count_;
  // Atoms of every bonded element, 0-based, in element order; per term.
  std::array<std::vector<std::int32_t>, hessian_term_count> bonded_atoms_;
  AtomAdjacency bonded_adjacency_;
  AtomAdjacency adjacency_;
  AdjacencyScratch scratch_;
  BlockRows rows_;
  // For every element, the partner number of each pair of its atoms (u, v),
  // u < v in element order: (0,1), (0,2), .., (1,2), ..; -1 for the same atom.
  std::array<std::vector<std::int32_t>, hessian_term_count> slots_;
  std::array<std::int64_t, hessian_term_count> element_count_{};
  PairsByAtom pairs_by_atom_;  // scratch of the shared-neighbor couplings
  bool pattern_current_ = false;   // rows and slots follow the maps since the set-up
  bool pairs_in_pattern_ = false;  // the last renewal included the pairs
  bool store_embedding_ = true;
};

}  // namespace kelbrix
