# The C# binding (bindings/csharp/) and what uses it, built with Mono's compiler (warnings as
# errors, mscorlib the only reference) and run through the simulated world:
#   csharp.binding           the binding's test program under Mono's JIT
#   csharp.binding_full_aot  the same program in Mono's full AOT mode, where handing native code
#                            a lambda or an instance method fails: the binding is safe where
#                            scripts are compiled ahead of time
#   example.csharp           the example game script (examples/csharp/)
#   csharp.plugin_folder     the program run from a folder holding copies of the installed
#                            libraries, without LD_LIBRARY_PATH
# Sanitizer builds make the JIT runs with the sanitizer's runtime preloaded.

find_program(ZEL_MCS mcs)
find_program(ZEL_MONO mono)
set(_cs_tests csharp.binding csharp.binding_full_aot example.csharp csharp.plugin_folder)
set(_cs_run ${PROJECT_SOURCE_DIR}/cmake/run_csharp.cmake)

if(NOT ZEL_MCS OR NOT ZEL_MONO)
  foreach(_t ${_cs_tests})
    add_test(NAME ${_t} COMMAND ${CMAKE_COMMAND}
      "-DSKIP=the C# tests need Mono's mcs and mono (scripts/setup installs them)" -P ${_cs_run})
    set_tests_properties(${_t} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:")
  endforeach()
  return()
endif()

# Compiled at build time, so that a test only runs.
set(_cs ${CMAKE_CURRENT_BINARY_DIR}/csharp)
set(_mcs ${ZEL_MCS} -nologo -noconfig -warnaserror)
file(GLOB _cs_binding CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bindings/csharp/*.cs)
file(GLOB _cs_testing CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bindings/csharp/Testing/*.cs)
file(GLOB _cs_example CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/csharp/*.cs)
set(_cs_test_program ${PROJECT_SOURCE_DIR}/tests/bindings/csharp/BindingTest.cs)
set(_cs_lib ${_cs}/Zel.Keyboard.dll)
set(_cs_sim ${_cs}/Zel.Keyboard.Testing.dll)
set(_cs_test ${_cs}/BindingTest.exe)
set(_cs_game ${_cs}/PlayChatBox.exe)
add_custom_command(OUTPUT ${_cs_lib}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_cs}/static
  COMMAND ${_mcs} -target:library -out:${_cs_lib} ${_cs_binding}
  # The variant for a plugin linked statically into the application must compile as well.
  COMMAND ${_mcs} -target:library -define:ZEL_KEYBOARD_STATIC -out:${_cs}/static/Zel.Keyboard.dll
    ${_cs_binding}
  DEPENDS ${_cs_binding} COMMENT "Compiling the C# binding" VERBATIM)
add_custom_command(OUTPUT ${_cs_sim}
  COMMAND ${_mcs} -target:library -r:${_cs_lib} -out:${_cs_sim} ${_cs_testing}
  DEPENDS ${_cs_testing} ${_cs_lib} COMMENT "Compiling the C# simulator" VERBATIM)
add_custom_command(OUTPUT ${_cs_test}
  COMMAND ${_mcs} -r:${_cs_lib} -r:${_cs_sim} -out:${_cs_test} ${_cs_test_program}
  DEPENDS ${_cs_test_program} ${_cs_lib} ${_cs_sim} COMMENT "Compiling the C# binding's test"
  VERBATIM)
add_custom_command(OUTPUT ${_cs_game}
  COMMAND ${_mcs} -r:${_cs_lib} -r:${_cs_sim} -out:${_cs_game} ${_cs_example}
  DEPENDS ${_cs_example} ${_cs_lib} ${_cs_sim} COMMENT "Compiling the C# example" VERBATIM)
set(_cs_outputs ${_cs_lib} ${_cs_sim} ${_cs_test} ${_cs_game})

# What the runs need around them: the libraries and, in a sanitizer build, the sanitizer's runtime
# ahead of everything, with the C++ runtime whose exceptions it intercepts (Mono, a C program,
# would load that too late). Mono's own allocations are not the bridge's leaks.
set(_cs_env -DMONO=${ZEL_MONO} -DLIBDIRS=$<TARGET_FILE_DIR:zelkeyboard>:$<TARGET_FILE_DIR:zelsim>)
set(_cs_skip)
if(ZEL_SANITIZE STREQUAL "address" OR ZEL_SANITIZE STREQUAL "thread")
  string(SUBSTRING ${ZEL_SANITIZE} 0 1 _initial)
  set(_preload)
  foreach(_lib lib${_initial}san.so libstdc++.so.6)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_lib}
      OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${_path}")
      set(_cs_skip "${CMAKE_CXX_COMPILER} does not say where ${_lib} is")
    endif()
    list(APPEND _preload ${_path})
  endforeach()
  string(REPLACE ";" ":" _preload "${_preload}")
  list(APPEND _cs_env -DPRELOAD=${_preload}
    -DLSAN_SUPPRESSIONS=${PROJECT_SOURCE_DIR}/tests/bindings/csharp/mono-lsan.supp)
elseif(ZEL_SANITIZE)
  set(_cs_skip "Mono cannot load libraries built with -fsanitize=${ZEL_SANITIZE}")
endif()

# Full AOT, outside sanitizer builds: mscorlib is compiled once into this build tree (about 20 s)
# and then only when Mono's own changes; the test's assemblies each time they change.
get_filename_component(_mono_prefix ${ZEL_MONO} REALPATH)
get_filename_component(_mono_prefix ${_mono_prefix} DIRECTORY)
find_file(ZEL_MSCORLIB mscorlib.dll PATHS ${_mono_prefix}/../lib/mono/4.5 NO_DEFAULT_PATH)
set(_cs_aot_skip "${_cs_skip}")
if(ZEL_SANITIZE)
  set(_cs_aot_skip "the full AOT run is made by the builds without a sanitizer")
elseif(NOT ZEL_MSCORLIB)
  set(_cs_aot_skip "Mono's mscorlib.dll (4.5 profile) was not found")
endif()
set(_cs_bcl ${PROJECT_BINARY_DIR}/mono-aot)
set(_cs_mono_path ${_cs_bcl}:${_cs})
if(NOT _cs_aot_skip)
  set(_aot ${CMAKE_COMMAND} -DMONO=${ZEL_MONO} -DMONO_PATH=${_cs_mono_path})
  add_custom_command(OUTPUT ${_cs_bcl}/mscorlib.dll.so
    COMMAND ${CMAKE_COMMAND} -E copy ${ZEL_MSCORLIB} ${_cs_bcl}/mscorlib.dll
    COMMAND ${_aot} -DASSEMBLY=${_cs_bcl}/mscorlib.dll -P ${PROJECT_SOURCE_DIR}/cmake/mono_aot.cmake
    DEPENDS ${ZEL_MSCORLIB} COMMENT "Compiling mscorlib for Mono's full AOT mode (once)" VERBATIM)
  list(APPEND _cs_outputs ${_cs_bcl}/mscorlib.dll.so)
  foreach(_assembly ${_cs_lib} ${_cs_sim} ${_cs_test})
    # An AOT image holds code of the assemblies it references, so it follows all of them.
    add_custom_command(OUTPUT ${_assembly}.so
      COMMAND ${_aot} -DASSEMBLY=${_assembly} -P ${PROJECT_SOURCE_DIR}/cmake/mono_aot.cmake
      DEPENDS ${_cs_lib} ${_cs_sim} ${_cs_test} ${_cs_bcl}/mscorlib.dll.so VERBATIM)
    list(APPEND _cs_outputs ${_assembly}.so)
  endforeach()
endif()
add_custom_target(zel_csharp ALL DEPENDS ${_cs_outputs})

add_test(NAME csharp.binding COMMAND ${CMAKE_COMMAND} ${_cs_env} "-DSKIP=${_cs_skip}"
  -DPROGRAM=${_cs_test} -DARGS=${PROJECT_VERSION} -P ${_cs_run})
add_test(NAME csharp.binding_full_aot COMMAND ${CMAKE_COMMAND} ${_cs_env} "-DSKIP=${_cs_aot_skip}"
  -DFULL_AOT=ON -DMONO_PATH=${_cs_mono_path} -DPROGRAM=${_cs_test} -DARGS=${PROJECT_VERSION}
  -P ${_cs_run})
add_test(NAME example.csharp COMMAND ${CMAKE_COMMAND} ${_cs_env} "-DSKIP=${_cs_skip}"
  -DPROGRAM=${_cs_game} -P ${_cs_run})
add_test(NAME csharp.plugin_folder COMMAND ${CMAKE_COMMAND} ${_cs_env} "-DSKIP=${_cs_skip}"
  -DBUILD=${PROJECT_BINARY_DIR} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/plugin_folder_test
  -DREADELF=${CMAKE_READELF} "-DASSEMBLIES=${_cs_lib}|${_cs_sim}|${_cs_test}"
  -DARGS=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/plugin_folder_test.cmake)
set_tests_properties(${_cs_tests} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:")
