# The Unity package of the C# binding (bindings/com.zel.keyboard) and what uses it. Its sources
# are built with Mono's compiler (warnings as errors, mscorlib the only reference, NUnit's
# framework for its tests) and run through the simulated world:
#   unity.package            the package as the Editor reads it (needs no Mono), and the checker
#   unity.package_check      itself on a package made wrong on purpose
#   csharp.binding           the binding's test program under Mono's JIT
#   csharp.binding_full_aot  the same program in Mono's full AOT mode, where handing native code
#                            a lambda or an instance method fails: the binding is safe where
#                            scripts are compiled ahead of time
#   csharp.import.*          the library the binding imports from, by reflection, for each build
#                            target's defines
#   csharp.unsupported.*     the binding without libzelkeyboard, or with one of another version
#   csharp.nunit             the package's play-mode tests with Debian's NUnit console runner
#   csharp.nunit_full_aot    the same in full AOT mode (the runner and all it loads compiled once)
#   example.csharp           the chat box sample's tests, with NUnit
#   csharp.plugin_folder     the package installed with its plugins (--component unity), checked
#                            as the source is, and the binding's test program run from its Linux
#                            plugin folder without LD_LIBRARY_PATH
# Sanitizer builds make the JIT runs with the sanitizer's runtime preloaded.

set(_cs_package ${PROJECT_SOURCE_DIR}/bindings/com.zel.keyboard)
set(_cs_sources ${PROJECT_SOURCE_DIR}/tests/bindings/csharp)
set(_cs_check ${PROJECT_SOURCE_DIR}/tests/bindings/check_unity_package.cmake)
add_test(NAME unity.package COMMAND ${CMAKE_COMMAND} -DPACKAGE=${_cs_package}
  -DVERSION=${PROJECT_VERSION} -DSETTINGS=${PROJECT_SOURCE_DIR}/bindings/unity-plugins
  -P ${_cs_check})
add_test(NAME unity.package_check COMMAND ${CMAKE_COMMAND} -DPACKAGE=${_cs_package}
  -DCHECK=${_cs_check} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/unity_package_check
  -P ${PROJECT_SOURCE_DIR}/tests/bindings/unity_package_check_test.cmake)

find_program(ZEL_MCS mcs)
find_program(ZEL_MONO mono)
set(_cs_tests csharp.binding csharp.binding_full_aot example.csharp csharp.plugin_folder
  csharp.nunit csharp.nunit_full_aot)
# Each build target's defines, as Unity sets them, and the library the binding must then import.
set(_cs_imports default|zelkeyboard| static|__Internal|ZEL_KEYBOARD_STATIC
  ios|__Internal|UNITY_IOS tvos|__Internal|UNITY_TVOS
  ios_editor|zelkeyboard|UNITY_IOS,UNITY_EDITOR tvos_editor|zelkeyboard|UNITY_TVOS,UNITY_EDITOR)
set(_cs_unsupported absent handler other_version)
foreach(_case ${_cs_imports})
  string(REGEX REPLACE "[|].*" "" _variant ${_case})
  list(APPEND _cs_tests csharp.import.${_variant})
endforeach()
foreach(_case ${_cs_unsupported})
  list(APPEND _cs_tests csharp.unsupported.${_case})
endforeach()
set(_cs_run ${PROJECT_SOURCE_DIR}/cmake/run_csharp.cmake)

if(NOT ZEL_MCS OR NOT ZEL_MONO)
  foreach(_t ${_cs_tests})
    add_test(NAME ${_t} COMMAND ${CMAKE_COMMAND}
      "-DSKIP=the C# tests need Mono's mcs and mono (scripts/setup installs them)" -P ${_cs_run})
  endforeach()
  set_tests_properties(${_cs_tests} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:")
  return()
endif()

# Debian's NUnit 2.6: its console runner and the framework the tests compile against, which
# Unity's NUnit 3 shares for what the tests use.
find_file(ZEL_NUNIT_CONSOLE nunit-console.exe PATHS /usr/lib/nunit NO_DEFAULT_PATH)
file(GLOB _nunit_frameworks /usr/lib/cli/nunit.framework-2.*/nunit.framework.dll)
list(SORT _nunit_frameworks)
list(POP_BACK _nunit_frameworks ZEL_NUNIT_FRAMEWORK)
set(_cs_nunit_skip)
if(NOT ZEL_NUNIT_CONSOLE OR NOT ZEL_NUNIT_FRAMEWORK)
  set(_cs_nunit_skip "the NUnit tests need nunit-console and libnunit-cil-dev (scripts/setup)")
endif()

# Compiled at build time, so that a test only runs.
set(_cs ${CMAKE_CURRENT_BINARY_DIR}/csharp)
set(_mcs ${ZEL_MCS} -nologo -noconfig -warnaserror)
set(_cs_outputs)
# _zel_mcs(OUTPUT KIND SOURCES... [REFERENCES...] [DEFINES...]): one assembly.
function(_zel_mcs output kind)
  cmake_parse_arguments(PARSE_ARGV 2 _a "" "" "SOURCES;REFERENCES;DEFINES")
  set(_flags)
  foreach(_r ${_a_REFERENCES})
    list(APPEND _flags -r:${_r})
  endforeach()
  foreach(_d ${_a_DEFINES})
    list(APPEND _flags -define:${_d})
  endforeach()
  get_filename_component(_dir ${output} DIRECTORY)
  get_filename_component(_name ${output} NAME)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
    COMMAND ${_mcs} -target:${kind} ${_flags} -out:${output} ${_a_SOURCES}
    DEPENDS ${_a_SOURCES} ${_a_REFERENCES} COMMENT "Compiling ${_name}" VERBATIM)
  set(_cs_outputs ${_cs_outputs} ${output} PARENT_SCOPE)
endfunction()

file(GLOB _cs_binding CONFIGURE_DEPENDS ${_cs_package}/Runtime/*.cs)
file(GLOB _cs_testing CONFIGURE_DEPENDS ${_cs_package}/Testing/*.cs)
file(GLOB _cs_package_tests CONFIGURE_DEPENDS ${_cs_package}/Tests/Runtime/*.cs)
file(GLOB _cs_sample CONFIGURE_DEPENDS ${_cs_package}/Samples~/ChatBox/*.cs)
file(GLOB _cs_sample_tests CONFIGURE_DEPENDS ${_cs_package}/Samples~/ChatBox/Tests/*.cs)
set(_cs_lib ${_cs}/Zel.Keyboard.dll)
set(_cs_sim ${_cs}/Zel.Keyboard.Testing.dll)
set(_cs_test ${_cs}/BindingTest.exe)
set(_cs_nunit_tests ${_cs}/Zel.Keyboard.Tests.dll)
set(_cs_chat ${_cs}/Zel.Keyboard.Samples.ChatBox.dll)
set(_cs_chat_tests ${_cs}/Zel.Keyboard.Samples.ChatBox.Tests.dll)
_zel_mcs(${_cs_lib} library SOURCES ${_cs_binding})
_zel_mcs(${_cs_sim} library SOURCES ${_cs_testing} REFERENCES ${_cs_lib})
_zel_mcs(${_cs_test} exe SOURCES ${_cs_sources}/BindingTest.cs REFERENCES ${_cs_lib} ${_cs_sim})
_zel_mcs(${_cs_chat} library SOURCES ${_cs_sample} REFERENCES ${_cs_lib})
_zel_mcs(${_cs}/ImportCheck.exe exe SOURCES ${_cs_sources}/ImportCheck.cs)
_zel_mcs(${_cs}/Unsupported.exe exe SOURCES ${_cs_sources}/Unsupported.cs REFERENCES ${_cs_lib})
if(NOT _cs_nunit_skip)
  _zel_mcs(${_cs_nunit_tests} library SOURCES ${_cs_package_tests}
    REFERENCES ${_cs_lib} ${_cs_sim} ${ZEL_NUNIT_FRAMEWORK})
  _zel_mcs(${_cs_chat_tests} library SOURCES ${_cs_sample_tests}
    REFERENCES ${_cs_lib} ${_cs_sim} ${_cs_chat} ${ZEL_NUNIT_FRAMEWORK})
endif()
# The binding as each build target compiles it, beside the others: the defines Unity sets.
foreach(_case ${_cs_imports})
  string(REPLACE "|" ";" _case "${_case}|")
  list(GET _case 0 _variant)
  list(GET _case 2 _defines)
  string(REPLACE "," ";" _defines "${_defines}")
  _zel_mcs(${_cs}/imports/${_variant}/Zel.Keyboard.dll library SOURCES ${_cs_binding}
    DEFINES ${_defines})
endforeach()

# A libzelkeyboard that offers only its version, for the binding to refuse.
add_library(zel_keyboard_stub SHARED ${_cs_sources}/stub_keyboard.c)
target_link_libraries(zel_keyboard_stub PRIVATE zel_options)
set_target_properties(zel_keyboard_stub PROPERTIES OUTPUT_NAME zelkeyboard
  LIBRARY_OUTPUT_DIRECTORY ${_cs}/other_version)

# What the runs need around them: the libraries and, in a sanitizer build, the sanitizer's runtime
# ahead of everything, with the C++ runtime whose exceptions it intercepts (Mono, a C program,
# would load that too late). Mono's own allocations are not the bridge's leaks.
set(_cs_libdirs $<TARGET_FILE_DIR:zelkeyboard>:$<TARGET_FILE_DIR:zelsim>)
set(_cs_env -DMONO=${ZEL_MONO})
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
  set(_cs_suppressions -DLSAN_SUPPRESSIONS=${_cs_sources}/mono-lsan.supp)
  # NUnit's runner leaves Mono to unload the native libraries before the leak check at exit,
  # which would turn the bridge's process-wide state into leaks: they stay loaded.
  set(_cs_nunit_env ${_cs_env} -DPRELOAD=${_preload}:$<TARGET_FILE:zelkeyboard>
    ${_cs_suppressions})
  list(APPEND _cs_env -DPRELOAD=${_preload} ${_cs_suppressions})
elseif(ZEL_SANITIZE)
  set(_cs_skip "Mono cannot load libraries built with -fsanitize=${ZEL_SANITIZE}")
endif()
set(_cs_nunit_jit_skip "${_cs_skip}")
if(ZEL_SANITIZE STREQUAL "thread")
  # The runner's own threads race at their start inside Mono, where ThreadSanitizer sees only the
  # calls it intercepts; the binding's test program stands for the C# side there.
  set(_cs_nunit_jit_skip "NUnit's runner threads race inside Mono's runtime under ThreadSanitizer")
elseif(NOT _cs_nunit_jit_skip)
  set(_cs_nunit_jit_skip "${_cs_nunit_skip}")
endif()

# Full AOT, outside sanitizer builds: mscorlib, and for NUnit its runner with everything that
# loads, are compiled once into this build tree (about 20 s) and then only when Mono's own change;
# the tests' assemblies each time they change.
get_filename_component(_mono_prefix ${ZEL_MONO} REALPATH)
get_filename_component(_mono_prefix ${_mono_prefix} DIRECTORY)
find_file(ZEL_MSCORLIB mscorlib.dll PATHS ${_mono_prefix}/../lib/mono/4.5 NO_DEFAULT_PATH)
# What Mono compiles ahead of time does not depend on the C++ compiler: a second plain build of
# the same sources (CI's clang build) turns it off rather than compile the same images again.
option(ZEL_CSHARP_FULL_AOT "Compile the C# tests and what they load ahead of time, and run them so"
  ON)
set(_cs_aot_skip "${_cs_skip}")
if(ZEL_SANITIZE)
  set(_cs_aot_skip "the full AOT run is made by the builds without a sanitizer")
elseif(NOT ZEL_CSHARP_FULL_AOT)
  set(_cs_aot_skip "ZEL_CSHARP_FULL_AOT is off in this build")
elseif(NOT ZEL_MSCORLIB)
  set(_cs_aot_skip "Mono's mscorlib.dll (4.5 profile) was not found")
endif()
set(_cs_nunit_aot_skip "${_cs_aot_skip}")
if(NOT _cs_nunit_aot_skip)
  set(_cs_nunit_aot_skip "${_cs_nunit_skip}")
endif()
set(_cs_bcl ${PROJECT_BINARY_DIR}/mono-aot)
set(_cs_mono_path ${_cs_bcl}:${_cs})
# _zel_aot(ASSEMBLY DEPENDS...): ASSEMBLY.so beside it. An AOT image holds code of the assemblies
# it references, so it follows them.
function(_zel_aot assembly)
  add_custom_command(OUTPUT ${assembly}.so
    COMMAND ${CMAKE_COMMAND} -DMONO=${ZEL_MONO} -DMONO_PATH=${_cs_mono_path}
      -DASSEMBLY=${assembly} -P ${PROJECT_SOURCE_DIR}/cmake/mono_aot.cmake
    DEPENDS ${assembly} ${ARGN} VERBATIM)
  set(_cs_outputs ${_cs_outputs} ${assembly}.so PARENT_SCOPE)
endfunction()
if(NOT _cs_aot_skip)
  add_custom_command(OUTPUT ${_cs_bcl}/mscorlib.dll
    COMMAND ${CMAKE_COMMAND} -E copy ${ZEL_MSCORLIB} ${_cs_bcl}/mscorlib.dll
    DEPENDS ${ZEL_MSCORLIB} VERBATIM)
  _zel_aot(${_cs_bcl}/mscorlib.dll)
  set(_cs_bcl_images ${_cs_bcl}/mscorlib.dll.so)
  foreach(_assembly ${_cs_lib} ${_cs_sim} ${_cs_test})
    _zel_aot(${_assembly} ${_cs_lib} ${_cs_sim} ${_cs_bcl_images})
  endforeach()
endif()
if(NOT _cs_nunit_aot_skip)
  # The runner, the framework the tests reference and every assembly they need, found once at
  # configure time.
  set(_closure ${CMAKE_CURRENT_BINARY_DIR}/csharp-configure/AssemblyClosure.exe)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${_cs_sources}/AssemblyClosure.cs ${ZEL_NUNIT_CONSOLE})
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/csharp-configure)
  execute_process(COMMAND ${_mcs} -r:System.dll -out:${_closure} ${_cs_sources}/AssemblyClosure.cs
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(_rc EQUAL 0)
    execute_process(COMMAND ${ZEL_MONO} ${_closure} ${ZEL_NUNIT_CONSOLE} ${ZEL_NUNIT_FRAMEWORK}
      RESULT_VARIABLE _rc OUTPUT_VARIABLE _needed ERROR_VARIABLE _out)
  endif()
  if(NOT _rc EQUAL 0)
    string(REPLACE "\n" " " _out "${_out}")
    set(_cs_nunit_aot_skip "NUnit's assemblies could not all be found: ${_out}")
    message(WARNING "csharp.nunit_full_aot will be skipped: ${_cs_nunit_aot_skip}")
  else()
    string(REPLACE "\n" ";" _needed "${_needed}")
    foreach(_file ${_needed})
      get_filename_component(_name ${_file} NAME)
      if(_name STREQUAL "mscorlib.dll" OR ${_cs_bcl}/${_name} IN_LIST _cs_runner)
        continue()
      endif()
      # The runner's settings go beside it.
      set(_copies ${_cs_bcl}/${_name})
      set(_config)
      if(EXISTS ${_file}.config)
        list(APPEND _copies ${_cs_bcl}/${_name}.config)
        set(_config COMMAND ${CMAKE_COMMAND} -E copy ${_file}.config ${_cs_bcl}/${_name}.config)
      endif()
      add_custom_command(OUTPUT ${_copies}
        COMMAND ${CMAKE_COMMAND} -E copy ${_file} ${_cs_bcl}/${_name} ${_config}
        DEPENDS ${_file} VERBATIM)
      list(APPEND _cs_runner ${_cs_bcl}/${_name})
    endforeach()
    # Each image may reach into any other of the runner's.
    foreach(_assembly ${_cs_runner})
      _zel_aot(${_assembly} ${_cs_runner} ${_cs_bcl_images})
      list(APPEND _cs_runner_images ${_assembly}.so)
    endforeach()
    _zel_aot(${_cs_nunit_tests} ${_cs_lib} ${_cs_sim} ${_cs_runner} ${_cs_bcl_images})
  endif()
endif()
add_custom_target(zel_csharp ALL DEPENDS ${_cs_outputs} ${_cs_runner_images})

set(_cs_jit ${_cs_env} -DLIBDIRS=${_cs_libdirs})
if(NOT _cs_nunit_env)
  set(_cs_nunit_env ${_cs_env})
endif()
list(APPEND _cs_nunit_env -DLIBDIRS=${_cs_libdirs})
add_test(NAME csharp.binding COMMAND ${CMAKE_COMMAND} ${_cs_jit} "-DSKIP=${_cs_skip}"
  -DPROGRAM=${_cs_test} -DARGS=${PROJECT_VERSION} -P ${_cs_run})
add_test(NAME csharp.binding_full_aot COMMAND ${CMAKE_COMMAND} ${_cs_jit} "-DSKIP=${_cs_aot_skip}"
  -DFULL_AOT=ON -DMONO_PATH=${_cs_mono_path} -DPROGRAM=${_cs_test} -DARGS=${PROJECT_VERSION}
  -P ${_cs_run})
add_test(NAME csharp.plugin_folder COMMAND ${CMAKE_COMMAND} ${_cs_env} "-DSKIP=${_cs_skip}"
  -DBUILD=${PROJECT_BINARY_DIR} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/plugin_folder_test
  -DREADELF=${CMAKE_READELF} "-DASSEMBLIES=${_cs_lib}|${_cs_sim}|${_cs_test}"
  -DARGS=${PROJECT_VERSION} -DCHECK=${_cs_check} -DVERSION=${PROJECT_VERSION}
  -P ${PROJECT_SOURCE_DIR}/cmake/plugin_folder_test.cmake)
# It installs this build, which writes the build tree's install manifest, as install.consumer
# does: one at a time.
set_tests_properties(csharp.plugin_folder PROPERTIES RESOURCE_LOCK build_tree_install)

foreach(_case ${_cs_imports})
  string(REPLACE "|" ";" _case "${_case}")
  list(GET _case 0 _variant)
  list(GET _case 1 _library)
  add_test(NAME csharp.import.${_variant} COMMAND ${CMAKE_COMMAND} -DMONO=${ZEL_MONO}
    -DPROGRAM=${_cs}/ImportCheck.exe
    "-DARGS=${_cs}/imports/${_variant}/Zel.Keyboard.dll|${_library}" -P ${_cs_run})
endforeach()

# Without the library on any path; with it, but of another version.
foreach(_case ${_cs_unsupported})
  set(_where)
  set(_args)
  if(_case STREQUAL "handler")
    set(_args -DARGS=handler)
  elseif(_case STREQUAL "other_version")
    set(_where -DLIBDIRS=$<TARGET_FILE_DIR:zel_keyboard_stub>)
  endif()
  add_test(NAME csharp.unsupported.${_case} COMMAND ${CMAKE_COMMAND} ${_cs_env} "-DSKIP=${_cs_skip}"
    -DISOLATED=ON ${_where} ${_args} -DPROGRAM=${_cs}/Unsupported.exe -P ${_cs_run})
endforeach()

# _zel_nunit(NAME SKIP ASSEMBLY [FULL_AOT]): NUnit's console runner on ASSEMBLY, in one process
# and one application domain as the full AOT mode allows; every test must have run, none been
# ignored.
function(_zel_nunit name skip assembly)
  if(ARGN)
    set(_how -DFULL_AOT=ON -DMONO_PATH=${_cs_mono_path} -DPROGRAM=${_cs_bcl}/nunit-console.exe)
  else()
    set(_how -DMONO_PATH=${_cs} -DPROGRAM=${ZEL_NUNIT_CONSOLE})
  endif()
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} ${_cs_nunit_env} "-DSKIP=${skip}" ${_how}
    "-DEXPECT=Tests run: [1-9][0-9]*, Errors: 0, Failures: 0.*Not run: 0, Invalid: 0, Ignored: 0,"
    "-DARGS=-nologo|-noshadow|-noresult|-domain=None|-labels|${assembly}" -P ${_cs_run})
  # A runner's start-up compiles much of NUnit and the class library, on more than one thread.
  set_tests_properties(${name} PROPERTIES PROCESSORS 2)
endfunction()
_zel_nunit(csharp.nunit "${_cs_nunit_jit_skip}" ${_cs_nunit_tests})
_zel_nunit(csharp.nunit_full_aot "${_cs_nunit_aot_skip}" ${_cs_nunit_tests} FULL_AOT)
_zel_nunit(example.csharp "${_cs_nunit_jit_skip}" ${_cs_chat_tests})
set_tests_properties(${_cs_tests} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:")
