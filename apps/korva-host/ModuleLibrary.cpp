/*
 * Loads the report module from a given path and calls its three entry points, passing 0 for the
 * arguments it has no use for. load comes first: dbSync and showReport throw without it, while
 * unload then simply returns.
 */
#include "ModuleLibrary.h"

#include <dlfcn.h>
#include <stdexcept>

ModuleLibrary::~ModuleLibrary()
{
    try {
        unload();
    } catch (...) { }
}

void ModuleLibrary::load(const QString &path)
{
    if (m_lib)
        return;
    m_lib = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_lib)
        throw std::runtime_error(dlerror());
    auto resolve = [this](const char *name) {
        void *sym = dlsym(m_lib, name);
        if (!sym)
            throw std::runtime_error(std::string("The module does not export ") + name);
        return sym;
    };
    // When an export is missing, the library is closed and m_lib reset, so isLoaded stays false
    // and load can be tried again.
    try {
        m_dbSync = reinterpret_cast<decltype(m_dbSync)>(resolve("DBSync"));
        m_report
            = reinterpret_cast<decltype(m_report)>(resolve("Ex_F_RRelacaoProdutosRecepcionados"));
        m_libExit = reinterpret_cast<decltype(m_libExit)>(resolve("LibExit"));
    } catch (...) {
        dlclose(m_lib);
        m_lib = nullptr;
        throw;
    }
}

void ModuleLibrary::dbSync(korva::db::Handle handle)
{
    if (!m_lib)
        throw std::runtime_error("The report module is not loaded.");
    m_dbSync(0, handle, 0);
}

void ModuleLibrary::showReport(bool modal)
{
    if (!m_lib)
        throw std::runtime_error("The report module is not loaded.");
    m_report(0, modal ? 1 : 0);
}

void ModuleLibrary::unload()
{
    if (!m_lib)
        return;
    // m_lib is cleared before LibExit runs, so a later unload finds nothing to do.
    void *lib = m_lib;
    m_lib = nullptr;
    m_libExit();
    dlclose(lib);
}
