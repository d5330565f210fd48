# The module's sources, the hosts' picture conversions and the vector sets
# each target processor gets, written once for every build: the native, 32-bit,
# Windows, WebAssembly and aarch64 presets, and the tests that compile the
# sources themselves under the sanitizers. Paths are absolute, so any
# directory may use them.
#
#   KORVEX_VECTOR_SETS         the vector sets of this processor (besides the
#                              plain set, which every build has)
#   KORVEX_PROCESSOR_SOURCES   the processor check (x86 only)
#   KORVEX_ENGINE_SOURCES      the engine, its kernel sets and the processor check
#   KORVEX_LINKED_HEAP_SOURCES the heap of the engine linked into programs
#   KORVEX_MODULE_SOURCES      the module: its table, the engine and its heap
#   KORVEX_PLAIN_MODULE_SOURCES the module with the plain kernel set alone,
#                              compiled with KORVEX_PLAIN_OPTIONS
#   KORVEX_PICTURE_SOURCES     the hosts' conversions between samples and luma
#
# korvex_instruction_set_options(target) compiles each of the target's files
# named for an instruction set (*_avx2.cpp, *_avx512.cpp) for that set and no
# other; everything else runs on the processor's baseline.

cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH KORVEX_SOURCE_ROOT)

if(EMSCRIPTEN)
  set(KORVEX_VECTOR_SETS wasm128)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|x86|i[3-6]86)$")
  # SSE2 is the baseline of every x86 target. AVX-512 on 64-bit builds only:
  # the 32-bit builds are tested under an emulator that has no AVX-512, and
  # what is shipped must be tested.
  set(KORVEX_VECTOR_SETS sse2 avx2)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    list(APPEND KORVEX_VECTOR_SETS avx512)
  endif()
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  # Advanced SIMD is part of every aarch64 processor.
  set(KORVEX_VECTOR_SETS neon)
else()
  # Any other processor runs the plain set.
  set(KORVEX_VECTOR_SETS)
endif()

# Never FMA: a fused multiply-add would change the last bit.
set(KORVEX_AVX2_OPTIONS -mavx2 -mno-fma)
set(KORVEX_AVX512_OPTIONS -mavx512f -mavx512bw -mavx512vl -mbmi2)

set(KORVEX_PROCESSOR_SOURCES)
if(sse2 IN_LIST KORVEX_VECTOR_SETS)
  set(KORVEX_PROCESSOR_SOURCES ${KORVEX_SOURCE_ROOT}/engine/cpu_features.cpp)
endif()

set(KORVEX_ENGINE_SOURCES)
foreach(source driver.cpp horizontal_pass.cpp vertical_pass.cpp kernel_choice.cpp kernels_scalar.cpp)
  list(APPEND KORVEX_ENGINE_SOURCES ${KORVEX_SOURCE_ROOT}/engine/${source})
endforeach()
foreach(set ${KORVEX_VECTOR_SETS})
  list(APPEND KORVEX_ENGINE_SOURCES ${KORVEX_SOURCE_ROOT}/engine/kernels_${set}.cpp)
  string(TOUPPER ${set} name)
  add_compile_definitions(KORVEX_WITH_${name}=1)
endforeach()
list(APPEND KORVEX_ENGINE_SOURCES ${KORVEX_PROCESSOR_SOURCES})
# The engine with the plain set alone, for a module that the tests hold to
# it: the vector sets' files left out, and their names undefined.
set(KORVEX_PLAIN_ENGINE_SOURCES ${KORVEX_ENGINE_SOURCES})
list(FILTER KORVEX_PLAIN_ENGINE_SOURCES EXCLUDE REGEX "/kernels_[a-z0-9]+\\.cpp$")
list(APPEND KORVEX_PLAIN_ENGINE_SOURCES ${KORVEX_SOURCE_ROOT}/engine/kernels_scalar.cpp)
set(KORVEX_PLAIN_OPTIONS)
foreach(set ${KORVEX_VECTOR_SETS})
  string(TOUPPER ${set} name)
  list(APPEND KORVEX_PLAIN_OPTIONS -UKORVEX_WITH_${name})
endforeach()
# The engine linked into programs and tests allocates through a replaceable
# heap, which tests swap to count or fail allocations; the Windows DLL calls
# the runtime's aligned heap directly, so that it imports nothing else.
set(KORVEX_LINKED_HEAP_SOURCES ${KORVEX_SOURCE_ROOT}/engine/aligned_heap_replaceable.cpp)
if(WIN32)
  list(APPEND KORVEX_LINKED_HEAP_SOURCES ${KORVEX_SOURCE_ROOT}/engine/system_heap_windows.cpp)
  set(KORVEX_MODULE_HEAP_SOURCES ${KORVEX_SOURCE_ROOT}/engine/aligned_heap_windows.cpp)
else()
  list(APPEND KORVEX_LINKED_HEAP_SOURCES ${KORVEX_SOURCE_ROOT}/engine/aligned_heap_posix.cpp)
  set(KORVEX_MODULE_HEAP_SOURCES ${KORVEX_LINKED_HEAP_SOURCES})
endif()
set(KORVEX_MODULE_SOURCES ${KORVEX_SOURCE_ROOT}/host/filter_table.cpp ${KORVEX_ENGINE_SOURCES}
  ${KORVEX_MODULE_HEAP_SOURCES})
set(KORVEX_PLAIN_MODULE_SOURCES ${KORVEX_SOURCE_ROOT}/host/filter_table.cpp ${KORVEX_PLAIN_ENGINE_SOURCES}
  ${KORVEX_MODULE_HEAP_SOURCES})

# The conversions have row loops of their own for SSE2, AVX2, NEON and
# WebAssembly's SIMD.
set(KORVEX_PICTURE_SOURCES ${KORVEX_SOURCE_ROOT}/picture/luma_transfer.cpp
  ${KORVEX_SOURCE_ROOT}/picture/luma_kernel_choice.cpp ${KORVEX_SOURCE_ROOT}/picture/luma_kernels_plain.cpp)
foreach(set sse2 avx2 neon wasm128)
  if(set IN_LIST KORVEX_VECTOR_SETS)
    list(APPEND KORVEX_PICTURE_SOURCES ${KORVEX_SOURCE_ROOT}/picture/luma_kernels_${set}.cpp)
  endif()
endforeach()

function(korvex_instruction_set_options target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(directory ${target} SOURCE_DIR)
  foreach(source ${sources})
    if(source MATCHES "_(avx2|avx512)\\.cpp$")
      string(TOUPPER ${CMAKE_MATCH_1} name)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${directory} NORMALIZE)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS
        "${KORVEX_${name}_OPTIONS}")
    endif()
  endforeach()
endfunction()

# libkorvex: the engine's kernels and the conversions' row loops (the passes
# themselves are templates in engine/*_pass.h), the kernel switch, the
# processor's cores and the system's aligned heap, and the library's own
# files. Every build of the library compiles them for itself.
set(KORVEX_LIBRARY_SOURCES ${KORVEX_ENGINE_SOURCES})
list(FILTER KORVEX_LIBRARY_SOURCES EXCLUDE REGEX "/engine/(driver|horizontal_pass|vertical_pass)\\.cpp$")
foreach(source ${KORVEX_PICTURE_SOURCES})
  if(NOT source MATCHES "/luma_transfer\\.cpp$")
    list(APPEND KORVEX_LIBRARY_SOURCES ${source})
  endif()
endforeach()
if(WIN32)
  set(system windows)
  list(APPEND KORVEX_LIBRARY_SOURCES ${KORVEX_SOURCE_ROOT}/engine/system_heap_windows.cpp)
else()
  set(system posix)
  list(APPEND KORVEX_LIBRARY_SOURCES ${KORVEX_SOURCE_ROOT}/engine/aligned_heap_posix.cpp)
endif()
foreach(source kernel_switch.cpp usable_cores.cpp usable_cores_${system}.cpp)
  list(APPEND KORVEX_LIBRARY_SOURCES ${KORVEX_SOURCE_ROOT}/runner/${source})
endforeach()
# Its public headers, korvex/version.h among them made by library/CMakeLists.txt.
set(KORVEX_LIBRARY_INCLUDE_DIRS ${KORVEX_SOURCE_ROOT}/library/include ${CMAKE_BINARY_DIR}/library/include)
foreach(source context.cpp setting_bounds.cpp shared_resources.cpp scratch_cache.cpp sharpen_grid.cpp work_pool.cpp)
  list(APPEND KORVEX_LIBRARY_SOURCES ${KORVEX_SOURCE_ROOT}/library/${source})
endforeach()
