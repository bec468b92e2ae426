# Runtime layers and business parts: one static library (position-independent)
# per folder, each declaring in one call what it depends on.
#
#   korva_layer(<layer> [DEPENDS <layers>...] [LIBS <external targets>...])
#   korva_part(<part> [DIR <folder>] [DEPENDS <parts>...] [RUNTIME <layers>...]
#              [LIBS <external targets>...])
#
# A target's include path reaches only its own headers: the folder
# <build>/include/<target>/ holds one link, <prefix> -> <source folder>, so
# that #include "db/Query.h" resolves only for targets that depend on the db
# layer. Dependencies bring their folders through linking.
#
# The two shared libraries take their static libraries in whole
# (korva_runtime: every layer; korva_report: every part) and carry the
# property KORVA_LINKS_WHOLE. On their link lines the edges between layers and
# between parts vanish (each library is named once, whole), and the parts'
# edges to runtime layers become korva_runtime, so no runtime object ends up
# in the module beside the shared runtime. Everything else (tests, tools,
# benchmarks) links the static libraries as usual.
include_guard(GLOBAL)

set(KORVA_INCLUDE_ROOT ${PROJECT_BINARY_DIR}/include)

# <build>/include/<target>/<prefix> -> <folder>, on the target's include path.
function(korva_include_link target prefix folder)
    set(root ${KORVA_INCLUDE_ROOT}/${target})
    file(MAKE_DIRECTORY ${root})
    # A real link, never a copy: a copied folder would go stale.
    file(CREATE_LINK ${folder} ${root}/${prefix} SYMBOLIC)
    target_include_directories(${target} PUBLIC ${root})
endfunction()

# korva_export.h, the one header every layer shares.
if(NOT TARGET korva_rt_export)
    add_library(korva_rt_export INTERFACE)
    file(MAKE_DIRECTORY ${KORVA_INCLUDE_ROOT}/korva_rt_export)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/runtime/korva_export.h
         ${KORVA_INCLUDE_ROOT}/korva_rt_export/korva_export.h SYMBOLIC)
    target_include_directories(korva_rt_export INTERFACE ${KORVA_INCLUDE_ROOT}/korva_rt_export)
endif()

set(korva_whole "$<BOOL:$<TARGET_PROPERTY:KORVA_LINKS_WHOLE>>")

function(korva_layer layer)
    cmake_parse_arguments(L "" "" "DEPENDS;LIBS" ${ARGN})
    set(t korva_rt_${layer})
    add_library(${t} STATIC)
    korva_include_link(${t} ${layer} ${CMAKE_CURRENT_SOURCE_DIR}/${layer})
    target_compile_definitions(${t} PRIVATE KORVA_RUNTIME_BUILD)
    target_link_libraries(${t} PUBLIC korva_rt_export ${L_LIBS})
    foreach(dep ${L_DEPENDS})
        if(NOT TARGET korva_rt_${dep})
            message(FATAL_ERROR "korva_layer(${layer}): layer ${dep} is not declared yet")
        endif()
        target_link_libraries(${t} PUBLIC "$<$<NOT:${korva_whole}>:korva_rt_${dep}>")
    endforeach()
    set_property(GLOBAL APPEND PROPERTY KORVA_RUNTIME_LAYERS ${layer})
endfunction()

function(korva_part part)
    cmake_parse_arguments(P "" "DIR" "DEPENDS;RUNTIME;LIBS" ${ARGN})
    if(NOT P_DIR)
        set(P_DIR ${part})
    endif()
    set(t korva_${part})
    add_library(${t} STATIC)
    # A part that shares its folder with a lower part reaches it by depending on it.
    if(P_DIR STREQUAL part)
        korva_include_link(${t} ${part} ${CMAKE_CURRENT_SOURCE_DIR}/${part})
    endif()
    target_link_libraries(${t} PUBLIC ${P_LIBS})
    foreach(dep ${P_DEPENDS})
        if(NOT TARGET korva_${dep})
            message(FATAL_ERROR "korva_part(${part}): part ${dep} is not declared at a lower level")
        endif()
        target_link_libraries(${t} PUBLIC "$<$<NOT:${korva_whole}>:korva_${dep}>")
    endforeach()
    foreach(layer ${P_RUNTIME})
        if(NOT TARGET korva_rt_${layer})
            message(FATAL_ERROR "korva_part(${part}): no runtime layer ${layer}")
        endif()
        target_link_libraries(${t} PUBLIC "$<IF:${korva_whole},korva_runtime,korva_rt_${layer}>")
    endforeach()
    set_property(GLOBAL APPEND PROPERTY KORVA_PARTS ${part})
    set_property(GLOBAL APPEND PROPERTY KORVA_PART_DIRS ${P_DIR})
endfunction()
