#pragma once

#include "db/Handles.h"

#include <QString>
#include <cstdint>

// The report module as the host sees it: a shared library with three C
// entry points. The first three integer arguments travel in registers.
class ModuleLibrary
{
public:
    ~ModuleLibrary();
    // dlopen and resolve the exports; throws std::runtime_error with dlerror's text.
    void load(const QString &path);
    bool isLoaded() const { return m_lib != nullptr; }
    void dbSync(korva::db::Handle handle);
    void showReport(bool modal);
    // LibExit, then dlclose.
    void unload();

private:
    void *m_lib = nullptr;
    void (*m_dbSync)(int32_t, korva::db::Handle, int32_t) = nullptr;
    void (*m_report)(int32_t, int32_t) = nullptr;
    void (*m_libExit)() = nullptr;
};
