# Runtime layers and business parts: one static library (position-independent)
# per folder, each declaring in one call what it depends on.
#
#   korva_layer(<layer> [DEPENDS <layers>...] [PUBLIC_DEPENDS <layers>...]
#               [LIBS <external targets>...] [PUBLIC_LIBS <external targets>...]
#               [PCH core|widgets])
#   korva_part(<part> [DEPENDS <parts>...] [PUBLIC_DEPENDS <parts>...]
#              [RUNTIME <layers>...] [PUBLIC_RUNTIME <layers>...]
#              [LIBS <external targets>...] [PUBLIC_LIBS <external targets>...]
#              [PCH core|widgets])
#
# PUBLIC_* is what the target's own headers include (its users need it too);
# the rest is used by its sources only and stays off its users' include path.
#
# A target's include path reaches only its own headers: the folder
# <build>/include/<target>/ holds one link, <prefix> -> <source folder>, so
# that #include "db/Query.h" resolves only for targets that depend on the db
# layer. Dependencies bring their folders through linking.
#
# The two shared libraries take their static libraries in whole
# (korva_runtime: every layer; korva_module: every part) and carry the
# property KORVA_LINKS_WHOLE. On their link lines the edges between layers and
# between parts vanish (each library is named once, whole), and the parts'
# edges to runtime layers become korva_runtime, so no runtime object ends up
# in the module beside the shared runtime. Everything else (tests, tools,
# benchmarks) links the static libraries as usual.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/KorvaPch.cmake)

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

# Links <target> to <dep> unless the final link takes every library whole.
function(korva_link_layered target scope dep)
    target_link_libraries(${target} ${scope} "$<$<NOT:${korva_whole}>:${dep}>")
endfunction()

function(korva_layer layer)
    cmake_parse_arguments(L "" "PCH" "DEPENDS;PUBLIC_DEPENDS;LIBS;PUBLIC_LIBS" ${ARGN})
    set(t korva_rt_${layer})
    add_library(${t} STATIC)
    korva_include_link(${t} ${layer} ${CMAKE_CURRENT_SOURCE_DIR}/${layer})
    target_compile_definitions(${t} PRIVATE KORVA_RUNTIME_BUILD)
    if(L_PCH)
        korva_precompile(${t} ${L_PCH})
    endif()
    target_link_libraries(${t} PUBLIC korva_rt_export ${L_PUBLIC_LIBS} PRIVATE ${L_LIBS})
    foreach(scope PRIVATE PUBLIC)
        set(deps ${L_DEPENDS})
        if(scope STREQUAL PUBLIC)
            set(deps ${L_PUBLIC_DEPENDS})
        endif()
        foreach(dep ${deps})
            if(NOT TARGET korva_rt_${dep})
                message(FATAL_ERROR "korva_layer(${layer}): layer ${dep} is not declared yet")
            endif()
            korva_link_layered(${t} ${scope} korva_rt_${dep})
        endforeach()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY KORVA_RUNTIME_LAYERS ${layer})
endfunction()

function(korva_part part)
    cmake_parse_arguments(P "" "PCH"
        "DEPENDS;PUBLIC_DEPENDS;RUNTIME;PUBLIC_RUNTIME;LIBS;PUBLIC_LIBS" ${ARGN})
    set(t korva_${part})
    add_library(${t} STATIC)
    korva_include_link(${t} ${part} ${CMAKE_CURRENT_SOURCE_DIR}/${part})
    target_link_libraries(${t} PUBLIC ${P_PUBLIC_LIBS} PRIVATE ${P_LIBS})
    if(P_PCH)
        korva_precompile(${t} ${P_PCH})
    endif()
    foreach(scope PRIVATE PUBLIC)
        set(deps ${P_DEPENDS})
        set(layers ${P_RUNTIME})
        if(scope STREQUAL PUBLIC)
            set(deps ${P_PUBLIC_DEPENDS})
            set(layers ${P_PUBLIC_RUNTIME})
        endif()
        foreach(dep ${deps})
            if(NOT TARGET korva_${dep})
                message(FATAL_ERROR "korva_part(${part}): part ${dep} is not declared at a lower level")
            endif()
            korva_link_layered(${t} ${scope} korva_${dep})
        endforeach()
        foreach(layer ${layers})
            if(NOT TARGET korva_rt_${layer})
                message(FATAL_ERROR "korva_part(${part}): no runtime layer ${layer}")
            endif()
            target_link_libraries(${t} ${scope}
                "$<IF:${korva_whole},korva_runtime,korva_rt_${layer}>")
        endforeach()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY KORVA_PARTS ${part})
endfunction()
