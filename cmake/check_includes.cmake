# cmake -DROOM=name -DUSES=room,... -DFILES=path,... -P check_includes.cmake
#
# Fails, naming each file and line, when a file of the room ROOM includes a
# header of a room of src/ other than its own and those in USES, or reaches
# another room by a relative path.
cmake_minimum_required(VERSION 3.21)

string(REPLACE "," ";" USES "${USES}")
string(REPLACE "," ";" FILES "${FILES}")
set(allowed ${ROOM} ${USES})
set(faults "")
foreach(file IN LISTS FILES)
  file(READ "${file}" content)
  # What a list would take for its own (separators, brackets, escapes) is
  # nothing an include needs.
  string(REGEX REPLACE "[];[\\]" "_" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
      continue()
    endif()
    set(header "${CMAKE_MATCH_1}")
    if(header MATCHES "\\.\\./")
      list(APPEND faults "${file}:${number}: includes \"${header}\": a room is reached by its name")
    elseif(header MATCHES "^([a-z_]+)/" AND NOT CMAKE_MATCH_1 IN_LIST allowed)
      string(REPLACE ";" ", " uses "${USES}")
      if(uses STREQUAL "")
        set(uses "no other room")
      endif()
      list(APPEND faults
           "${file}:${number}: includes \"${header}\", but ${ROOM}/ may use only ${uses}")
    endif()
  endforeach()
endforeach()
if(faults)
  foreach(fault IN LISTS faults)
    message(SEND_ERROR "${fault}")
  endforeach()
  message(FATAL_ERROR "the rooms of src/ are layered as CMakeLists.txt says (epochsieve_room)")
endif()
