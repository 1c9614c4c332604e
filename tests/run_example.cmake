# Runs the tool on one example and compares its output with the expected one.
# Variables: EXE, POS, STAMPS, EXPECTED, OUTPUT.
execute_process(COMMAND "${EXE}" "${POS}" "${STAMPS}" "${OUTPUT}"
                RESULT_VARIABLE status ERROR_VARIABLE messages)
if(NOT status EQUAL 0 OR NOT messages STREQUAL "")
  message(FATAL_ERROR "exit status ${status}, messages: ${messages}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT}" "${EXPECTED}"
                RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${OUTPUT} differs from ${EXPECTED}")
endif()
