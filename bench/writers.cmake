# Write-side benchmark (bench/write): every write executor against LOAD DATA LOCAL INFILE.
add_executable(bench_writers ${CMAKE_CURRENT_LIST_DIR}/writers_bench.cpp)
target_link_libraries(bench_writers PRIVATE vt_writers)
