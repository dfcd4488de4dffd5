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
foreach(_name login numeric_limit chat hex_colour hardware_keyboard dismissed)
  list(APPEND _zel_timeline_examples ${PROJECT_SOURCE_DIR}/examples/${_name}.jsonl)
endforeach()
add_test(NAME timeline.browser
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/timeline/check_timelines.py
    --zelkb $<TARGET_FILE:zelkb> "--chromium=${_zel_chromium}"
    --work ${CMAKE_CURRENT_BINARY_DIR}/timeline ${_zel_timeline_examples})
set_tests_properties(timeline.browser PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:" TIMEOUT 120)
