# Our host's sources that build on every Linux target: the korvex_hostlib
# library, and the sanitized tests that compile them themselves.
set(KORVEX_HOSTLIB_SOURCES)
foreach(source filter_host.cpp frame_buffer.cpp module_library.cpp shift_jis.cpp thread_pool.cpp usable_cores.cpp)
  list(APPEND KORVEX_HOSTLIB_SOURCES ${CMAKE_SOURCE_DIR}/hostlib/${source})
endforeach()
