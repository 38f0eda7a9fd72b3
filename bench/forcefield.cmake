# Full and energy-only evaluations and the Hessian-vector product on a periodic
# water-like system and on an open chain with every bonded term.
add_executable(forcefield_bench ${CMAKE_CURRENT_LIST_DIR}/forcefield_bench.cpp)
target_link_libraries(forcefield_bench PRIVATE kelbrix_forcefield kelbrix_neighbor kelbrix_hessian kelbrix_minimize)
