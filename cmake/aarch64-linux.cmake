# 64-bit ARM Linux: the engine's plain kernel set, with no vector set of
# ours, from the same sources as every other target. clang cross-compiles
# against Debian's arm64 libraries (multiarch), which sit beside the 32-bit
# x86 ones that g++-multilib needs, where Debian's aarch64 g++ cannot. The
# programs run under qemu-aarch64, so ctest works unchanged.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
# pkg-config of the arm64 libraries (pkgconf:arm64): the hosts' plug-ins are
# built where their arm64 development files are, never against amd64 ones.
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config)
