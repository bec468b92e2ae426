# korva_soap_contracts(<target> OUTPUT_DIR <dir> DESCRIPTIONS <files>... MODULES <names>...
#                      [WRAPPERS])
# Runs soapgen on the description files at build time and compiles its output
# into <target>: one <Module>.gen.cpp per module named in MODULES (every
# module the descriptions define) and <dir>/ServiceModules.h, which declares
# them (on the target's include path). The output lives in the build folder
# only and is never edited by hand.
# WRAPPERS: also the typed C++ wrappers, <dir>/<Module>.wrappers.h per module
# (namespace korva::services::<Module>::api) and <dir>/TypedWrappers.h; each
# header is compiled once into <target> so that the build checks it.
include_guard(GLOBAL)

function(korva_soap_contracts target)
    cmake_parse_arguments(G "WRAPPERS" "OUTPUT_DIR" "DESCRIPTIONS;MODULES" ${ARGN})
    if(NOT G_OUTPUT_DIR OR NOT G_DESCRIPTIONS OR NOT G_MODULES)
        message(FATAL_ERROR "korva_soap_contracts(${target}): OUTPUT_DIR, DESCRIPTIONS and MODULES are required")
    endif()
    set(sources)
    foreach(module ${G_MODULES})
        list(APPEND sources ${G_OUTPUT_DIR}/${module}.gen.cpp)
    endforeach()
    set(header ${G_OUTPUT_DIR}/ServiceModules.h)
    set(wrapper_option)
    if(G_WRAPPERS)
        set(wrapper_option --wrappers)
        foreach(module ${G_MODULES})
            list(APPEND sources ${G_OUTPUT_DIR}/${module}.wrappers.cpp)
            list(APPEND header ${G_OUTPUT_DIR}/${module}.wrappers.h)
        endforeach()
        list(APPEND header ${G_OUTPUT_DIR}/TypedWrappers.h)
    endif()
    set(descriptions)
    foreach(d ${G_DESCRIPTIONS})
        if(NOT IS_ABSOLUTE ${d})
            set(d ${CMAKE_CURRENT_SOURCE_DIR}/${d})
        endif()
        list(APPEND descriptions ${d})
    endforeach()
    string(REPLACE ";" "," module_list "${G_MODULES}")

    add_custom_command(
        OUTPUT ${sources} ${header}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${G_OUTPUT_DIR}
        COMMAND soapgen --out ${G_OUTPUT_DIR} --modules ${module_list} ${wrapper_option}
                ${descriptions}
        DEPENDS soapgen ${descriptions}
        COMMENT "Generating the SOAP registration tables of ${target}"
        VERBATIM)
    # A target of the calling folder owns the command, so a target declared
    # elsewhere (an object library one level up) gets the tables built first.
    add_custom_target(${target}_soap_tables DEPENDS ${sources} ${header})
    add_dependencies(${target} ${target}_soap_tables)

    target_sources(${target} PRIVATE ${sources} ${header})
    target_include_directories(${target} PUBLIC ${G_OUTPUT_DIR})
    # Plain tables: no moc, no uic.
    set_source_files_properties(${sources} ${header} PROPERTIES
        SKIP_AUTOMOC ON SKIP_AUTOUIC ON GENERATED ON)
endfunction()
