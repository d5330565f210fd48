# Windows x64: the tool, its module and the frei0r plug-in as PE32+ files.
# The posix flavour of mingw-w64, since the win32 one has no std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# mingw's off_t and st_size are 32-bit unless asked: streams past 4 GiB.
# GCC for Win64 keeps the stack 16-byte aligned only, yet may spill 32- and
# 64-byte vectors with aligned moves; the assembler makes every such move an
# unaligned one, which costs nothing on aligned data.
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -Wa,-muse-unaligned-vector-move")
# libpng, built from Debian's source by scripts/bootstrap win64; zlib is
# Debian's own mingw package.
cmake_path(SET KORVEX_WIN64_DEPS NORMALIZE ${CMAKE_CURRENT_LIST_DIR}/../build/win64-deps)
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${KORVEX_WIN64_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Every program and DLL carries its own C and C++ runtimes and winpthreads,
# so that it imports system DLLs only and never meets a host's libstdc++.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
# Tests run under wine64 (scripts/wine64-run starts it in a scratch prefix).
cmake_path(SET CMAKE_CROSSCOMPILING_EMULATOR NORMALIZE ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine64-run)
# MLT for the native MLT filter: the one scripts/bootstrap win64 cross-builds,
# found by its own pkg-config file, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} ${KORVEX_WIN64_DEPS}/mlt/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
