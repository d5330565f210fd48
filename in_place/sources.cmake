# The core's sources, also compiled into the thread-sanitized tests.
set(KORVEX_IN_PLACE_SOURCES)
foreach(source luma_view.cpp module_description.cpp settings.cpp sharpener.cpp through_module.cpp)
  list(APPEND KORVEX_IN_PLACE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/${source})
endforeach()
