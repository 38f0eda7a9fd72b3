# Tight gradient tolerances with the default minimizer options and with
# curvature relative + acceptance gradient (see bench/newton_bench.sh).
add_executable(newton_bench ${CMAKE_CURRENT_LIST_DIR}/newton_bench.cpp)
target_link_libraries(newton_bench PRIVATE kelbrix_app kelbrix_minimize kelbrix_io)
