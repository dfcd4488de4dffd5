# cmake -DSOURCE=dir -DWORK=dir -DGENERATOR=… -DSANITIZE=… -P subproject_test.cmake
# Builds a parent project that adds this one with add_subdirectory, and runs its program.
if(SANITIZE)
  message("SKIPPED: the parent project builds the bridge again; the plain builds cover it")
  return()
endif()
file(REMOVE_RECURSE ${WORK})
function(_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${_rc}):\n${_out}\n${_err}")
  endif()
endfunction()
_run(${CMAKE_COMMAND} -S ${SOURCE}/tests/sim/data/parent -B ${WORK} -G ${GENERATOR}
  -DZEL_SOURCE=${SOURCE} -DCMAKE_BUILD_TYPE=Release)
_run(${CMAKE_COMMAND} --build ${WORK} --target parent)
_run(${WORK}/parent)
message("a parent project builds and links the bridge with add_subdirectory")
