# Value formats benchmark (bench/formats): date and number detection and rewriting.
add_executable(bench_formats ${CMAKE_CURRENT_LIST_DIR}/formats_bench.cpp)
target_link_libraries(bench_formats PRIVATE vt_formats)
