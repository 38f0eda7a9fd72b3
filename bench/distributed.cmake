# One energy and gradient, and one Hessian product, cut among the processes
# of mpirun (see bench/distributed_evaluation_bench.cpp).
add_executable(distributed_evaluation_bench ${CMAKE_CURRENT_LIST_DIR}/distributed_evaluation_bench.cpp)
target_link_libraries(distributed_evaluation_bench PRIVATE kelbrix_distributed_point kelbrix_app)

# Preloaded into the processes of a shared run by bench/shared_run_bench.sh:
# the time and bytes of each process's collectives (bench/mpi_time.cpp).
add_library(kelbrix_mpi_time SHARED ${CMAKE_CURRENT_LIST_DIR}/mpi_time.cpp)
target_link_libraries(kelbrix_mpi_time PRIVATE MPI::MPI_CXX)
set_target_properties(kelbrix_mpi_time PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
