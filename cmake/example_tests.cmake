# Tests that play each example scenario with zelkb play --expect against its golden trace under
# examples/golden/, and run each example validation and compare its output.

set(_zel_examples ${PROJECT_SOURCE_DIR}/examples)
set(_zel_compare ${PROJECT_SOURCE_DIR}/cmake/compare_output.cmake)

# The example scenarios, each with its golden trace; the timeline's browser test draws them too.
set(ZEL_EXAMPLE_SCENARIOS login numeric_limit chat hex_colour hardware_keyboard dismissed
  pinyin_chat limited_chat)
foreach(_name IN LISTS ZEL_EXAMPLE_SCENARIOS)
  add_test(NAME example.${_name} COMMAND zelkb play ${_zel_examples}/${_name}.jsonl
    --expect ${_zel_examples}/golden/${_name}.trace.jsonl)
endforeach()

# zelkb validate over example texts, compared with their golden output.
function(_zel_validate name golden)
  string(REPLACE ";" "|" _args "${ARGN}")
  add_test(NAME example.${name}
    COMMAND ${CMAKE_COMMAND} -DCOMMAND=$<TARGET_FILE:zelkb> "-DARGS=validate|${_args}"
      -DGOLDEN=${_zel_examples}/golden/${golden}
      -DACTUAL=${CMAKE_CURRENT_BINARY_DIR}/example.${name}.out -P ${_zel_compare})
endfunction()
_zel_validate(validate validate.out.jsonl ${_zel_examples}/validate.jsonl)
_zel_validate(validate_typed validate.typed.jsonl --typed ${_zel_examples}/validate.jsonl)
_zel_validate(validate_config hex_colour.validate.txt
  ${_zel_examples}/hex_colour.txt --config ${_zel_examples}/hex_colour.json)

# The command line: help, and clear errors for bad usage, unreadable files and malformed lines.
function(_zel_cli name rc)
  add_test(NAME zelkb.${name} COMMAND ${CMAKE_COMMAND} -DCOMMAND=$<TARGET_FILE:zelkb>
    -DEXPECT_RC=${rc} ${ARGN} -P ${_zel_compare})
endfunction()
_zel_cli(help 0 -DARGS=--help "-DOUTPUT_MATCH=usage: zelkb <command>.*lint")
_zel_cli(play_help 0 "-DARGS=play|--help" "-DOUTPUT_MATCH=usage: zelkb play .*--trace-state")
_zel_cli(validate_help 0 "-DARGS=validate|-h" "-DOUTPUT_MATCH=usage: zelkb validate .*--config")
_zel_cli(no_command 2 -DARGS= "-DERROR_MATCH=usage: zelkb")
_zel_cli(unknown_command 2 -DARGS=replay "-DERROR_MATCH=unknown command 'replay'")
_zel_cli(unknown_option 2 "-DARGS=play|--fast" "-DERROR_MATCH=unknown option '--fast'")
_zel_cli(bad_tail 2 "-DARGS=play|--tail|-1" "-DERROR_MATCH=--tail must be a number")
_zel_cli(missing_config 2 "-DARGS=validate|--config" "-DERROR_MATCH=--config needs a file")
_zel_cli(unreadable_scenario 1 "-DARGS=play|${_zel_examples}/absent.jsonl"
  "-DERROR_MATCH=absent.jsonl: cannot read: No such file")
_zel_cli(directory_scenario 1 "-DARGS=play|${_zel_examples}" "-DERROR_MATCH=it is a directory")
_zel_cli(unreadable_config 1 "-DARGS=validate|--config|${_zel_examples}/absent.json"
  "-DERROR_MATCH=absent.json: cannot read")
_zel_cli(malformed_line 2 "-DARGS=play|${PROJECT_SOURCE_DIR}/tests/sim/data/malformed.jsonl"
  "-DOUTPUT_MATCH=onKeyboardShow" "-DERROR_MATCH=malformed.jsonl:5: unknown .do.: .fly.")

# Configuration checks: lint reports on standard output, play and validate warn on standard
# error and refuse under --strict; and the version.
set(_zel_misspelt ${PROJECT_SOURCE_DIR}/tests/tools/data/misspelt.jsonl)
_zel_cli(lint_clean 0 "-DARGS=lint|${_zel_examples}/hex_colour.json|${_zel_examples}/login.jsonl")
_zel_cli(lint_findings 1 "-DARGS=lint|${_zel_examples}/login.jsonl|${_zel_misspelt}"
  "-DOUTPUT_MATCH=^[^ ]*misspelt.jsonl:4: .characterLimt.: did you mean .characterLimit.[?]")
_zel_cli(lint_unreadable 2 "-DARGS=lint|${_zel_examples}/absent.json" "-DERROR_MATCH=cannot read")
_zel_cli(lint_no_file 2 "-DARGS=lint" "-DERROR_MATCH=lint needs at least one file")
_zel_cli(play_warns 0 "-DARGS=play|${_zel_misspelt}" "-DOUTPUT_MATCH=onKeyboardShow"
  "-DERROR_MATCH=misspelt.jsonl:4: .characterLimt.: did you mean")
_zel_cli(play_strict 2 "-DARGS=play|--strict|${_zel_misspelt}" "-DOUTPUT_MATCH=^$"
  "-DERROR_MATCH=misspelt.jsonl:4: .characterLimt.: did you mean")
_zel_cli(validate_strict 2 "-DARGS=validate|--strict|${_zel_examples}/validate.jsonl"
  "-DOUTPUT_MATCH=^$" "-DERROR_MATCH=validate.jsonl:9: the configuration is not JSON")
_zel_cli(expect_differs 1
  "-DARGS=play|${_zel_examples}/login.jsonl|--expect|${PROJECT_SOURCE_DIR}/tests/tools/data/login.differs.jsonl"
  "-DOUTPUT_MATCH=Saved credentials successfully"
  "-DERROR_MATCH=login.differs.jsonl:5: expected .*\"text\":\"Ada\".*login.differs.jsonl:5: actual   .*\"text\":\"ada\".*login.jsonl:5: the line last performed, \"do\": \"type\"")
_zel_cli(expect_unreadable 1 "-DARGS=play|${_zel_examples}/login.jsonl|--expect|${_zel_examples}/absent"
  "-DERROR_MATCH=cannot read")
_zel_cli(version 0 -DARGS=--version
  "-DOUTPUT_MATCH=^zelkb ${PROJECT_VERSION_MAJOR}[.]${PROJECT_VERSION_MINOR}[.]${PROJECT_VERSION_PATCH}.$")

# The shared libraries export their C functions and nothing else, and libzelsim finds
# libzelkeyboard beside it.
find_program(ZEL_NM nm REQUIRED)
add_test(NAME libraries.exports
  COMMAND ${CMAKE_COMMAND} -DNM=${ZEL_NM}
    "-DLIBRARIES=$<TARGET_FILE:zelkeyboard>|$<TARGET_FILE:zelsim>"
    -P ${PROJECT_SOURCE_DIR}/cmake/exported_symbols.cmake)
find_program(ZEL_READELF readelf REQUIRED)
add_test(NAME libraries.zelsim_runpath
  COMMAND ${CMAKE_COMMAND} -DCOMMAND=${ZEL_READELF} "-DARGS=-d|$<TARGET_FILE:zelsim>"
    "-DOUTPUT_MATCH=NEEDED.*libzelkeyboard[.]so.*RUNPATH.*[[][$]ORIGIN[]]"
    -P ${_zel_compare})

# cmake --install gives a usable package: a C host builds against it both ways.
add_test(NAME install.consumer
  COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR}
    -DCONSUMER=${PROJECT_SOURCE_DIR}/tests/sim/data/consumer
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/install_test "-DGENERATOR=${CMAKE_GENERATOR}"
    -DSANITIZE=${ZEL_SANITIZE} -P ${PROJECT_SOURCE_DIR}/cmake/install_test.cmake)
# It configures and builds C programs, and installs this build, which writes the build tree's
# install manifest, as the plugin folder's test does: one at a time.
set_tests_properties(install.consumer PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:"
  PROCESSORS 2 RESOURCE_LOCK build_tree_install)

# add_subdirectory from a parent project: include directories come with the targets, the tests
# and warnings as errors stay out.
add_test(NAME subproject.parent
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/subproject_test "-DGENERATOR=${CMAKE_GENERATOR}"
    -DSANITIZE=${ZEL_SANITIZE} -P ${PROJECT_SOURCE_DIR}/cmake/subproject_test.cmake)
# A whole parallel Release build of its own: alone, and in one preset.
set_tests_properties(subproject.parent PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:"
  RUN_SERIAL TRUE LABELS once)
