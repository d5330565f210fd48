# Our host's sources: the korvex_runner library, and the sanitized tests that
# compile them themselves.
set(KORVEX_RUNNER_SOURCES)
foreach(source filter_host.cpp frame_buffer.cpp kernel_switch.cpp host_memory_${KORVEX_SYSTEM}.cpp module_library.cpp shift_jis.cpp
    shift_jis_${KORVEX_SYSTEM}.cpp system_loader_${KORVEX_SYSTEM}.cpp thread_pool.cpp usable_cores.cpp
    usable_cores_${KORVEX_SYSTEM}.cpp)
  list(APPEND KORVEX_RUNNER_SOURCES ${CMAKE_SOURCE_DIR}/runner/${source})
endforeach()
if(WIN32)
  list(APPEND KORVEX_RUNNER_SOURCES ${CMAKE_SOURCE_DIR}/runner/wide_text_windows.cpp)
endif()
