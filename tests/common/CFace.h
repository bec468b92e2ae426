#pragma once

// The module's C-safe entry points looked up in a loaded module, typed from
// their declarations in korva_module.h, as a C host reaches them with dlsym.
#include "ModuleLoader.h"
#include "korva_module.h"

#include <QtGlobal>

namespace korva::test {

struct CFace
{
    decltype(&KorvaLastError) lastError = nullptr;
    decltype(&DBSyncSafe) dbSync = nullptr;
    decltype(&KorvaReceivedProductsBatchSafe) batch = nullptr;
    decltype(&KorvaOpenHandle) open = nullptr;
    decltype(&KorvaCloseHandle) close = nullptr;

    // Looks every entry point up; a missing one ends the test run.
    void resolve(host::ModuleLoader &module)
    {
        lastError = find<decltype(lastError)>(module, "KorvaLastError");
        dbSync = find<decltype(dbSync)>(module, "DBSyncSafe");
        batch = find<decltype(batch)>(module, "KorvaReceivedProductsBatchSafe");
        open = find<decltype(open)>(module, "KorvaOpenHandle");
        close = find<decltype(close)>(module, "KorvaCloseHandle");
    }

private:
    template<typename F> static F find(host::ModuleLoader &module, const char *name)
    {
        void *s = module.symbol(name);
        if (!s)
            qFatal("the module lacks %s", name);
        return reinterpret_cast<F>(s);
    }
};

} // namespace korva::test
