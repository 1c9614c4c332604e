# The rooms of src/: each folder is a library of its own that links only the
# rooms below it, and its files may include only the headers of those rooms
# (and their own). The include check runs when the project is configured and
# again in every build whose sources changed, so an include that runs back up
# the layering fails the build, naming the file, the line and the rule.

# Where the check's script is; the build runs it again with `cmake -P`.
set(EPOCHSIEVE_ROOMS_CHECK "${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake")

# epochsieve_room(NAME SOURCES file.cc... [USES room...])
# Adds the static library epochsieve_NAME from src/NAME/, linked with the
# libraries of the rooms it USES, and checks the includes of every file of
# src/NAME/ against them.
function(epochsieve_room name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;USES")
  list(TRANSFORM arg_SOURCES PREPEND "src/${name}/")
  add_library(epochsieve_${name} STATIC ${arg_SOURCES})
  target_include_directories(epochsieve_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_compile_features(epochsieve_${name} PUBLIC cxx_std_20)
  target_link_libraries(epochsieve_${name} PRIVATE epochsieve_warnings)
  foreach(used IN LISTS arg_USES)
    target_link_libraries(epochsieve_${name} PUBLIC epochsieve_${used})
  endforeach()

  file(GLOB files CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${name}/*.h"
       "${PROJECT_SOURCE_DIR}/src/${name}/*.cc")
  # The lists go to the script with commas, which no argument list splits.
  string(REPLACE ";" "," uses "${arg_USES}")
  string(REPLACE ";" "," files_text "${files}")
  set(args -DROOM=${name} -DUSES=${uses} -DFILES=${files_text})
  execute_process(COMMAND "${CMAKE_COMMAND}" ${args} -P "${EPOCHSIEVE_ROOMS_CHECK}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "src/${name}/ includes against the layering of the rooms")
  endif()
  set(stamp "${PROJECT_BINARY_DIR}/rooms/${name}.checked")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" ${args} -P "${EPOCHSIEVE_ROOMS_CHECK}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS ${files} "${EPOCHSIEVE_ROOMS_CHECK}"
    COMMENT "Checking the includes of src/${name}/"
    VERBATIM)
  add_custom_target(epochsieve_${name}_includes DEPENDS "${stamp}")
  add_dependencies(epochsieve_${name} epochsieve_${name}_includes)
endfunction()
