# cmake --install: the shared library with its SONAME, the public header, a CMake package (find_package(ruvov3)
# gives the imported target ruvov3::ruvov3) and a pkg-config file. Nothing else is installed.
include(CMakePackageConfigHelpers)

set(RUVOV3_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ruvov3)
install(TARGETS ruvov3 EXPORT ruvov3Targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/ruvov3.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT ruvov3Targets NAMESPACE ruvov3:: DESTINATION ${RUVOV3_CMAKE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ruvov3Config.cmake.in
                              ${PROJECT_BINARY_DIR}/ruvov3Config.cmake INSTALL_DESTINATION ${RUVOV3_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ruvov3ConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ruvov3Config.cmake ${PROJECT_BINARY_DIR}/ruvov3ConfigVersion.cmake
        DESTINATION ${RUVOV3_CMAKE_DIR})

# The pkg-config file finds the prefix from its own place, so that the package can be installed anywhere.
file(RELATIVE_PATH RUVOV3_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" RUVOV3_PC_TO_PREFIX "${RUVOV3_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/ruvov3.pc.in ${PROJECT_BINARY_DIR}/ruvov3.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/ruvov3.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
