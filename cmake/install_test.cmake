# cmake -DBUILD=dir -DCONSUMER=dir -DWORK=dir -DGENERATOR=… -DSANITIZE=… -P install_test.cmake
# Installs the build into a fresh prefix, builds C programs against it with find_package (shared
# and static) and with pkg-config, and runs them.
# Under a sanitizer the consumer is built with it too, as the host of an instrumented library
# must be.
if(SANITIZE STREQUAL "address")
  set(_san "-fsanitize=address,undefined -fno-sanitize-recover=all")
elseif(SANITIZE STREQUAL "thread")
  set(_san "-fsanitize=thread")
elseif(SANITIZE)
  message("SKIPPED: no consumer build for -fsanitize=${SANITIZE}")
  return()
endif()
file(REMOVE_RECURSE ${WORK})
set(_prefix ${WORK}/prefix)
function(_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${_rc}):\n${_out}\n${_err}")
  endif()
endfunction()
_run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${_prefix})
_run(${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/consumer -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${_prefix} "-DCMAKE_C_FLAGS=${_san}" "-DCMAKE_EXE_LINKER_FLAGS=${_san}")
_run(${CMAKE_COMMAND} --build ${WORK}/consumer)
_run(${WORK}/consumer/consumer)
_run(${WORK}/consumer/consumer_static)
set(ENV{PKG_CONFIG_PATH} ${_prefix}/lib/pkgconfig)
execute_process(COMMAND pkg-config --cflags --libs zelsim OUTPUT_VARIABLE _flags
  RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know zelsim")
endif()
separate_arguments(_flags UNIX_COMMAND "${_flags} ${_san}")
_run(cc ${CONSUMER}/main.c ${_flags} -Wl,-rpath,${_prefix}/lib -o ${WORK}/consumer_pc)
_run(${WORK}/consumer_pc)
message("installed libraries work with find_package and pkg-config")
