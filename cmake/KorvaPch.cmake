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

# korva_precompile(<target> core|widgets)
function(korva_precompile target kind)
    if(KORVA_PCH)
        target_precompile_headers(${target} PRIVATE ${korva_pch_${kind}})
    endif()
endfunction()

# The tests' headers, precompiled once in a program with the tests' own
# options (tests/CMakeLists.txt calls this before the tests; korva_add_test
# links the same Qt modules into every test, so the one header fits them all).
set(KORVA_TEST_QT_LIBS Qt6::Test Qt6::Widgets Qt6::PrintSupport Qt6::Sql Qt6::Network)
function(korva_test_precompile)
    if(KORVA_PCH)
        file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/korva_test_pch.cpp "int main() { return 0; }\n")
        add_executable(korva_test_pch ${CMAKE_CURRENT_BINARY_DIR}/korva_test_pch.cpp)
        target_link_libraries(korva_test_pch PRIVATE ${KORVA_TEST_QT_LIBS})
        # Not <QtTest> itself: its headers test QT_TESTCASE_SOURCEDIR, which
        # differs per test folder. It includes all of <QtCore>, which is here.
        target_precompile_headers(korva_test_pch PRIVATE ${korva_pch_widgets} <QtCore>)
    endif()
endfunction()
