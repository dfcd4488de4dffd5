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
# pkg-config: the shared libraries' files ask for nothing but each other, so they work where no
# other package has a .pc file (the search limited to the prefix); the static library's asks for
# ICU, found where ICU's development files are.
function(zel_pkg_config out)
  execute_process(COMMAND pkg-config --cflags --libs ${ARGN} OUTPUT_VARIABLE _flags
    ERROR_VARIABLE _err RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "pkg-config ${ARGN} failed:\n${_err}")
  endif()
  separate_arguments(_flags UNIX_COMMAND "${_flags} ${_san}")
  set(${out} ${_flags} PARENT_SCOPE)
endfunction()
set(ENV{PKG_CONFIG_LIBDIR} ${_prefix}/lib/pkgconfig)
unset(ENV{PKG_CONFIG_PATH})
zel_pkg_config(_flags zelsim)
zel_run(cc ${CONSUMER}/main.c ${_flags} -Wl,-rpath,${_prefix}/lib -o ${WORK}/consumer_pc)
zel_run(${WORK}/consumer_pc)
zel_pkg_config(_flags zelkeyboard)
zel_run(cc ${CONSUMER}/static.c ${_flags} -Wl,-rpath,${_prefix}/lib -o ${WORK}/consumer_pc_shared)
zel_run(${WORK}/consumer_pc_shared)
execute_process(COMMAND pkg-config --libs zelkeyboard-static RESULT_VARIABLE _rc
  ERROR_VARIABLE _err OUTPUT_QUIET)
if(_rc EQUAL 0 OR NOT _err MATCHES "icu-uc")
  message(FATAL_ERROR "zelkeyboard-static does not ask for ICU:\n${_err}")
endif()
unset(ENV{PKG_CONFIG_LIBDIR})
set(ENV{PKG_CONFIG_PATH} ${_prefix}/lib/pkgconfig)
zel_pkg_config(_flags zelkeyboard-static)
# No run path: the program runs only if it holds the bridge itself.
zel_run(cc ${CONSUMER}/static.c ${_flags} -o ${WORK}/consumer_pc_static)
zel_run(${WORK}/consumer_pc_static)
message("installed libraries work with find_package and pkg-config")
