# Shared compile settings and helpers for the project's targets.

add_library(zel_options INTERFACE)
# Beyond -Wall -Wextra: names that hide others, classes deleted through a base without a virtual
# destructor, overloads that hide a base's, casts that drop const, functions defined without a
# declaration (file-local ones belong in an anonymous namespace) and conversions that may change a
# value.
target_compile_options(zel_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wcast-qual
  -Wmissing-declarations -Wconversion
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual>)
if(ZEL_WERROR)
  target_compile_options(zel_options INTERFACE -Werror)
endif()

# The include roots. The product (bridge/, views/, validation/) and the platform's portable code
# compile against the framework headers alone: a tree of links to the platform's framework
# folders and the product's own, without platform/headless/ or sim/, so that a product source
# which includes them does not build. validation/ sees less still: Foundation and CoreText.
# Everything else (the headless implementation, the simulated world, tools, tests, benchmarks,
# fuzz targets) sees the whole source tree.
set(ZEL_FRAMEWORKS coregraphics coretext dispatch foundation objc security uikit)

# zel_header_tree(NAME FOLDERS...): an interface library whose include root holds links to the
# named folders of the source tree, and nothing else.
function(zel_header_tree name)
  set(_tree ${PROJECT_BINARY_DIR}/header-trees/${name})
  file(REMOVE_RECURSE ${_tree})  # removes the links, never what they point to
  foreach(_dir IN LISTS ARGN)
    get_filename_component(_parent ${_tree}/${_dir} DIRECTORY)
    file(MAKE_DIRECTORY ${_parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${_dir} ${_tree}/${_dir} SYMBOLIC)
  endforeach()
  add_library(${name} INTERFACE)
  target_include_directories(${name} INTERFACE $<BUILD_INTERFACE:${_tree}>)
endfunction()

list(TRANSFORM ZEL_FRAMEWORKS PREPEND platform/ OUTPUT_VARIABLE _zel_framework_dirs)
zel_header_tree(zel_framework_headers ${_zel_framework_dirs} bridge views validation)
zel_header_tree(zel_validation_headers platform/foundation platform/coretext validation)
add_library(zel_source_tree INTERFACE)
target_include_directories(zel_source_tree INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)

if(ZEL_SANITIZE STREQUAL "address")
  set(_zel_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(ZEL_SANITIZE STREQUAL "thread")
  set(_zel_san -fsanitize=thread -fno-omit-frame-pointer)
elseif(ZEL_SANITIZE STREQUAL "fuzzer")
  set(_zel_san -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
endif()
if(_zel_san)
  add_compile_options(${_zel_san})
  add_link_options(${_zel_san})
endif()

# zel_library(NAME DIR DEPS...): a static library of every .cpp under DIR; it and what links it
# see the whole source tree.
function(zel_library name dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_library(${name} STATIC ${_srcs})
  target_link_libraries(${name} PUBLIC zel_options zel_source_tree ${ARGN})
endfunction()

# zel_product_library(NAME DIR HEADERS DEPS...): the same for a folder of the product, compiled
# against the header tree HEADERS alone; one without sources is an interface library.
function(zel_product_library name dir headers)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_link_libraries(${name} PUBLIC zel_options ${ARGN} PRIVATE ${headers})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE zel_options ${ARGN})
  endif()
endfunction()

# zel_test(NAME DIR DEPS...): one GoogleTest program of every .cpp under DIR.
function(zel_test name dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} zel_source_tree GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "ZEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# zel_exports(TARGET MAP): a shared library that exports only what the version script MAP names;
# hidden visibility keeps everything else out of its dynamic symbol table to begin with. Both
# shared libraries are put in one folder, so that each finds the other beside it there too.
function(zel_exports target map)
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${map} LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
  target_link_options(${target} PRIVATE -Wl,--version-script=${map})
endfunction()
