# cmake -DCOMMAND=… -DARGS=a;b [-DGOLDEN=file -DACTUAL=file] [-DEXPECT_RC=n]
#       [-DOUTPUT_MATCH=regex] [-DERROR_MATCH=regex] -P compare_output.cmake
# Runs the command and fails unless it exits with EXPECT_RC (default 0), its standard output
# equals GOLDEN and matches OUTPUT_MATCH, and its standard error matches ERROR_MATCH.
# Arguments may also be separated by '|', which survives being passed through a function.
string(REPLACE "|" ";" ARGS "${ARGS}")
if(NOT DEFINED EXPECT_RC)
  set(EXPECT_RC 0)
endif()
execute_process(COMMAND ${COMMAND} ${ARGS}
  OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
if(NOT _rc EQUAL EXPECT_RC)
  message(FATAL_ERROR "${COMMAND} ${ARGS} exited with ${_rc}, not ${EXPECT_RC}:\n${_out}\n${_err}")
endif()
if(DEFINED OUTPUT_MATCH AND NOT _out MATCHES "${OUTPUT_MATCH}")
  message(FATAL_ERROR "standard output does not match '${OUTPUT_MATCH}':\n${_out}")
endif()
if(DEFINED ERROR_MATCH AND NOT _err MATCHES "${ERROR_MATCH}")
  message(FATAL_ERROR "standard error does not match '${ERROR_MATCH}':\n${_err}")
endif()
if(DEFINED GOLDEN)
  file(WRITE ${ACTUAL} "${_out}")
  file(READ ${GOLDEN} _golden)
  if(NOT _out STREQUAL _golden)
    execute_process(COMMAND diff -u ${GOLDEN} ${ACTUAL} OUTPUT_VARIABLE _diff)
    message(FATAL_ERROR "output differs from ${GOLDEN} (actual in ${ACTUAL}):\n${_diff}")
  endif()
endif()
