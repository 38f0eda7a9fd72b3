// The time a process of a shared run spends in MPI's collectives, and the
// bytes it sends and receives through them, by the MPI profiling interface:
// preloaded (LD_PRELOAD) into kelbrix-distributed, each collective the
// process group calls is timed around its PMPI_ twin.  At MPI_Finalize each
// rank prints one line on standard error:
//   communication: rank R, C s of W s in MPI (S %), sent X MB, received Y MB
// W runs from MPI_Init.  A collective's time includes waiting for the other
// processes, so the share is an upper bound on the cost of the messages.
#include <mpi.h>

#include <cstdio>

namespace {

double started = 0.0;
double inside = 0.0;
double sent_bytes = 0.0;
double received_bytes = 0.0;

double bytes_of(int count, MPI_Datatype type) {
  int size = 0;
  PMPI_Type_size(type, &size);
  return static_cast<double>(count) * size;
}

double sum_of(const int* counts, int n, MPI_Datatype type) {
  double total = 0.0;
  for (int r = 0; r < n; ++r) total += bytes_of(counts[r], type);
  return total;
}

int group_size(MPI_Comm comm) {
  int size = 1;
  PMPI_Comm_size(comm, &size);
  return size;
}

int rank_of(MPI_Comm comm) {
  int rank = 0;
  PMPI_Comm_rank(comm, &rank);
  return rank;
}

// Times one call.
template <class Call>
int timed(Call call) {
  const double t = PMPI_Wtime();
  const int status = call();
  inside += PMPI_Wtime() - t;
  return status;
}

}  // namespace

extern "C" {

int MPI_Init(int* argc, char*** argv) {
  const int status = PMPI_Init(argc, argv);
  started = PMPI_Wtime();
  return status;
}

int MPI_Finalize() {
  const double wall = PMPI_Wtime() - started;
  std::fprintf(stderr, "communication: rank %d, %.3f s of %.3f s in MPI (%.1f %%), sent %.1f MB, received %.1f MB\n",
               rank_of(MPI_COMM_WORLD), inside, wall, wall > 0.0 ? 100.0 * inside / wall : 0.0, sent_bytes / 1e6,
               received_bytes / 1e6);
  return PMPI_Finalize();
}

int MPI_Allgather(const void* send, int send_count, MPI_Datatype send_type, void* receive, int receive_count,
                  MPI_Datatype receive_type, MPI_Comm comm) {
  sent_bytes += bytes_of(send_count, send_type);
  received_bytes += bytes_of(receive_count, receive_type) * group_size(comm);
  return timed([&] { return PMPI_Allgather(send, send_count, send_type, receive, receive_count, receive_type, comm); });
}

int MPI_Allgatherv(const void* send, int send_count, MPI_Datatype send_type, void* receive, const int* counts,
                   const int* displacements, MPI_Datatype receive_type, MPI_Comm comm) {
  sent_bytes += bytes_of(send_count, send_type);
  received_bytes += sum_of(counts, group_size(comm), receive_type);
  return timed([&] {
    return PMPI_Allgatherv(send, send_count, send_type, receive, counts, displacements, receive_type, comm);
  });
}

int MPI_Alltoall(const void* send, int send_count, MPI_Datatype send_type, void* receive, int receive_count,
                 MPI_Datatype receive_type, MPI_Comm comm) {
  sent_bytes += bytes_of(send_count, send_type) * group_size(comm);
  received_bytes += bytes_of(receive_count, receive_type) * group_size(comm);
  return timed([&] { return PMPI_Alltoall(send, send_count, send_type, receive, receive_count, receive_type, comm); });
}

int MPI_Alltoallv(const void* send, const int* send_counts, const int* send_displacements, MPI_Datatype send_type,
                  void* receive, const int* receive_counts, const int* receive_displacements,
                  MPI_Datatype receive_type, MPI_Comm comm) {
  sent_bytes += sum_of(send_counts, group_size(comm), send_type);
  received_bytes += sum_of(receive_counts, group_size(comm), receive_type);
  return timed([&] {
    return PMPI_Alltoallv(send, send_counts, send_displacements, send_type, receive, receive_counts,
                          receive_displacements, receive_type, comm);
  });
}

int MPI_Gather(const void* send, int send_count, MPI_Datatype send_type, void* receive, int receive_count,
               MPI_Datatype receive_type, int root, MPI_Comm comm) {
  sent_bytes += bytes_of(send_count, send_type);
  if (rank_of(comm) == root) received_bytes += bytes_of(receive_count, receive_type) * group_size(comm);
  return timed(
      [&] { return PMPI_Gather(send, send_count, send_type, receive, receive_count, receive_type, root, comm); });
}

int MPI_Gatherv(const void* send, int send_count, MPI_Datatype send_type, void* receive, const int* counts,
                const int* displacements, MPI_Datatype receive_type, int root, MPI_Comm comm) {
  sent_bytes += bytes_of(send_count, send_type);
  if (rank_of(comm) == root) received_bytes += sum_of(counts, group_size(comm), receive_type);
  return timed([&] {
    return PMPI_Gatherv(send, send_count, send_type, receive, counts, displacements, receive_type, root, comm);
  });
}

int MPI_Bcast(void* buffer, int count, MPI_Datatype type, int root, MPI_Comm comm) {
  (rank_of(comm) == root ? sent_bytes : received_bytes) += bytes_of(count, type);
  return timed([&] { return PMPI_Bcast(buffer, count, type, root, comm); });
}

}  // extern "C"
