# cmake -DMONO=… -DMONO_PATH=a:b -DASSEMBLY=file -P mono_aot.cmake
# Compiles an assembly ahead of time for Mono's full AOT mode, into ASSEMBLY.so beside it. The
# assemblies it references are found on MONO_PATH, mscorlib included.
set(ENV{MONO_PATH} "${MONO_PATH}")
execute_process(COMMAND ${MONO} --aot=full ${ASSEMBLY}
  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0 OR NOT EXISTS ${ASSEMBLY}.so)
  message(FATAL_ERROR "mono --aot=full ${ASSEMBLY} failed (${_rc}):\n${_out}${_err}")
endif()
