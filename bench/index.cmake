# DBF index benchmark (bench/index): table and index generator, and indexed queries through the
# engine against full scans, in one program.
add_executable(bench_index ${CMAKE_CURRENT_LIST_DIR}/index_bench.cpp)
target_link_libraries(bench_index PRIVATE vt_dbfengine vt_dbfindex)
