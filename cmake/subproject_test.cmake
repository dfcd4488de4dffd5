# cmake -DSOURCE=dir -DWORK=dir -DGENERATOR=… -DSANITIZE=… -P subproject_test.cmake
# Builds a parent project that adds this one with add_subdirectory, and runs its program.
if(SANITIZE)
  message("SKIPPED: the parent project builds the bridge again; the plain builds cover it")
  return()
endif()
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/test_run.cmake)
zel_run(${CMAKE_COMMAND} -S ${SOURCE}/tests/sim/data/parent -B ${WORK} -G ${GENERATOR}
  -DZEL_SOURCE=${SOURCE} -DCMAKE_BUILD_TYPE=Release)
zel_run(${CMAKE_COMMAND} --build ${WORK} --target parent)
zel_run(${WORK}/parent)
message("a parent project builds and links the bridge with add_subdirectory")
