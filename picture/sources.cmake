# The conversions between a picture's samples and the module's luma: the
# korvex_picture library, and the sanitized fuzz replay test that compiles
# them itself. The AVX2 loops alone are compiled for AVX2; they run only
# where the processor has it.
set(KORVEX_PICTURE_SOURCES
  ${CMAKE_SOURCE_DIR}/picture/luma_transfer.cpp
  ${CMAKE_SOURCE_DIR}/picture/luma_kernels_plain.cpp
  ${CMAKE_SOURCE_DIR}/picture/luma_kernels_sse2.cpp
  ${CMAKE_SOURCE_DIR}/picture/luma_kernels_avx2.cpp)
set_source_files_properties(${CMAKE_SOURCE_DIR}/picture/luma_kernels_avx2.cpp PROPERTIES COMPILE_OPTIONS -mavx2)
