# What `cmake --install` puts where, by component (scripts/install chooses the
# folders and records what was put):
#   tool      korvex in bin/, and korvex.auf in lib/korvex/, where the
#             installed tool looks for it
#   frei0r    korvex.so, where frei0r hosts look (plugins/frei0r/CMakeLists.txt)
#   mlt       libmltkorvex.so and its metadata, where MLT looks
#             (plugins/mlt/CMakeLists.txt)
#   kdenlive  the effect description that lists korvex among Kdenlive's effects
#   shotcut   the filter folder that lists korvex among Shotcut's filters
# The last two are written by the build (plugins/editors/CMakeLists.txt). They
# name the native MLT filter where this build has one, and the frei0r plug-in
# otherwise, so that each editor lists one korvex.
install(TARGETS korvex RUNTIME DESTINATION bin COMPONENT tool)
install(TARGETS korvex_module LIBRARY DESTINATION lib/korvex COMPONENT tool)

set(KORVEX_KDENLIVE_DIR share/kdenlive/effects CACHE STRING
  "Where cmake --install puts Kdenlive's description of korvex (a relative path is under the prefix)")
set(KORVEX_EDITORS_FOR "" CACHE STRING
  "The plug-in the installed Kdenlive and Shotcut descriptions name: mlt or frei0r (empty: mlt where this build has the native MLT filter)")
if(KORVEX_EDITORS_FOR STREQUAL "mlt" OR (KORVEX_EDITORS_FOR STREQUAL "" AND TARGET korvex_mlt))
  set(KORVEX_KDENLIVE_FILE ${KORVEX_EDITORS_MLT_DIR}/kdenlive/korvex.xml)
  set(KORVEX_SHOTCUT_FOLDER ${KORVEX_EDITORS_MLT_DIR}/shotcut/korvex/)
else()
  set(KORVEX_KDENLIVE_FILE ${KORVEX_EDITORS_DIR}/kdenlive/frei0r_korvex.xml)
  set(KORVEX_SHOTCUT_FOLDER ${KORVEX_EDITORS_DIR}/shotcut/korvex/)
endif()
install(FILES ${KORVEX_KDENLIVE_FILE} DESTINATION ${KORVEX_KDENLIVE_DIR} COMPONENT kdenlive)

set(KORVEX_SHOTCUT_DIR share/shotcut/qml/filters/korvex CACHE STRING
  "Where cmake --install puts Shotcut's korvex filter folder (a relative path is under the prefix)")
install(DIRECTORY ${KORVEX_SHOTCUT_FOLDER} DESTINATION ${KORVEX_SHOTCUT_DIR} COMPONENT shotcut)
