# DBF decoding benchmark (bench/dbf-decode): table generator and decoder in one program.
add_executable(bench_dbf_decode ${CMAKE_CURRENT_LIST_DIR}/dbf_decode.cpp)
target_link_libraries(bench_dbf_decode PRIVATE vt_dbf)
