# Install rules and the Debian package.
#
# cmake --install installs korva_runtime, the module, korva-host and
# korva-report, the headers a host needs to open a connection and hand it to
# the module, a CMake package (find_package(KorvaRuntime)) and a pkg-config
# file (korva-runtime). Everything finds its libraries through relative
# RPATHs, so an installed or unpacked tree runs wherever it lands.
# cpack -G DEB (or the "package" target) builds the Debian package.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KORVA_SOVERSION 0)
set_target_properties(korva_runtime korva_report PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${KORVA_SOVERSION})

# Libraries find each other in their own folder; programs find them from the
# binary folder. The module is looked up beside korva_runtime (apps/).
file(RELATIVE_PATH korva_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(korva_runtime korva_report PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(korva-host korva-report PROPERTIES INSTALL_RPATH "$ORIGIN/${korva_bin_to_lib}")

# The runtime's include folders are source paths; an installed consumer gets
# include/korva instead (headers are included as "db/Database.h").
set(korva_public_include ${CMAKE_INSTALL_INCLUDEDIR}/korva)
get_target_property(korva_rt_includes korva_runtime INTERFACE_INCLUDE_DIRECTORIES)
set(korva_rt_interface_includes "$<INSTALL_INTERFACE:${korva_public_include}>")
foreach(dir IN LISTS korva_rt_includes)
    if(dir MATCHES "^\\$<")
        list(APPEND korva_rt_interface_includes "${dir}")
    else()
        list(APPEND korva_rt_interface_includes "$<BUILD_INTERFACE:${dir}>")
    endif()
endforeach()
set_target_properties(korva_runtime PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
                                               "${korva_rt_interface_includes}")
target_compile_features(korva_runtime INTERFACE cxx_std_20)

install(TARGETS korva_runtime EXPORT KorvaRuntimeTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS korva_report LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS korva-host korva-report RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# What a host includes to open a connection, write its hand-off rows and pass
# the handle to the module; nothing of the module's own.
set(korva_rt_src ${PROJECT_SOURCE_DIR}/src/runtime)
install(FILES ${korva_rt_src}/korva_export.h DESTINATION ${korva_public_include})
install(FILES ${korva_rt_src}/db/Database.h ${korva_rt_src}/db/DbError.h
              ${korva_rt_src}/db/Driver.h ${korva_rt_src}/db/Handles.h
              ${korva_rt_src}/db/Query.h ${korva_rt_src}/db/Value.h
        DESTINATION ${korva_public_include}/db)

# CMake package: KorvaRuntime::korva_runtime with its include folder and Qt.
set(korva_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/KorvaRuntime)
install(EXPORT KorvaRuntimeTargets NAMESPACE KorvaRuntime:: DESTINATION ${korva_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KorvaRuntimeConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/KorvaRuntimeConfig.cmake
                              INSTALL_DESTINATION ${korva_cmake_dir})
# 0.x: a new minor version may change the library's interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KorvaRuntimeConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KorvaRuntimeConfig.cmake
              ${PROJECT_BINARY_DIR}/KorvaRuntimeConfigVersion.cmake
        DESTINATION ${korva_cmake_dir})

# pkg-config: the prefix is taken from the file's own place, so the same file
# serves /usr, /usr/local and an unpacked package.
file(RELATIVE_PATH korva_pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" korva_pc_to_prefix "${korva_pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/korva-runtime.pc.in ${PROJECT_BINARY_DIR}/korva-runtime.pc
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/korva-runtime.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Debian package.
set(KORVA_PACKAGE_MAINTAINER "Korva development team <dev@korva.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korva-received-products)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Korva)
set(CPACK_PACKAGE_CONTACT "${KORVA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Korva received-products report module, runtime and programs")
set(CPACK_PACKAGE_DESCRIPTION
    "The received-products report module of the Korva management system, the shared\n"
    "runtime library a host links to hand the module its database connection, the\n"
    "sample host korva-host, the batch report program korva-report, and the headers,\n"
    "CMake package and pkg-config file for building a host.")
string(CONCAT CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Qt, libpq, libxlsxwriter and the rest come from dpkg-shlibdeps; the report
# asks for Arial, which fontconfig maps to Liberation Sans.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation | fonts-liberation2")
# Qt's own dialog texts in Portuguese and Spanish.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
