# cmake -DMONO=… -DPROGRAM=file [-DARGS=a|b] [-DFULL_AOT=ON] [-DMONO_PATH=a:b] [-DISOLATED=ON]
#       [-DLIBDIRS=a:b] [-DPRELOAD=a:b] [-DLSAN_SUPPRESSIONS=file] [-DEXPECT=regex] [-DSKIP=reason]
#       -P run_csharp.cmake
# Runs a C# program with Mono, under its JIT or in full AOT mode; it fails when the program exits
# non-zero or its output does not match EXPECT. ISOLATED drops the library and assembly paths the
# run inherits, so that only LIBDIRS is searched. PRELOAD is loaded ahead of everything (a
# sanitizer's runtime).
if(SKIP)
  message("SKIPPED: ${SKIP}")
  return()
endif()
string(REPLACE "|" ";" ARGS "${ARGS}")
set(_mode)
if(FULL_AOT)
  set(_mode --full-aot)
endif()
if(ISOLATED)
  unset(ENV{LD_LIBRARY_PATH})
  unset(ENV{MONO_PATH})
endif()
if(MONO_PATH)
  set(ENV{MONO_PATH} "${MONO_PATH}")
endif()
if(LIBDIRS AND DEFINED ENV{LD_LIBRARY_PATH})
  set(ENV{LD_LIBRARY_PATH} "${LIBDIRS}:$ENV{LD_LIBRARY_PATH}")
elseif(LIBDIRS)
  set(ENV{LD_LIBRARY_PATH} "${LIBDIRS}")
endif()
if(PRELOAD)
  set(ENV{LD_PRELOAD} "${PRELOAD}")
endif()
if(LSAN_SUPPRESSIONS)
  set(ENV{LSAN_OPTIONS} "suppressions=${LSAN_SUPPRESSIONS}")
endif()
execute_process(COMMAND ${MONO} ${_mode} ${PROGRAM} ${ARGS}
  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
message("${_out}${_err}")
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed (exit ${_rc})")
endif()
if(EXPECT AND NOT "${_out}" MATCHES "${EXPECT}")
  message(FATAL_ERROR "${PROGRAM}: its output does not match ${EXPECT}")
endif()
