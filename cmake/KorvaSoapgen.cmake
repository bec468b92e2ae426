# korva_soap_contracts(<target> OUTPUT_DIR <dir> DESCRIPTIONS <files>... SERVICES <names>...
#                      [WRAPPERS <wrapper target>])
# Runs soapgen on the description files at build time and compiles its output
# into <target>: one <Service>.gen.cpp per service named in SERVICES (every
# service the descriptions define), <dir>/ServiceDeclarations.h, which
# declares their functions, and <dir>/ServiceTable.h, the services in the
# order of SERVICES (their load order) with their register and unregister
# functions (both on the target's include path). The output lives in the
# build folder only and is never edited by hand.
# WRAPPERS: also the typed C++ wrappers, <dir>/<Service>.wrappers.h per
# service (namespace korva::services::<Service>::api) and <dir>/TypedWrappers.h,
# each header compiled once into the static library <wrapper target> (over
# <target>) so that the build checks it; the product does not use them, so
# only what links that library builds them.
include_guard(GLOBAL)

function(korva_soap_contracts target)
    cmake_parse_arguments(G "" "OUTPUT_DIR;WRAPPERS" "DESCRIPTIONS;SERVICES" ${ARGN})
    if(NOT G_OUTPUT_DIR OR NOT G_DESCRIPTIONS OR NOT G_SERVICES)
        message(FATAL_ERROR "korva_soap_contracts(${target}): OUTPUT_DIR, DESCRIPTIONS and SERVICES are required")
    endif()
    set(sources)
    foreach(service ${G_SERVICES})
        list(APPEND sources ${G_OUTPUT_DIR}/${service}.gen.cpp)
    endforeach()
    set(header ${G_OUTPUT_DIR}/ServiceDeclarations.h ${G_OUTPUT_DIR}/ServiceTable.h)
    set(wrapper_option)
    set(wrapper_sources)
    set(wrapper_headers)
    if(G_WRAPPERS)
        set(wrapper_option --wrappers)
        foreach(service ${G_SERVICES})
            list(APPEND wrapper_sources ${G_OUTPUT_DIR}/${service}.wrappers.cpp)
            list(APPEND wrapper_headers ${G_OUTPUT_DIR}/${service}.wrappers.h)
        endforeach()
        list(APPEND wrapper_headers ${G_OUTPUT_DIR}/TypedWrappers.h)
    endif()
    set(descriptions)
    foreach(d ${G_DESCRIPTIONS})
        if(NOT IS_ABSOLUTE ${d})
            set(d ${CMAKE_CURRENT_SOURCE_DIR}/${d})
        endif()
        list(APPEND descriptions ${d})
    endforeach()
    string(REPLACE ";" "," service_list "${G_SERVICES}")

    add_custom_command(
        OUTPUT ${sources} ${header} ${wrapper_sources} ${wrapper_headers}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${G_OUTPUT_DIR}
        COMMAND soapgen --out ${G_OUTPUT_DIR} --services ${service_list} ${wrapper_option}
                ${descriptions}
        DEPENDS soapgen ${descriptions}
        COMMENT "Generating the SOAP registration tables of ${target}"
        VERBATIM)
    # A target of the calling folder owns the command, so a target declared
    # elsewhere (an object library one level up) gets the tables built first.
    add_custom_target(${target}_soap_tables
        DEPENDS ${sources} ${header} ${wrapper_sources} ${wrapper_headers})
    add_dependencies(${target} ${target}_soap_tables)

    target_sources(${target} PRIVATE ${sources} ${header})
    target_include_directories(${target} PUBLIC ${G_OUTPUT_DIR})
    # Plain tables: no moc, no uic.
    set_source_files_properties(${sources} ${header} PROPERTIES
        SKIP_AUTOMOC ON SKIP_AUTOUIC ON GENERATED ON)
    if(G_WRAPPERS)
        add_library(${G_WRAPPERS} STATIC ${wrapper_sources} ${wrapper_headers})
        add_dependencies(${G_WRAPPERS} ${target}_soap_tables)
        target_link_libraries(${G_WRAPPERS} PUBLIC ${target})
        set_source_files_properties(${wrapper_sources} ${wrapper_headers} PROPERTIES
            SKIP_AUTOMOC ON SKIP_AUTOUIC ON GENERATED ON)
        set_target_properties(${G_WRAPPERS} PROPERTIES AUTOMOC OFF)
        if(COMMAND korva_precompile)
            korva_precompile(${G_WRAPPERS} core)
        endif()
    endif()
endfunction()
