# One energy and gradient, and one Hessian product, cut among the processes
# of mpirun (see bench/distributed_evaluation_bench.cpp).
add_executable(distributed_evaluation_bench ${CMAKE_CURRENT_LIST_DIR}/distributed_evaluation_bench.cpp)
target_link_libraries(distributed_evaluation_bench PRIVATE kelbrix_distributed_point kelbrix_app)
