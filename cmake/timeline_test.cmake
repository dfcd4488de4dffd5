# The examples' timelines in a real browser: headless Chromium loads each page, screenshots it
# and dumps its DOM (tests/timeline/check_timelines.py). Skipped when no Chromium is installed;
# -DZEL_CHROMIUM=PATH names one that is not on PATH.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(ZEL_CHROMIUM NAMES chromium chromium-browser DOC "Chromium for the timeline test")
if(NOT ZEL_CHROMIUM)
  set(_zel_chromium "")
else()
  set(_zel_chromium ${ZEL_CHROMIUM})
endif()

set(_zel_timeline_examples)
foreach(_name IN LISTS ZEL_EXAMPLE_SCENARIOS)  # from example_tests.cmake
  list(APPEND _zel_timeline_examples ${PROJECT_SOURCE_DIR}/examples/${_name}.jsonl)
endforeach()
add_test(NAME timeline.browser
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/timeline/check_timelines.py
    --zelkb $<TARGET_FILE:zelkb> "--chromium=${_zel_chromium}"
    --work ${CMAKE_CURRENT_BINARY_DIR}/timeline --long-session
    "--secret=correct horse battery staple" ${_zel_timeline_examples})
# The bound only catches a hang: a busy two-core machine takes a few minutes at most. It keeps
# a headless Chromium at work per two cores it may use, three at most; a page's verdict is the
# same in every preset.
set_tests_properties(timeline.browser PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:" TIMEOUT 1200
  PROCESSORS 3 LABELS once)

# The option's own errors: no file named, and a file that cannot be written (before playing).
set(_zel_compare ${PROJECT_SOURCE_DIR}/cmake/compare_output.cmake)
add_test(NAME zelkb.timeline_missing_file
  COMMAND ${CMAKE_COMMAND} -DCOMMAND=$<TARGET_FILE:zelkb> -DEXPECT_RC=2 "-DARGS=play|--timeline"
    "-DERROR_MATCH=--timeline needs a file" -P ${_zel_compare})
add_test(NAME zelkb.timeline_unwritable
  COMMAND ${CMAKE_COMMAND} -DCOMMAND=$<TARGET_FILE:zelkb> -DEXPECT_RC=1
    "-DARGS=play|${PROJECT_SOURCE_DIR}/examples/login.jsonl|--timeline|${PROJECT_SOURCE_DIR}/examples/absent/t.html"
    "-DOUTPUT_MATCH=^$" "-DERROR_MATCH=absent/t.html: cannot write: No such file" -P ${_zel_compare})
