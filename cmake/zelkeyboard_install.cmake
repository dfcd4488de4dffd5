# Installs the CMake package (find_package(zelkeyboard)) and the pkg-config files of
# libzelkeyboard and libzelsim. Both stay relocatable: paths are relative to where they lie.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(_zel_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/zelkeyboard)
install(EXPORT zelkeyboardTargets NAMESPACE zelkeyboard:: DESTINATION ${_zel_cmake_dir})
install(EXPORT zelkeyboardStaticTargets NAMESPACE zelkeyboard:: DESTINATION ${_zel_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zelkeyboardConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/zelkeyboardConfig.cmake INSTALL_DESTINATION ${_zel_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zelkeyboardConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zelkeyboardConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/zelkeyboardConfigVersion.cmake DESTINATION ${_zel_cmake_dir})

# ${pcfiledir} is <prefix>/<libdir>/pkgconfig; walk back up to the prefix.
file(RELATIVE_PATH _zel_pc_up /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
set(ZEL_PC_PREFIX "\${pcfiledir}/${_zel_pc_up}")
foreach(_pc zelkeyboard zelkeyboard-static zelsim)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${_pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${_pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${_pc}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
