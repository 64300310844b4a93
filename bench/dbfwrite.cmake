# DBF writing benchmark (bench/dbf-write): INSERT, UPDATE and DELETE through the engine
# against a plain sequential write of the same bytes.
add_executable(bench_dbf_write ${CMAKE_CURRENT_LIST_DIR}/dbf_write.cpp)
target_link_libraries(bench_dbf_write PRIVATE vt_dbfengine)
