# Our host's sources that build on every Linux target: the korvex_runner
# library, and the sanitized tests that compile them themselves.
set(KORVEX_RUNNER_SOURCES)
foreach(source filter_host.cpp frame_buffer.cpp kernel_switch.cpp module_library.cpp shift_jis.cpp thread_pool.cpp
    usable_cores.cpp)
  list(APPEND KORVEX_RUNNER_SOURCES ${CMAKE_SOURCE_DIR}/runner/${source})
endforeach()
