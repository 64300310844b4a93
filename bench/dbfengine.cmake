# DBF engine scan benchmark (bench/engine-scan): SELECT * and count(*) through the engine
# against plain decoding of the same table, in one program.
add_executable(bench_engine_scan ${CMAKE_CURRENT_LIST_DIR}/engine_scan.cpp)
target_link_libraries(bench_engine_scan PRIVATE vt_dbfengine)
