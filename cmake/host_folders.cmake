# The folders from which MLT, GStreamer and OBS Studio load plug-ins, as
# their pkg-config files name them; each plug-in's install line takes its own.

# The folder of `package`'s pkg-config variable `variable`, with `subfolder`
# under it. Relative to that host's own prefix, so that an install under the
# host's prefix (the .deb's /usr) lands in the host's folder; absolute with
# KORVEX_HOST_SYSTEM_FOLDERS, since these hosts read nothing under another
# prefix such as /usr/local.
function(korvex_host_folder out package variable subfolder)
  pkg_get_variable(folder ${package} ${variable})
  if(NOT KORVEX_HOST_SYSTEM_FOLDERS)
    pkg_get_variable(prefix ${package} prefix)
    cmake_path(IS_PREFIX prefix "${folder}" NORMALIZE under)
    if(under)
      cmake_path(RELATIVE_PATH folder BASE_DIRECTORY "${prefix}")
    endif()
  endif()
  cmake_path(APPEND folder "${subfolder}")
  cmake_path(NORMAL_PATH folder)
  string(REGEX REPLACE "/$" "" folder "${folder}")
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# A per-user folder under an XDG base folder: `variable` where it is set,
# else `fallback` under the home folder.
function(korvex_user_folder out variable fallback subfolder)
  if(NOT "$ENV{${variable}}" STREQUAL "")
    set(folder "$ENV{${variable}}/${subfolder}")
  else()
    set(folder "$ENV{HOME}/${fallback}/${subfolder}")
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()
