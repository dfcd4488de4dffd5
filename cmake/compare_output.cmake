# cmake -DCOMMAND=… -DARGS=a;b -DGOLDEN=file -DACTUAL=file -P compare_output.cmake
# Runs the command and fails unless it succeeds and its standard output equals GOLDEN.
execute_process(COMMAND ${COMMAND} ${ARGS}
  OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
file(WRITE ${ACTUAL} "${_out}")
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${COMMAND} ${ARGS} exited with ${_rc}:\n${_err}")
endif()
file(READ ${GOLDEN} _golden)
if(NOT _out STREQUAL _golden)
  execute_process(COMMAND diff -u ${GOLDEN} ${ACTUAL} OUTPUT_VARIABLE _diff)
  message(FATAL_ERROR "output differs from ${GOLDEN} (actual in ${ACTUAL}):\n${_diff}")
endif()
