# Runs the tool on one example and compares its output with the expected one.
# Variables: EXE, POS, STAMPS, EXPECTED, OUTPUT; RUNNER, a command that runs
# EXE (such as wine), and IS_CRLF, true when the records end in CR LF.
execute_process(COMMAND ${RUNNER} "${EXE}" "${POS}" "${STAMPS}" "${OUTPUT}"
                RESULT_VARIABLE status ERROR_VARIABLE messages)
if(NOT status EQUAL 0 OR NOT messages STREQUAL "")
  message(FATAL_ERROR "exit status ${status}, messages: ${messages}")
endif()
if(IS_CRLF)
  # The expected lines, with the line ends of Windows text mode.
  file(READ "${EXPECTED}" lines)
  string(REPLACE "\n" "\r\n" lines "${lines}")
  set(EXPECTED "${OUTPUT}.expected")
  file(WRITE "${EXPECTED}" "${lines}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT}" "${EXPECTED}"
                RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${OUTPUT} differs from ${EXPECTED}")
endif()
