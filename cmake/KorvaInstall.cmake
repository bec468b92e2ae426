# Install rules and the Debian packages.
#
# cmake --install installs, by component:
#   runtime  libkorva_runtime (the shared runtime)
#   module   libkorva_module (the report module)
#   programs korva-report, korva-soap, korva-host
#   dev      korva_module.h, the runtime's handle header, the .so links, a CMake
#            package (find_package(KorvaRuntime)) and a pkg-config file
# Everything finds its libraries through relative RPATHs, so an installed or
# unpacked tree runs wherever it lands. packaging/build-debs.sh (target "debs")
# turns the components into Debian packages.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Versioning: while the major version is 0, any minor version may change the
# interface, so the soname carries major.minor (libkorva_module.so.0.1); from
# 1.0 on it carries the major version, which a change that breaks the
# interface raises.
if(PROJECT_VERSION_MAJOR EQUAL 0)
    set(KORVA_SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
else()
    set(KORVA_SOVERSION ${PROJECT_VERSION_MAJOR})
endif()
set_target_properties(korva_runtime korva_module PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${KORVA_SOVERSION})

# Libraries find each other in their own folder; programs find them from the
# binary folder. The module is looked up beside korva_runtime (apps/).
file(RELATIVE_PATH korva_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(korva_runtime korva_module PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(korva-host korva-report PROPERTIES INSTALL_RPATH "$ORIGIN/${korva_bin_to_lib}")

# The runtime's include folders are source paths; an installed consumer gets
# include/korva instead.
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
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(TARGETS korva_module
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT module NAMELINK_COMPONENT dev)
install(TARGETS korva-host korva-report korva-soap
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)

# The installed interface: the module's C face, and for C++ hosts of our
# toolchain the runtime's connection handles. The runtime's classes stay
# inside (their headers are not installed): a host reaches the module through
# the C face only.
set(korva_rt_src ${PROJECT_SOURCE_DIR}/src/runtime)
install(FILES ${PROJECT_SOURCE_DIR}/src/lifecycle/korva_module.h ${korva_rt_src}/korva_export.h
        DESTINATION ${korva_public_include} COMPONENT dev)
install(FILES ${korva_rt_src}/db/Handles.h DESTINATION ${korva_public_include}/db COMPONENT dev)

# CMake package: KorvaRuntime::korva_runtime with its include folder and Qt.
set(korva_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/KorvaRuntime)
install(EXPORT KorvaRuntimeTargets NAMESPACE KorvaRuntime:: DESTINATION ${korva_cmake_dir}
        COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KorvaRuntimeConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/KorvaRuntimeConfig.cmake
                              INSTALL_DESTINATION ${korva_cmake_dir})
# Matches the soname: 0.x accepts the same minor version only.
if(PROJECT_VERSION_MAJOR EQUAL 0)
    set(korva_compat SameMinorVersion)
else()
    set(korva_compat SameMajorVersion)
endif()
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KorvaRuntimeConfigVersion.cmake
                                 COMPATIBILITY ${korva_compat})
install(FILES ${PROJECT_BINARY_DIR}/KorvaRuntimeConfig.cmake
              ${PROJECT_BINARY_DIR}/KorvaRuntimeConfigVersion.cmake
        DESTINATION ${korva_cmake_dir} COMPONENT dev)

# pkg-config: the prefix is taken from the file's own place, so the same file
# serves /usr, /usr/local and an unpacked package.
file(RELATIVE_PATH korva_pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" korva_pc_to_prefix "${korva_pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/korva-runtime.pc.in ${PROJECT_BINARY_DIR}/korva-runtime.pc
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/korva-runtime.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# Debian packages: one per soname, the programs, the development files.
set(KORVA_PACKAGE_MAINTAINER "Korva development team <dev@korva.example>"
    CACHE STRING "Maintainer field of the Debian packages")
add_custom_target(debs
    COMMAND ${PROJECT_SOURCE_DIR}/packaging/build-debs.sh ${PROJECT_BINARY_DIR}
            ${PROJECT_BINARY_DIR}/debs
    USES_TERMINAL VERBATIM)
add_dependencies(debs korva_runtime korva_module korva-host korva-report korva-soap)
# What the packaging script needs to know of this build.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/korva-package.env CONTENT
"version=${PROJECT_VERSION}
soversion=${KORVA_SOVERSION}
libdir=${CMAKE_INSTALL_LIBDIR}
maintainer='${KORVA_PACKAGE_MAINTAINER}'
")
