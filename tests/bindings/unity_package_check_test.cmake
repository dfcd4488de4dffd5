# cmake -DPACKAGE=dir -DCHECK=script -DWORK=dir -P unity_package_check_test.cmake
# The package checker on a copy of the package with one fault of each kind it looks for: it must
# fail and name every one of them.
file(REMOVE_RECURSE ${WORK})
set(_copy ${WORK}/com.zel.keyboard)
file(COPY ${PACKAGE}/ DESTINATION ${_copy})

# A script without its .meta, a .meta without its script, a folder without one, a GUID twice.
file(REMOVE ${_copy}/Runtime/Interop.cs.meta)
file(RENAME ${_copy}/Runtime/NativeKeyboard.cs ${_copy}/Runtime/Keyboard.cs)
file(MAKE_DIRECTORY ${_copy}/Editor)
file(WRITE ${_copy}/Editor.meta "fileFormatVersion: 2\nguid: 0123456789abcdef0123456789abcdef\n")
file(COPY_FILE ${_copy}/Editor.meta ${_copy}/Tests.meta)
# The simulator on a device, a test assembly that is not one, a reference to nothing.
file(READ ${_copy}/Testing/Zel.Keyboard.Testing.asmdef _asmdef)
string(REPLACE "\"Editor\"," "\"Editor\", \"iOS\"," _asmdef "${_asmdef}")
file(WRITE ${_copy}/Testing/Zel.Keyboard.Testing.asmdef "${_asmdef}")
file(READ ${_copy}/Tests/Runtime/Zel.Keyboard.Tests.asmdef _asmdef)
string(REPLACE "\"overrideReferences\": true" "\"overrideReferences\": false" _asmdef "${_asmdef}")
string(REPLACE "\"Zel.Keyboard\"," "\"Zel.Keyboard.Engine\"," _asmdef "${_asmdef}")
file(WRITE ${_copy}/Tests/Runtime/Zel.Keyboard.Tests.asmdef "${_asmdef}")
# A script outside every assembly; an upper-case name, an older Unity, a sample that is not there.
file(MAKE_DIRECTORY ${_copy}/Loose)
file(WRITE ${_copy}/Loose/Stray.cs "")
file(READ ${_copy}/package.json _manifest)
string(JSON _manifest SET "${_manifest}" name "\"com.Zel.keyboard\"")
string(JSON _manifest SET "${_manifest}" unity "\"2020.3\"")
string(JSON _manifest SET "${_manifest}" samples 0 path "\"Samples~/Lobby\"")
file(WRITE ${_copy}/package.json "${_manifest}")

execute_process(COMMAND ${CMAKE_COMMAND} -DPACKAGE=${_copy} -DVERSION=9.9.9 -P ${CHECK}
  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(_rc EQUAL 0)
  message(FATAL_ERROR "the checker passed a broken package:\n${_out}")
endif()
string(REGEX REPLACE "[ \n]+" " " _said "${_out}")
set(_missed)
foreach(_expected
    "Runtime/Interop.cs: no .meta"
    "Runtime/NativeKeyboard.cs.meta: no Runtime/NativeKeyboard.cs beside it"
    "Runtime/Keyboard.cs: no .meta"
    "Editor.meta: not \"folderAsset: yes DefaultImporter:\""
    "is used twice"
    "Zel.Keyboard.Testing.asmdef: the simulator would reach the iOS player"
    "Zel.Keyboard.Tests.asmdef: a test assembly needs overrideReferences"
    "references \"Zel.Keyboard.Engine\", which is nowhere"
    "Loose/Stray.cs belongs to no assembly definition"
    "Loose: no .meta"
    "name \"com.Zel.keyboard\" is not a lowercase reverse-domain name"
    "version \"0.1.0\", the project's is 9.9.9"
    "unity \"2020.3\" is not 2021.3 or later"
    "sample path \"Samples~/Lobby\" is no folder under Samples~")
  string(FIND "${_said}" "${_expected}" _at)
  if(_at EQUAL -1)
    list(APPEND _missed "${_expected}")
  endif()
endforeach()
if(_missed)
  string(REPLACE ";" "\n  " _missed "${_missed}")
  message(FATAL_ERROR "the checker did not say:\n  ${_missed}\nit said:\n${_out}")
endif()
message("the checker named every fault")
