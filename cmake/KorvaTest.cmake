include(${CMAKE_CURRENT_LIST_DIR}/KorvaPch.cmake)

# korva_add_test(<name> LABELS <area>... SOURCES <files>... [LIBS <targets>...] [ENV <VAR=value>...])
# Builds tests/<area>/tst_<name>.cpp style executables and registers them with CTest.
# A folder may set KORVA_FOLDER_LABELS to give every test of it more labels
# (tests/db: "sanitize", the tests that also run in the sanitizer build).
function(korva_add_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "LABELS;SOURCES;LIBS;ENV" ${ARGN})
    if(NOT T_LABELS)
        message(FATAL_ERROR "korva_add_test(${name}): every test needs LABELS")
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS})
    korva_use_test_pch(${name})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
    add_test(NAME ${name} COMMAND ${name})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        LABELS "${T_LABELS};${KORVA_FOLDER_LABELS}"
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KORVA_SOURCE_DIR=${PROJECT_SOURCE_DIR};KORVA_BINARY_DIR=${PROJECT_BINARY_DIR};${T_ENV}")
endfunction()
