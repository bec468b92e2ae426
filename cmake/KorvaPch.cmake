# Precompiled headers: the Qt and standard headers that most sources include,
# parsed once per library (and once for all tests) instead of once per source
# file. KORVA_PCH=OFF builds without them.
include_guard(GLOBAL)
option(KORVA_PCH "Precompile the common Qt and standard headers" ON)

set(korva_pch_core
    <algorithm> <functional> <memory> <optional> <stdexcept> <vector>
    <QByteArray> <QDateTime> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject>
    <QList> <QObject> <QPointer> <QString> <QStringList> <QVariant>)
set(korva_pch_widgets ${korva_pch_core}
    <QApplication> <QFont> <QHeaderView> <QKeyEvent> <QLineEdit> <QMessageBox>
    <QPainter> <QPushButton> <QTimer> <QWidget>)

# One precompiled header per kind, made once by a library of its own that
# carries the fewest Qt definitions of its kind (Qt Core; Qt Widgets); every
# layer and part of that kind reuses it. A header made with a subset of a
# user's definitions is valid for it (GCC and clang alike); made per library,
# the thirteen headers cost more than they saved on the first build.
function(korva_precompile target kind)
    if(NOT KORVA_PCH)
        return()
    endif()
    if(NOT TARGET korva_pch_${kind})
        set(source ${PROJECT_BINARY_DIR}/korva_pch_${kind}.cpp)
        file(WRITE ${source} "")
        add_library(korva_pch_${kind} STATIC ${source})
        if(kind STREQUAL "widgets")
            target_link_libraries(korva_pch_${kind} PRIVATE Qt6::Widgets)
        else()
            target_link_libraries(korva_pch_${kind} PRIVATE Qt6::Core)
        endif()
        set_target_properties(korva_pch_${kind} PROPERTIES AUTOMOC OFF)
        target_precompile_headers(korva_pch_${kind} PRIVATE ${korva_pch_${kind}})
    endif()
    target_precompile_headers(${target} REUSE_FROM korva_pch_${kind})
endfunction()

# The tests' headers, precompiled once in a program with the tests' own
# options (tests/CMakeLists.txt calls this before the tests; korva_add_test
# links the same Qt modules into every test, so the one header fits them all).
# Qt Test comes without the folder-of-the-test definitions that Qt6::Test
# adds (QT_TESTCASE_BUILDDIR, QT_TESTCASE_SOURCEDIR: one value per test
# folder, which no shared header allows); no test uses QFINDTESTDATA.
if(NOT TARGET korva_qt_test)
    add_library(korva_qt_test INTERFACE)
    target_link_libraries(korva_qt_test INTERFACE $<LINK_ONLY:Qt6::Test> Qt6::Core)
    target_include_directories(korva_qt_test SYSTEM INTERFACE
        $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(korva_qt_test INTERFACE QT_TESTLIB_LIB)
endif()
set(KORVA_TEST_QT_LIBS korva_qt_test Qt6::Widgets Qt6::PrintSupport Qt6::Sql Qt6::Network)
# GCC only: clang refuses a header precompiled with other -D values than the
# test's own, so there each test parses its headers itself.
if(KORVA_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(KORVA_TEST_PCH ON)
else()
    set(KORVA_TEST_PCH OFF)
endif()
function(korva_test_precompile)
    if(KORVA_TEST_PCH)
        file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/korva_test_pch.cpp "int main() { return 0; }\n")
        add_executable(korva_test_pch ${CMAKE_CURRENT_BINARY_DIR}/korva_test_pch.cpp)
        target_link_libraries(korva_test_pch PRIVATE ${KORVA_TEST_QT_LIBS})
        target_precompile_headers(korva_test_pch PRIVATE ${korva_pch_widgets} <QtTest>)
    endif()
endfunction()

# <target> links the tests' Qt modules and reuses their precompiled header
# (tests and benchmarks). Its moc file is empty (each includes its own moc
# output), so it skips the header, whose loading would be its whole cost.
function(korva_use_test_pch target)
    target_link_libraries(${target} PRIVATE ${KORVA_TEST_QT_LIBS})
    if(KORVA_TEST_PCH)
        target_precompile_headers(${target} REUSE_FROM korva_test_pch)
        set_source_files_properties(
            ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
            TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
endfunction()
