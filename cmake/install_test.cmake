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
include(${CMAKE_CURRENT_LIST_DIR}/test_run.cmake)
zel_run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${_prefix})
zel_run(${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/consumer -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${_prefix} "-DCMAKE_C_FLAGS=${_san}" "-DCMAKE_EXE_LINKER_FLAGS=${_san}")
zel_run(${CMAKE_COMMAND} --build ${WORK}/consumer)
zel_run(${WORK}/consumer/consumer)
zel_run(${WORK}/consumer/consumer_static)
set(ENV{PKG_CONFIG_PATH} ${_prefix}/lib/pkgconfig)
execute_process(COMMAND pkg-config --cflags --libs zelsim OUTPUT_VARIABLE _flags
  RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know zelsim")
endif()
separate_arguments(_flags UNIX_COMMAND "${_flags} ${_san}")
zel_run(cc ${CONSUMER}/main.c ${_flags} -Wl,-rpath,${_prefix}/lib -o ${WORK}/consumer_pc)
zel_run(${WORK}/consumer_pc)
message("installed libraries work with find_package and pkg-config")
