# MLT's build asks for the dlfcn-win32 package on Windows: the target it
# links is our own stand-in, in the library scripts/bootstrap builds from
# dlfcn.c and iconv.c beside this file.
if(NOT TARGET dlfcn-win32::dl)
  add_library(dlfcn-win32::dl STATIC IMPORTED)
  set_target_properties(dlfcn-win32::dl PROPERTIES IMPORTED_LOCATION "${KORVEX_MLT_SHIMS_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}")
endif()
set(dlfcn-win32_FOUND TRUE)
