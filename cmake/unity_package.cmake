# The Unity package (bindings/com.zel.keyboard) as a game adds it, with this build's native
# libraries in its plugin folder, installed only when asked for:
#
#   cmake --install BUILD --component unity --prefix GAME/Packages
#
# makes GAME/Packages/com.zel.keyboard (an embedded package; or pack that folder). A Linux x86_64
# build brings the headless libraries, which the Linux Editor loads for the simulator and its
# play-mode tests; an iOS device build brings the static library the player links
# (docs/device-build.md). Both installed into one prefix make one package. The libraries' importer
# settings and their folders' .meta files come from bindings/unity-plugins, each installed with
# the library it belongs to, so that no .meta is ever without its file.

set(_zel_unity_package com.zel.keyboard)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/bindings/${_zel_unity_package}/
  DESTINATION ${_zel_unity_package} COMPONENT unity EXCLUDE_FROM_ALL)

if(CMAKE_SYSTEM_NAME STREQUAL "iOS")
  set(_zel_unity_place Plugins/iOS)
  set(_zel_unity_libraries zelkeyboard_static)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  set(_zel_unity_place Plugins/Linux/x86_64)
  set(_zel_unity_libraries zelkeyboard zelsim)
endif()
if(NOT _zel_unity_place)
  return()
endif()

# The built files themselves: libzelsim already carries its run path ($ORIGIN), and a package
# holds no headers.
set(_zel_unity_settings ${PROJECT_SOURCE_DIR}/bindings/unity-plugins)
foreach(_lib ${_zel_unity_libraries})
  install(FILES $<TARGET_FILE:${_lib}>
    ${_zel_unity_settings}/${_zel_unity_place}/$<TARGET_FILE_NAME:${_lib}>.meta
    DESTINATION ${_zel_unity_package}/${_zel_unity_place} COMPONENT unity EXCLUDE_FROM_ALL)
endforeach()
# Each folder's .meta sits beside it, in its parent.
set(_zel_unity_parent)
string(REPLACE "/" ";" _zel_unity_folders ${_zel_unity_place})
foreach(_folder ${_zel_unity_folders})
  install(FILES ${_zel_unity_settings}/${_zel_unity_parent}${_folder}.meta
    DESTINATION ${_zel_unity_package}/${_zel_unity_parent} COMPONENT unity EXCLUDE_FROM_ALL)
  string(APPEND _zel_unity_parent ${_folder}/)
endforeach()
