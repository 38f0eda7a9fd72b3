# A whole minimization of a generated periodic liquid, with the time split by
# kind of work and the peak memory (see bench/minimize_bench.cpp for usage).
add_executable(minimize_bench ${CMAKE_CURRENT_LIST_DIR}/minimize_bench.cpp)
target_link_libraries(minimize_bench PRIVATE kelbrix_app kelbrix_minimize kelbrix_io)
