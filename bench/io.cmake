# Reading and rewriting a generated data file of growing size: the time per atom
# should stay flat (see bench/io_bench.cpp).
add_executable(io_bench ${CMAKE_CURRENT_LIST_DIR}/io_bench.cpp)
target_link_libraries(io_bench PRIVATE kelbrix_io)
