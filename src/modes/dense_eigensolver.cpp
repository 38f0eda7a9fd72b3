#include "modes/dense_eigensolver.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "modes/symmetric_rows.h"

// LAPACK's Fortran entry point; the trailing lengths are those of the three
// character arguments.
extern "C" void dsyevr_(const char* jobz, const char* range, const char* uplo, const int* n, double* a,
                        const int* lda, const double* vl, const double* vu, const int* il, const int* iu,
                        const double* abstol, int* m, double* w, double* z, const int* ldz, int* isuppz,
                        double* work, const int* lwork, int* iwork, const int* liwork, int* info,
                        std::size_t jobz_length, std::size_t range_length, std::size_t uplo_length);

namespace kelbrix {

namespace {

struct DsyevrCall {
  int n;
  int count;
  std::vector<double>& a;
  std::vector<double>& w;
  std::vector<double>& z;
  std::vector<int>& isuppz;

  // Runs dsyevr with the given workspace sizes (-1: query) and returns INFO.
  int run(std::vector<double>& work, int lwork, std::vector<int>& iwork, int liwork, int& found) {
    const double unused_bound = 0.0;
    const double abstol = 0.0;  // LAPACK's default tolerance
    const int first = 1;
    int info = 0;
    dsyevr_("V", "I", "U", &n, a.data(), &n, &unused_bound, &unused_bound, &first, &count, &abstol, &found,
            w.data(), z.data(), &n, isuppz.data(), work.data(), &lwork, iwork.data(), &liwork, &info, 1, 1, 1);
    return info;
  }
};

}  // namespace

Eigenpairs lowest_eigenpairs_dense(const CompressedRows& rows, int count) {
  const int n = rows.n;
  if (count < 1 || count > n) throw std::invalid_argument("lowest_eigenpairs_dense: count outside 1 .. n");
  std::vector<double> a = dense_matrix(rows);
  std::vector<double> w(static_cast<std::size_t>(n));
  std::vector<double> z(static_cast<std::size_t>(n) * static_cast<std::size_t>(count));
  std::vector<int> isuppz(2 * static_cast<std::size_t>(count));
  DsyevrCall call{n, count, a, w, z, isuppz};

  std::vector<double> work(1);
  std::vector<int> iwork(1);
  int found = 0;
  int info = call.run(work, -1, iwork, -1, found);
  if (info == 0) {
    const int lwork = static_cast<int>(work[0]);
    const int liwork = iwork[0];
    work.resize(static_cast<std::size_t>(lwork));
    iwork.resize(static_cast<std::size_t>(liwork));
    info = call.run(work, lwork, iwork, liwork, found);
  }
  if (info != 0 || found != count) {
    throw std::runtime_error("the dense eigensolver (LAPACK dsyevr) failed with INFO = " + std::to_string(info));
  }
  Eigenpairs pairs;
  pairs.n = n;
  pairs.values.assign(w.begin(), w.begin() + count);
  pairs.vectors = std::move(z);
  fix_eigenvector_signs(pairs);
  return pairs;
}

}  // namespace kelbrix
