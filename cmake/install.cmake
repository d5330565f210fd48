# Where `cmake --install` puts each file: the one description of korvex's
# install layout, which scripts/install, scripts/package and debian/ use.
#
#   component  what                                        where (under the prefix)
#   tool       korvex, and the korvex.auf it loads         bin/, lib/korvex/
#              its man page (when help2man is there)       share/man/man1/
#   frei0r     korvex.so, the frei0r plug-in               lib/frei0r-1/ (plugins/frei0r)
#   mlt        libmltkorvex.so and its metadata            MLT's module and data folders (plugins/mlt)
#   gstreamer  libgstkorvex.so                             GStreamer's plug-in folder (plugins/gstreamer)
#   obs        OBS Studio's korvex.so and its data         OBS's plug-in and data folders (plugins/obs)
#   editors    Kdenlive's effect description               share/kdenlive/effects/
#   (mlt, or   Shotcut's filter folder                     share/shotcut/qml/filters/korvex/
#   frei0r)    they name the native MLT filter where this build has one, and
#              the frei0r plug-in otherwise, so that each editor lists one korvex
#
# MLT, GStreamer and OBS read plug-ins only from their own folders, which
# their pkg-config files name (cmake/host_folders.cmake): under the prefix as
# the hosts' own prefix has them (the .deb's /usr), or, with
# KORVEX_HOST_SYSTEM_FOLDERS (the default scripts/install), those very folders.
#
# With KORVEX_USER_INSTALL (scripts/install --user, prefix ~/.local) each host's
# plug-in goes where that host looks in a home folder instead (frei0r:
# ~/.frei0r-1/lib; GStreamer: $XDG_DATA_HOME/gstreamer-1.0/plugins; OBS:
# $XDG_CONFIG_HOME/obs-studio/plugins/korvex), and what a host reads only from
# its own system folder is left out: the MLT module, so that the editors'
# descriptions name the frei0r plug-in, and Shotcut's filter folder.
# The installed tool finds its module at ../lib/korvex/ from its own folder
# (tool/module_path_posix.cpp), whatever the library folder of the system.
set(KORVEX_MODULE_INSTALL_DIR lib/korvex)
install(TARGETS korvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
install(TARGETS korvex_module LIBRARY DESTINATION ${KORVEX_MODULE_INSTALL_DIR} COMPONENT tool)

# The man page, from korvex --help. help2man would join the usage lines into
# one, and nroff would hyphenate "korvex" at a line's end.
find_program(KORVEX_HELP2MAN help2man)
set(man_tool $<TARGET_FILE:korvex>)
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  # help2man runs the program it is given: a korvex that runs the cross-built
  # one under the emulator.
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
  set(man_tool ${CMAKE_BINARY_DIR}/emulated/korvex)
  file(GENERATE OUTPUT ${man_tool} CONTENT "#!/bin/sh\nexec ${emulator} $<TARGET_FILE:korvex> \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
if(KORVEX_HELP2MAN AND (NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR))
  set(man_page ${CMAKE_BINARY_DIR}/korvex.1)
  add_custom_command(OUTPUT ${man_page}
    COMMAND ${KORVEX_HELP2MAN} --no-info --no-discard-stderr --version-string=${PROJECT_VERSION}
      "--name=sharpen video and pictures" ${man_tool} --output=${man_page}.raw
    COMMAND ${CMAKE_COMMAND} -D INPUT=${man_page}.raw -D OUTPUT=${man_page}
      -P ${CMAKE_CURRENT_LIST_DIR}/man_page.cmake
    DEPENDS korvex ${CMAKE_CURRENT_LIST_DIR}/man_page.cmake
    COMMENT "Writing the man page korvex.1")
  add_custom_target(korvex_man_page ALL DEPENDS ${man_page})
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
endif()

set(KORVEX_KDENLIVE_DIR ${CMAKE_INSTALL_DATADIR}/kdenlive/effects CACHE STRING
  "Where cmake --install puts Kdenlive's description of korvex (a relative path is under the prefix)")
# Each plug-in's descriptions go with it; where both are installed, the
# native filter's hide the plug-in's entry (docs/editors.md). A user's own
# install has no MLT module (MLT has no per-user module folder).
set(native_editors OFF)
if(TARGET korvex_mlt AND NOT KORVEX_USER_INSTALL)
  set(native_editors ON)
  install(FILES ${KORVEX_EDITORS_MLT_DIR}/kdenlive/korvex.xml DESTINATION ${KORVEX_KDENLIVE_DIR} COMPONENT mlt)
endif()
install(FILES ${KORVEX_EDITORS_DIR}/kdenlive/frei0r_korvex.xml DESTINATION ${KORVEX_KDENLIVE_DIR} COMPONENT frei0r)

# Shotcut reads filters only from its own share/shotcut/qml/filters: the
# default install (/usr/local) goes into that of the Shotcut on the PATH.
if(NOT KORVEX_USER_INSTALL)
  set(folder ${CMAKE_INSTALL_DATADIR}/shotcut/qml/filters/korvex)
  find_program(KORVEX_SHOTCUT shotcut)
  if(KORVEX_SHOTCUT AND CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
    file(REAL_PATH ${KORVEX_SHOTCUT} shotcut)
    cmake_path(GET shotcut PARENT_PATH bin)
    set(own ${bin}/../share/shotcut/qml/filters)
    if(IS_DIRECTORY ${own})
      file(REAL_PATH ${own} own)
      set(folder ${own}/korvex)
    endif()
  endif()
  set(KORVEX_SHOTCUT_DIR ${folder} CACHE STRING
    "Where cmake --install puts Shotcut's korvex filter folder (a relative path is under the prefix)")
  install(DIRECTORY ${KORVEX_EDITORS_DIR}/shotcut/korvex/ DESTINATION ${KORVEX_SHOTCUT_DIR}_frei0r COMPONENT frei0r)
  if(native_editors)
    install(DIRECTORY ${KORVEX_EDITORS_MLT_DIR}/shotcut/korvex/ DESTINATION ${KORVEX_SHOTCUT_DIR} COMPONENT mlt)
  endif()
endif()
