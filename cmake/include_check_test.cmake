# cmake -DSCRIPT=scripts/check-includes -DTREE=dir -P include_check_test.cmake
# Writes a small source tree with one include of each kind into TREE and checks that
# check-includes fails on it naming exactly the forbidden ones, and passes once they are gone.
file(REMOVE_RECURSE ${TREE})
function(_source path)
  list(JOIN ARGN "\n" _lines)
  file(WRITE ${TREE}/${path} "${_lines}\n")
endfunction()

_source(bridge/controller.cpp
  "#include \"bridge/controller.h\""
  "#include \"platform/uikit/view.h\""
  "#include \"platform/headless/main_loop.h\""
  "#  include <sim/world.h>")
_source(views/view.h "#pragma once" "#include \"../platform/headless/uikit.h\"")
_source(validation/rules.cpp "// #include \"sim/world.h\" in a comment" "#include \"sim/scenario.h\"")
# Validation reads Foundation and CoreText, never the device or the main queue.
_source(validation/text.cpp "#include \"platform/foundation/json.h\""
  "#include \"platform/coretext/font.h\"" "#include \"platform/uikit/device.h\""
  "#include \"../platform/dispatch/main_queue.h\"" "#include \"platform/foundation/../objc/runtime.h\"")
_source(platform/uikit/view.h "#pragma once" "#include \"platform/headless/device.h\"")
# Paths the compiler resolves that a plain prefix test would miss, and a device build's sources.
_source(platform/uikit/keyboard.h "#pragma once" "#include \"../headless/device.h\""
  "#include \"../uikit/view.h\"")
_source(views/input.hh "#include \"platform/uikit/../headless/uikit.h\""
  "#include \"platform//headless/uikit.h\"" "#include \"./platform/./uikit/view.h\"")
_source(bridge/device.mm "#include \"platform/headless/device.h\"")
_source(platform/uikit/view.cpp
  "#include \"platform/headless/device.h\"" "#include \"sim/world.h\"")
_source(platform/headless/device.h "#pragma once" "#include \"platform/headless/main_loop.h\"")
_source(sim/world.cpp "#include \"platform/headless/device.h\"" "#include \"bridge/controller.h\"")
foreach(_allowed tests/world_test.cpp fuzz/fuzzer.cpp tools/tool.cpp bench/bench.cpp)
  _source(${_allowed} "#include \"platform/headless/main_loop.h\"" "#include \"sim/world.h\"")
endforeach()
_source(examples/host.c "#include \"platform/headless/main_loop.h\"")
_source(build/generated.h "#include \"platform/headless/main_loop.h\"")

execute_process(COMMAND ${SCRIPT} ${TREE} OUTPUT_VARIABLE _out RESULT_VARIABLE _rc)
set(_expected [[bridge/controller.cpp:3: #include "platform/headless/main_loop.h"
bridge/controller.cpp:4: #  include <sim/world.h>
bridge/device.mm:1: #include "platform/headless/device.h"
examples/host.c:1: #include "platform/headless/main_loop.h"
platform/uikit/keyboard.h:2: #include "../headless/device.h"
platform/uikit/view.cpp:2: #include "sim/world.h"
platform/uikit/view.h:2: #include "platform/headless/device.h"
validation/rules.cpp:2: #include "sim/scenario.h"
validation/text.cpp:3: #include "platform/uikit/device.h"
validation/text.cpp:4: #include "../platform/dispatch/main_queue.h"
validation/text.cpp:5: #include "platform/foundation/../objc/runtime.h"
views/input.hh:1: #include "platform/uikit/../headless/uikit.h"
views/input.hh:2: #include "platform//headless/uikit.h"
views/view.h:2: #include "../platform/headless/uikit.h"
]])
if(NOT _rc EQUAL 1 OR NOT _out STREQUAL _expected)
  message(FATAL_ERROR "check-includes exited with ${_rc} and printed:\n${_out}\nnot 1 and:\n${_expected}")
endif()

_source(validation/text.cpp "#include \"platform/foundation/json.h\""
  "#include \"platform/coretext/font.h\"")
file(REMOVE ${TREE}/bridge/controller.cpp ${TREE}/views/view.h ${TREE}/validation/rules.cpp
  ${TREE}/platform/uikit/view.h ${TREE}/examples/host.c ${TREE}/platform/uikit/keyboard.h
  ${TREE}/views/input.hh ${TREE}/bridge/device.mm)
_source(platform/uikit/view.cpp "#include \"platform/headless/device.h\"")
execute_process(COMMAND ${SCRIPT} ${TREE} OUTPUT_VARIABLE _out RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0 OR NOT _out STREQUAL "")
  message(FATAL_ERROR "check-includes exited with ${_rc} on allowed includes:\n${_out}")
endif()
