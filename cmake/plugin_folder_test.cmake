# cmake -DBUILD=dir -DWORK=dir -DMONO=… -DREADELF=… -DASSEMBLIES=a|b -DARGS=a|b -DCHECK=script
#       -DVERSION=x.y.z [-DPRELOAD=a:b] [-DLSAN_SUPPRESSIONS=file] [-DSKIP=reason]
#       -P plugin_folder_test.cmake
# Installs the Unity package as a game gets it (cmake --install --component unity), checks it as
# the Editor would read it (CHECK), with the headless libraries in its Linux plugin folder, and
# runs the C# program (the last of ASSEMBLIES) from that folder, as the Editor loads plugins from
# it: without LD_LIBRARY_PATH. The folder holds copies (no symbolic links) under the name the C#
# binding imports and the name libzelsim's needed entry asks for. The program loads libzelsim
# first. One copy of libzelkeyboard must serve both the program and libzelsim, or the simulated
# user types into a keyboard the bridge never sees.
if(SKIP)
  message("SKIPPED: ${SKIP}")
  return()
endif()
file(REMOVE_RECURSE ${WORK})
set(_packages ${WORK}/Packages)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --component unity --prefix ${_packages}
  RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "cmake --install --component unity failed:\n${_err}")
endif()
file(GLOB _installed RELATIVE ${_packages} ${_packages}/*)
if(NOT _installed STREQUAL "com.zel.keyboard")
  message(FATAL_ERROR "the unity component installed [${_installed}], not com.zel.keyboard alone")
endif()
set(_place Plugins/Linux/x86_64)
set(_plugin ${_packages}/com.zel.keyboard/${_place})
foreach(_lib libzelkeyboard.so libzelsim.so)
  if(NOT EXISTS ${_plugin}/${_lib} OR IS_SYMLINK ${_plugin}/${_lib})
    message(FATAL_ERROR "${_place} holds no copy of ${_lib}")
  endif()
endforeach()
execute_process(COMMAND ${READELF} -d ${_plugin}/libzelsim.so OUTPUT_VARIABLE _dynamic
  RESULT_VARIABLE _rc)
string(REGEX MATCH "\\(NEEDED\\)[^[]*\\[(libzelkeyboard[^]]*)\\]" _needed "${_dynamic}")
if(NOT _rc EQUAL 0 OR NOT CMAKE_MATCH_1 STREQUAL "libzelkeyboard.so")
  message(FATAL_ERROR "libzelsim.so does not need libzelkeyboard.so, found beside it:\n${_dynamic}")
endif()
block(SCOPE_FOR VARIABLES)
  set(PACKAGE ${_packages}/com.zel.keyboard)
  set(PLUGINS ${_place})
  unset(SETTINGS)
  include(${CHECK})
endblock()

# The program beside the libraries, after the check: the package itself holds no assemblies.
string(REPLACE "|" ";" ASSEMBLIES "${ASSEMBLIES}")
foreach(_assembly ${ASSEMBLIES})
  get_filename_component(_name ${_assembly} NAME)
  file(COPY_FILE ${_assembly} ${_plugin}/${_name})
  set(_program ${_plugin}/${_name})
endforeach()

# From the folder alone; the dynamic loader reports every library it initialises.
unset(ENV{LD_LIBRARY_PATH})
unset(ENV{MONO_PATH})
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
