# cmake -DBUILD=dir -DWORK=dir -DMONO=… -DREADELF=… -DASSEMBLIES=a|b -DARGS=a|b [-DPRELOAD=a:b]
#       [-DLSAN_SUPPRESSIONS=file] [-DSKIP=reason] -P plugin_folder_test.cmake
# Deploys as an engine's plugin folder does: copies of the installed libraries (no symbolic
# links) in one empty folder, under the name the C# binding imports and the name libzelsim's
# needed entry asks for, beside the C# program (the last of ASSEMBLIES), which then runs from
# there without LD_LIBRARY_PATH. The program loads libzelsim first. One copy of libzelkeyboard
# must serve both the program and libzelsim, or the simulated user types into a keyboard the
# bridge never sees.
if(SKIP)
  message("SKIPPED: ${SKIP}")
  return()
endif()
file(REMOVE_RECURSE ${WORK})
set(_prefix ${WORK}/prefix)
set(_plugin ${WORK}/plugin)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${_prefix}
  RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${_err}")
endif()
file(GLOB _lib_dirs LIST_DIRECTORIES true ${_prefix}/lib*)
find_file(_zelsim libzelsim.so PATHS ${_lib_dirs} NO_DEFAULT_PATH NO_CACHE)
find_file(_zelkeyboard libzelkeyboard.so PATHS ${_lib_dirs} NO_DEFAULT_PATH NO_CACHE)
if(NOT _zelsim OR NOT _zelkeyboard)
  message(FATAL_ERROR "the install has no libzelsim.so or libzelkeyboard.so")
endif()
execute_process(COMMAND ${READELF} -d ${_zelsim} OUTPUT_VARIABLE _dynamic RESULT_VARIABLE _rc)
string(REGEX MATCH "\\(NEEDED\\)[^[]*\\[(libzelkeyboard[^]]*)\\]" _needed "${_dynamic}")
if(NOT _rc EQUAL 0 OR NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "libzelsim.so does not need libzelkeyboard:\n${_dynamic}")
endif()

file(MAKE_DIRECTORY ${_plugin})
file(COPY_FILE ${_zelsim} ${_plugin}/libzelsim.so)
file(COPY_FILE ${_zelkeyboard} ${_plugin}/libzelkeyboard.so)
if(NOT CMAKE_MATCH_1 STREQUAL "libzelkeyboard.so")
  file(COPY_FILE ${_zelkeyboard} ${_plugin}/${CMAKE_MATCH_1})
endif()
string(REPLACE "|" ";" ASSEMBLIES "${ASSEMBLIES}")
foreach(_assembly ${ASSEMBLIES})
  get_filename_component(_name ${_assembly} NAME)
  file(COPY_FILE ${_assembly} ${_plugin}/${_name})
  set(_program ${_plugin}/${_name})
endforeach()

# From the folder alone; the dynamic loader reports every library it initialises.
unset(ENV{LD_LIBRARY_PATH})
unset(ENV{MONO_PATH})
# -DLIBDIRS is a cache entry: a plain set() would leave it showing through.
unset(LIBDIRS CACHE)
unset(LIBDIRS)
set(ENV{LD_DEBUG} files)
set(ENV{LD_DEBUG_OUTPUT} ${WORK}/loader)
set(PROGRAM ${_program})
include(${CMAKE_CURRENT_LIST_DIR}/run_csharp.cmake)
file(GLOB _logs ${WORK}/loader.*)
set(_copies)
foreach(_log ${_logs})
  file(STRINGS ${_log} _inits REGEX "calling init: .*/libzelkeyboard")
  list(APPEND _copies ${_inits})
endforeach()
list(LENGTH _copies _count)
if(NOT _count EQUAL 1)
  string(REPLACE ";" "\n" _copies "${_copies}")
  message(FATAL_ERROR "libzelkeyboard was loaded ${_count} times, not once:\n${_copies}")
endif()
