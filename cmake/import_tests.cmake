# Writes the tests of another build folder as a CTest file that the `all`
# build includes, so that one ctest runs every target's tests. Each name gets
# the build's prefix, since the same test (module_test, say) exists in
# several builds; its command, working folder and other properties are
# taken over as they are; a test without labels gets LABEL.
#
#   cmake -D BUILD=FOLDER -D PREFIX=NAME. -D LABEL=NAME -D OUTPUT=FILE -P cmake/import_tests.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${BUILD} --show-only=json-v1 OUTPUT_VARIABLE listing
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest could not list the tests of ${BUILD}")
endif()

# A value as a bracket argument, which no character inside can end early.
function(quoted value out)
  set(equals "=")
  while(value MATCHES "]${equals}]")
    string(APPEND equals "=")
  endwhile()
  set(${out} "[${equals}[${value}]${equals}]" PARENT_SCOPE)
endfunction()

# Properties that name other tests or fixtures, which get the prefix too.
set(renamed_properties DEPENDS FIXTURES_SETUP FIXTURES_CLEANUP FIXTURES_REQUIRED)

set(text "# Written by cmake/import_tests.cmake from ${BUILD}\n")
string(JSON count LENGTH "${listing}" tests)
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON test GET "${listing}" tests ${index})
    string(JSON name GET "${test}" name)
    quoted("${PREFIX}${name}" name)
    string(JSON command ERROR_VARIABLE no_command GET "${test}" command)
    if(no_command)
      # A test whose program was not built: CTest reports it as not run.
      set(command "[[${BUILD}/not-built]]")
    else()
      string(JSON arguments LENGTH "${test}" command)
      math(EXPR last_argument "${arguments} - 1")
      set(command "")
      foreach(argument RANGE ${last_argument})
        string(JSON word GET "${test}" command ${argument})
        quoted("${word}" word)
        string(APPEND command " ${word}")
      endforeach()
    endif()
    string(APPEND text "add_test(${name}${command})\n")

    if(NOT test MATCHES "\"name\" *: *\"LABELS\"")
      string(APPEND text "set_tests_properties(${name} PROPERTIES LABELS ${LABEL})\n")
    endif()
    string(JSON properties ERROR_VARIABLE no_properties LENGTH "${test}" properties)
    if(no_properties OR properties EQUAL 0)
      continue()
    endif()
    math(EXPR last_property "${properties} - 1")
    foreach(property RANGE ${last_property})
      string(JSON key GET "${test}" properties ${property} name)
      string(JSON type TYPE "${test}" properties ${property} value)
      set(values "")
      if(type STREQUAL "ARRAY")
        string(JSON length LENGTH "${test}" properties ${property} value)
        if(length GREATER 0)
          math(EXPR last_value "${length} - 1")
          foreach(item RANGE ${last_value})
            string(JSON value GET "${test}" properties ${property} value ${item})
            if(key IN_LIST renamed_properties)
              set(value "${PREFIX}${value}")
            endif()
            list(APPEND values "${value}")
          endforeach()
        endif()
      elseif(type STREQUAL "OBJECT")
        # Resource groups and the like, which these builds do not use.
        continue()
      else()
        string(JSON values GET "${test}" properties ${property} value)
      endif()
      quoted("${values}" values)
      string(APPEND text "set_tests_properties(${name} PROPERTIES ${key} ${values})\n")
    endforeach()
  endforeach()
endif()
file(WRITE ${OUTPUT} "${text}")
