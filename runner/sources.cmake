# Our host's sources: the korvex_runner library, and the sanitized tests that
# compile them themselves. The page's host runs on one thread (the pool's
# calling thread runs every worker call) and decodes the labels in the
# browser, so it has no cores to count and no Shift-JIS of its own.
set(KORVEX_RUNNER_SOURCES)
set(sources filter_host.cpp frame_buffer.cpp kernel_switch.cpp host_memory_${KORVEX_SYSTEM}.cpp module_library.cpp
  system_loader_${KORVEX_SYSTEM}.cpp thread_pool.cpp)
if(NOT EMSCRIPTEN)
  list(APPEND sources shift_jis.cpp shift_jis_${KORVEX_SYSTEM}.cpp usable_cores.cpp usable_cores_${KORVEX_SYSTEM}.cpp)
endif()
foreach(source ${sources})
  list(APPEND KORVEX_RUNNER_SOURCES ${CMAKE_SOURCE_DIR}/runner/${source})
endforeach()
if(WIN32)
  list(APPEND KORVEX_RUNNER_SOURCES ${CMAKE_SOURCE_DIR}/runner/wide_text_windows.cpp)
endif()
