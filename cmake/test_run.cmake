# zel_run(COMMAND...): runs one step of a script test, failing with its output when it fails.
function(zel_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${_rc}):\n${_out}\n${_err}")
  endif()
endfunction()
