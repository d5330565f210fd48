# The `all` preset: builds every other preset in its own folder, one after
# the other, and gathers their tests into this build's CTest, each under a
# label that names its part, beside the tests of the packages themselves.
#
#   cmake --workflow --preset all     (scripts/test runs it after scripts/bootstrap)
#   ctest --preset all -L win64       one label alone, once the build is there
#
# A preset's tests are named PREFIX.name here (win64.module_test); the native
# ones keep their own names.

enable_testing()
set(build_root ${CMAKE_SOURCE_DIR}/build)
set(imported ${CMAKE_BINARY_DIR}/imported)
file(MAKE_DIRECTORY ${imported})

# preset | test name prefix | label of its tests that carry none | extra configure options
set(every_preset
  "native||native|-DKORVEX_TESTS=ON"
  "win32|||-DKORVEX_TESTS=ON"
  "i686-linux|i686.|i686|-DKORVEX_TESTS=ON"
  "win64|win64.|win64|-DKORVEX_TESTS=ON"
  "wasm|wasm.|wasm|"
  "aarch64-linux|aarch64.|aarch64|-DKORVEX_TESTS=ON"
  "fuzz|fuzz.|fuzz|")
# The 32-bit tests load the shipped Windows DLL; the Windows and aarch64
# programs are compared with the native ones, and so is the page.
set(after_i686-linux win32)
set(after_win64 native)
set(after_wasm native)
set(after_aarch64-linux native)

set(includes "")
foreach(row ${every_preset})
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 preset)
  list(GET row 1 prefix)
  list(GET row 2 label)
  list(GET row 3 options)
  set(output ${imported}/${preset}.cmake)
  set(import "")
  if(NOT label STREQUAL "")
    set(import COMMAND ${CMAKE_COMMAND} -D BUILD=${build_root}/${preset} -D PREFIX=${prefix} -D LABEL=${label}
      -D OUTPUT=${output} -P ${CMAKE_CURRENT_LIST_DIR}/import_tests.cmake)
    string(APPEND includes "if(EXISTS \"${output}\")\n  include(\"${output}\")\nendif()\n")
  endif()
  # One preset at a time (the terminal's pool), each with the build's own
  # parallelism (CMAKE_BUILD_PARALLEL_LEVEL, or ninja's default).
  add_custom_target(preset_${preset} ALL
    COMMAND ${CMAKE_COMMAND} --preset ${preset} ${options}
    COMMAND ${CMAKE_COMMAND} --build --preset ${preset}
    ${import}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    USES_TERMINAL
    COMMENT "Building the ${preset} preset")
endforeach()
foreach(row ${every_preset})
  string(REGEX REPLACE "\\|.*" "" preset "${row}")
  if(after_${preset})
    add_dependencies(preset_${preset} preset_${after_${preset}})
  endif()
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/every_preset_tests.cmake "${includes}")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/every_preset_tests.cmake)

# The packages, made by scripts/package from a copy of the tree, then
# installed into a scratch root and unpacked as their users meet them.
add_test(NAME package_make COMMAND ${CMAKE_SOURCE_DIR}/scripts/package)
add_test(NAME package_test COMMAND ${CMAKE_SOURCE_DIR}/tests/package/package_test)
add_test(NAME package_arm64_test COMMAND ${CMAKE_SOURCE_DIR}/tests/package/package_arm64_test)
set_tests_properties(package_make PROPERTIES FIXTURES_SETUP packages LABELS package TIMEOUT 1800)
set_tests_properties(package_test package_arm64_test PROPERTIES FIXTURES_REQUIRED packages LABELS package TIMEOUT 900)

# A new Debian 12 machine, in a clean root made once and kept under build/:
# the README's demo command there, bare and with the googletest and
# libobs-dev that CI's machines have, and the packages installed with apt
# (tests/fresh). They run as root: chroot and mounts.
set(fresh_tarball ${build_root}/fresh/debian-12.tar)
set(fresh_scratch ${CMAKE_BINARY_DIR}/fresh)
add_test(NAME fresh_root COMMAND ${CMAKE_SOURCE_DIR}/tests/fresh/make_root ${fresh_tarball})
add_test(NAME fresh_demo_bare_test
  COMMAND ${CMAKE_SOURCE_DIR}/tests/fresh/demo_test ${fresh_tarball} ${fresh_scratch}/demo-bare)
add_test(NAME fresh_demo_ci_machine_test
  COMMAND ${CMAKE_SOURCE_DIR}/tests/fresh/demo_test ${fresh_tarball} ${fresh_scratch}/demo-ci-machine googletest libobs-dev)
add_test(NAME fresh_packages_test
  COMMAND ${CMAKE_SOURCE_DIR}/tests/fresh/packages_test ${fresh_tarball} ${fresh_scratch}/packages
    ${build_root}/packages ${build_root}/native/tests/fresh/obs_module_probe)
set_tests_properties(fresh_root PROPERTIES FIXTURES_SETUP fresh_root LABELS fresh TIMEOUT 1800)
set_tests_properties(fresh_demo_bare_test fresh_demo_ci_machine_test PROPERTIES
  FIXTURES_REQUIRED fresh_root LABELS fresh TIMEOUT 1800)
set_tests_properties(fresh_packages_test PROPERTIES
  FIXTURES_REQUIRED "fresh_root;packages" LABELS fresh TIMEOUT 1800)
# The library's example, built against the unpacked libkorvex packages.
add_test(NAME library_example_test COMMAND ${CMAKE_SOURCE_DIR}/tests/examples/library_example_test)
set_tests_properties(library_example_test PROPERTIES FIXTURES_REQUIRED packages LABELS package TIMEOUT 600)

# The Windows installer (scripts/package windows) under wine64, in a prefix of
# its own, into editors' folders around the MLT that scripts/bootstrap win64
# cross-builds.
add_test(NAME windows_setup_test COMMAND ${CMAKE_SOURCE_DIR}/tests/win64_mlt/windows_setup_test
  ${CMAKE_SOURCE_DIR}/build/packages/korvex-${PROJECT_VERSION}-setup-x64.exe ${CMAKE_SOURCE_DIR}/build/win64-deps
  ${build_root}/native)
set_tests_properties(windows_setup_test PROPERTIES FIXTURES_REQUIRED packages LABELS package TIMEOUT 900)
